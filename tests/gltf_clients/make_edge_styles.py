"""Writes an edge table for a layout (undirected, as vantrel-layout writes
one: the layout's fingerprint first, then a header, a row per pair of
neighbours) whose types and weights colour and size the edges, and adds the
look meant for each drawn edge, in the scene's order, to a NAMES file of
make_named_table.py:

    python3 make_edge_styles.py LAYOUT TABLE NAMES

Pair (a, b), a < b, of the layout's lists, in the order of a's list: its
`type` is road, rail or ferry by (a + b) % 3, its `weight` (7a + b) % 31 + 1,
empty where a + b is a multiple of 11. The looks are worked out here from
the documented rules, sharing no code with the converter: the types are
categories, the largest first (ties in order of first appearance), in the
palette's order; a drawn edge's factor is 0.5 + 2.5 (v - low) / (high -
low) over the drawn edges' weights (1 without a weight), its radius 0.1
times that. NAMES gains "edges": [["#rrggbb", radius], ...].
"""

import hashlib
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_scene  # noqa: E402

TYPES = ["road", "rail", "ferry"]
PALETTE = ["#e69f00", "#56b4e9", "#009e73"]


def pairs_and_drawn(text):
    """Every pair once, in the order of its lower end's list, and the drawn ones in the scene's order."""
    positions, lists = layout_scene.read_layout(text)
    centres = layout_scene.fit(positions)
    pairs, drawn, seen = [], [], set()
    for j, neighbours in enumerate(lists):
        for n in neighbours:
            if n <= j:
                continue
            if (j, n) not in seen:
                seen.add((j, n))
                pairs.append((j, n))
            length = math.dist(centres[j], centres[n])
            unit = layout_scene.RADIUS_UNIT
            if length > 2 * unit and length - 2 * unit > layout_scene.LARGEST_HIDDEN_HEIGHT:
                drawn.append((j, n))
    return pairs, drawn


def row_of(a, b):
    weight = "" if (a + b) % 11 == 0 else str((7 * a + b) % 31 + 1)
    return TYPES[(a + b) % 3], weight


def looks(pairs, drawn):
    counts = {}
    for a, b in pairs:
        kind = row_of(a, b)[0]
        counts[kind] = counts.get(kind, 0) + 1
    order = sorted(counts, key=lambda kind: (-counts[kind], [row_of(*p)[0] for p in pairs].index(kind)))
    colour = {kind: PALETTE[k] for k, kind in enumerate(order)}
    values = [float(row_of(a, b)[1]) for a, b in drawn if row_of(a, b)[1]]
    low, high = (min(values), max(values)) if values else (0, 0)
    result = []
    for a, b in drawn:
        kind, weight = row_of(a, b)
        factor = 1.0
        if weight and high != low:
            factor = 0.5 + 2.5 * (float(weight) - low) / (high - low)
        result.append([colour[kind], 0.1 * factor])
    return result


def main():
    layout, table, names = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(layout, "rb") as f:
        data = f.read()
    pairs, drawn = pairs_and_drawn(data.decode("utf-8"))
    with open(table, "w", encoding="utf-8") as out:
        out.write(f"# undirected layout sha256:{hashlib.sha256(data).hexdigest()} {os.path.basename(layout)}\n")
        out.write("source\ttarget\ttype\tweight\n")
        for a, b in pairs:
            kind, weight = row_of(a, b)
            out.write(f"{a}\t{b}\t{kind}\t{weight}\n")
    with open(names, encoding="utf-8") as f:
        meant = json.load(f)
    meant["edges"] = looks(pairs, drawn)
    with open(names, "w", encoding="utf-8") as out:
        json.dump(meant, out)


if __name__ == "__main__":
    main()
