#!/usr/bin/python3
"""Edge weights in vantrel-layout: what they buy and what they cost.

purity: a planted partition, groups of 50 nodes each held together by
heavy edges (weight 10, then 100), with as many light edges (weight 1) joining
random nodes anywhere; laid out by the native engine with and without
--weight. The purity of a layout is the share of each node's 10 nearest
nodes in space that are in its own group (1: the groups lie apart; the
share of one group among all nodes: no sign of them). The same seed's
bytes are compared over --threads 1, 2 and 8.

cost: the whole run (read, lay out, communities, write the layout and the
tables) on a random graph of 3 edges a node with a weight on every edge,
as an NCOL file read by this tool (edge table, weights pulling), against
the same lines read as an edge list by the tool of another tree (OLD,
e.g. an unpacked `git archive` of the commit before: it passes the third
field over). Runs interleaved from the same warm state; medians.

    edge_weights.py TOOL VANTREL_ENGINE [--old OLD_TOOL] [--sizes 100000,1000000] [--runs 3]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time


def planted(folder, groups, size, heavy, seed=3):
    rng = random.Random(seed)
    n = groups * size
    lines = []
    for g in range(groups):
        members = list(range(g * size, (g + 1) * size))
        for i, u in enumerate(members):  # a ring and chords inside the group
            lines.append(f"{u} {members[(i + 1) % size]} {heavy}")
            lines.append(f"{u} {members[rng.randrange(size)]} {heavy}")
    for _ in range(len(lines)):
        lines.append(f"{rng.randrange(n)} {rng.randrange(n)} 1")
    path = os.path.join(folder, "planted.ncol")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path, n, size


def purity(layout, n, size):
    import numpy
    from scipy.spatial import cKDTree
    with open(layout) as f:
        rows = [line.split()[:3] for line in f if not line.startswith("%")][1:]
    xyz = numpy.array(rows, float)
    _, near = cKDTree(xyz).query(xyz, k=11)
    group = numpy.arange(n) // size
    return float((group[near[:, 1:]] == group[:, None]).mean())


def tool(command, engine):
    env = dict(os.environ, VANTREL_ENGINE=engine)
    started = time.monotonic()
    result = subprocess.run(command, capture_output=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed: {result.stderr.decode()}")
    return time.monotonic() - started


def run_purity(args, folder):
    for heavy in (10, 100):
        path, n, size = planted(folder, 200, 50, heavy)
        print(f"planted partition: {n} nodes in groups of {size}, heavy edges {heavy} inside, "
              "as many light ones (1) anywhere")
        purity_of(args, folder, path, n, size)


def purity_of(args, folder, path, n, size):
    for weight in ("weight", "none"):
        outs = []
        for threads in ("1", "2", "8"):
            out = os.path.join(folder, f"p{weight}.uugxyz")  # one name: the comment names the table
            tool([args.tool, "--engine", "native", "--weight", weight, "--threads", threads, path, out], args.engine)
            with open(out, "rb") as f:
                outs.append(f.read())
        same = all(o == outs[0] for o in outs)
        print(f"  --weight {weight:6}: purity {purity(out, n, size):.3f}  (same bytes on 1, 2, 8 threads: {same})")


def run_cost(args, folder):
    for n in args.sizes:
        rng = random.Random(5)
        lines = "".join(f"{rng.randrange(n)} {rng.randrange(n)} {rng.randrange(1, 20)}\n" for _ in range(3 * n))
        ncol, edges = os.path.join(folder, "g.ncol"), os.path.join(folder, "g.edges")
        for p in (ncol, edges):
            with open(p, "w") as f:
                f.write(lines)
        times = {"new": [], "old": []}
        for _ in range(args.runs):
            for which in (("new", "old") if args.old else ("new",)):
                subprocess.run(["sync"])
                out = os.path.join(folder, f"{which}.uugxyz")
                command = [args.tool, ncol, out] if which == "new" else [args.old, edges, out]
                times[which].append(tool(command + ["--quiet", "--threads", "8"], args.engine))
        new = statistics.median(times["new"])
        line = f"{n} nodes, {3 * n} edges: with the edge table and weights {new:.2f} s (min {min(times['new']):.2f})"
        if args.old:
            old = statistics.median(times["old"])
            line += f"; the old tool on the same lines {old:.2f} s (min {min(times['old']):.2f}); ratio {new / old:.2f}"
        print(line, flush=True)
        for p in (ncol, edges):
            os.unlink(p)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tool")
    p.add_argument("engine")
    p.add_argument("--old")
    p.add_argument("--sizes", default="100000,1000000")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--only", choices=["purity", "cost"])
    args = p.parse_args()
    args.sizes = [int(s) for s in args.sizes.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        if args.only != "cost":
            run_purity(args, folder)
        if args.only != "purity":
            run_cost(args, folder)


if __name__ == "__main__":
    main()
