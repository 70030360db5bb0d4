#!/usr/bin/python3
"""An edge table for a layout, as vantrel-layout writes it:

    bench/make_edge_table.py LAYOUT OUT.edges.tsv [--directed] [SEED]

A row for every pair of neighbours of the layout's lists (a pair of
different nodes where either lists the other), in the order of the lists,
with two attributes (`weight`, a number; `type`, one of eight words) and
`count`, after the first line naming the layout's SHA-256. Directed: each
pair in a random direction, one in ten both ways. At a million nodes of
make_layout's (3M edges) the table is about 90 MB: the bench's edge table.
"""
import hashlib
import random
import sys

TYPES = "cites follows replies quotes mentions likes shares blocks".split()


def layout_pairs(layout, digest):
    """The layout's pairs, each once, lower end first, in the lists' order."""
    seen = set()
    pairs = []
    node = -2  # the counts line comes first
    with open(layout, "rb") as f:
        for line in f:
            digest.update(line)
            if line.startswith(b"%"):
                continue
            node += 1
            if node < 0:
                nodes = int(line.split()[0])
                continue
            for word in line.split()[3:]:
                other = int(word) - 1
                if other == node:
                    continue
                low, high = min(node, other), max(node, other)
                key = low * nodes + high
                if key not in seen:
                    seen.add(key)
                    pairs.append((low, high))
    return pairs


def main():
    args = [a for a in sys.argv[1:] if a != "--directed"]
    directed = "--directed" in sys.argv
    layout, out = args[0], args[1]
    rng = random.Random(int(args[2]) if len(args) > 2 else 1)
    digest = hashlib.sha256()
    pairs = layout_pairs(layout, digest)
    kind = "directed" if directed else "undirected"
    lines = [f"# {kind} layout sha256:{digest.hexdigest()} {layout.rsplit('/', 1)[-1]}",
             "source\ttarget\tweight\ttype\tcount"]
    for low, high in pairs:
        if directed and rng.random() < 0.5:
            low, high = high, low
        lines.append(f"{low}\t{high}\t{rng.random() * 10:.3f}\t{rng.choice(TYPES)}\t1")
        if directed and rng.random() < 0.1:
            lines.append(f"{high}\t{low}\t{rng.random() * 10:.3f}\t{rng.choice(TYPES)}\t1")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
