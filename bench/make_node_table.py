#!/usr/bin/python3
"""A node table for a layout, with the columns vantrel-layout writes:

    bench/make_node_table.py LAYOUT OUT.names.tsv [SEED]

index, id, name (the file's key), label (a made-up person's name), two
attributes (`kind`, one of twelve words; `weight`, a number), degree (the
layout's neighbour counts) and community (a skewed few dozen), after the
first line naming the layout's SHA-256, as the tool writes it. At a
million nodes the table is about 60 MB: the bench's large table.
"""
import hashlib
import random
import sys

FIRST = ("Ada Alan Barbara Claude Dorothy Edsger Frances Grace Hedy John Katherine Linus Margaret "
         "Niklaus Olga Paul Radia Sophie Tim Ursula Vint Whitfield Xiao Yukihiro Zofia").split()
LAST = ("Lovelace Turing Liskov Shannon Vaughan Dijkstra Allen Hopper Lamarr McCarthy Johnson "
        "Torvalds Hamilton Wirth Taussky Baran Perlman Wilson Berners-Lee Franklin Cerf Diffie "
        "Wang Matsumoto Kowalska Éponine Żółć").split()
KINDS = ("author editor reviewer reader founder member guest speaker admin bot partner "
         "sponsor").split()


def main():
    layout, out = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    digest = hashlib.sha256()
    degrees = []
    with open(layout, "rb") as f:
        first = True
        for line in f:
            digest.update(line)
            if line.startswith(b"%"):
                continue
            if first:
                first = False  # the counts line
                continue
            degrees.append(line.count(b" ") - 3 if line.strip() else 0)
    lines = [f"# layout sha256:{digest.hexdigest()} {layout.rsplit('/', 1)[-1]}",
             "index\tid\tname\tlabel\tkind\tweight\tdegree\tcommunity"]
    for i, degree in enumerate(degrees):
        label = f"{rng.choice(FIRST)} {rng.choice(LAST)}"
        community = min(int(rng.expovariate(0.15)), 60)
        lines.append(f"{i}\t{i + 1}\tn{i}\t{label}\t{rng.choice(KINDS)}\t{rng.random() * 100:.4f}\t"
                     f"{max(degree, 0)}\t{community}")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
