#!/usr/bin/python3
"""A planted-partition graph as a two-column edge list, for timing the
whole vantrel-layout run and for measuring the communities it finds:

    make_edge_list.py NODES OUT.edges [--groups K] [--degree D] [--mix P] [--seed S]

Nodes are named 1 .. NODES and fall into K groups of equal size (node i
in group i mod K); each node starts D / 2 edges (default 6 / 2 = 3, so
three million edges at a million nodes), each to a node of its own group,
or with probability P (default 0.1) to any node. Writes OUT.edges and
OUT.edges.groups (one group number a line, in node order) beside it.
"""
import argparse

import numpy


def planted(n, groups, degree, mix, seed):
    rng = numpy.random.default_rng(seed)
    per = degree // 2
    u = numpy.repeat(numpy.arange(n, dtype=numpy.int64), per)
    size = -(-n // groups)
    anywhere = rng.random(len(u)) < mix
    own = u % groups
    # A node of the same group: group + groups * (a random slot of it).
    slots = (n - own + groups - 1) // groups
    v = own + groups * (rng.random(len(u)) * slots).astype(numpy.int64)
    v[anywhere] = rng.integers(0, n, int(anywhere.sum()))
    assert size > 0
    return u, v


def write_pairs(path, u, v):
    with open(path, "w", encoding="ascii") as f:
        step = 1 << 20
        for start in range(0, len(u), step):
            a, b = u[start:start + step] + 1, v[start:start + step] + 1
            f.write("\n".join(f"{x} {y}" for x, y in zip(a.tolist(), b.tolist())) + "\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("nodes", type=int)
    p.add_argument("out")
    p.add_argument("--groups", type=int, default=1000)
    p.add_argument("--degree", type=int, default=6)
    p.add_argument("--mix", type=float, default=0.1)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    u, v = planted(a.nodes, a.groups, a.degree, a.mix, a.seed)
    write_pairs(a.out, u, v)
    with open(a.out + ".groups", "w", encoding="ascii") as f:
        f.write("\n".join(str(g) for g in (numpy.arange(a.nodes) % a.groups).tolist()) + "\n")


if __name__ == "__main__":
    main()
