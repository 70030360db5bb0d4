#!/usr/bin/python3
"""An edge table for a layout, as vantrel-layout writes one:

    bench/make_edge_table.py LAYOUT OUT.edges.tsv [SEED]

undirected, a row per pair of neighbours (each pair once, in the order of
its lower end's list), with a `type` of eight words and a `weight` from 1
to 31, after the first line naming the layout's SHA-256. At a million nodes
and three million edges the table is about 60 MB: the bench of the edges'
colours and widths (bench/edge_worlds.py).
"""
import hashlib
import random
import sys

TYPES = "road rail river path bridge tunnel ferry canal".split()


def pairs_of(layout):
    """The layout's digest and its unordered pairs of neighbours, each once."""
    digest = hashlib.sha256()
    pairs = []
    node = -1
    with open(layout, "rb") as f:
        for line in f:
            digest.update(line)
            if line.startswith(b"%") or line.startswith(b"#") or not line.strip():
                continue
            if node >= 0:
                ids = sorted({int(word) - 1 for word in line.split()[3:]})
                pairs.extend((node, other) for other in ids if other > node)
            node += 1
    return digest.hexdigest(), pairs


def main():
    layout, out = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    digest, pairs = pairs_of(layout)
    with open(out, "w", encoding="utf-8") as f:
        f.write(f"# undirected layout sha256:{digest} {layout.rsplit('/', 1)[-1]}\n")
        f.write("source\ttarget\ttype\tweight\n")
        for a, b in pairs:
            f.write(f"{a}\t{b}\t{rng.choice(TYPES)}\t{rng.randint(1, 31)}\n")


if __name__ == "__main__":
    main()
