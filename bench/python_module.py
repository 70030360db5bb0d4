#!/usr/bin/python3
"""The Python module against what networkx users reach for, on random
graphs of average degree 4 (networkx's gnm_random_graph, seeded):

  show    vantrel.show(G, pos=pos) (the whole page: communities, node
          table, the converter) against nx.draw(G, pos=pos) saved as a
          PNG (matplotlib's Agg, what a notebook cell draws), both given
          the same positions (nx.draw their x and y);
  layout  vantrel.layout(G, engine="native") against
          nx.spring_layout(G, dim=3), each to its first position.

Each measurement runs in a process of its own (its seconds and peak
memory, the graph's making left out), the two sides interleaved at each
size; a side over LIMIT seconds is stopped and shown as such.

    /usr/bin/python3 bench/python_module.py BUILD/python show 1000 10000 100000 1000000
    /usr/bin/python3 bench/python_module.py BUILD/python layout 1000 3000 10000 100000
"""

import json
import os
import subprocess
import sys

LIMIT = 600

CHILD = r"""
import json, os, resource, sys, tempfile, time
sys.path.insert(0, sys.argv[1])
what, n = sys.argv[2], int(sys.argv[3])
import numpy, networkx as nx
G = nx.gnm_random_graph(n, 2 * n, seed=1)
xyz = numpy.random.default_rng(1).random((n, 3))
pos3 = {i: xyz[i] for i in range(n)}
pos2 = {i: xyz[i, :2] for i in range(n)}
folder = tempfile.mkdtemp()
os.chdir(folder)
started = time.perf_counter()
if what == "vantrel.show":
    import vantrel
    vantrel.show(G, pos=pos3, file="g.html")
elif what == "nx.draw":
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    nx.draw(G, pos=pos2, node_size=5, width=0.2)
    plt.savefig("g.png", dpi=100)
elif what == "vantrel.layout":
    import vantrel
    vantrel.layout(G, engine="native", quiet=True)
else:
    nx.spring_layout(G, dim=3, seed=1)
seconds = time.perf_counter() - started
size = sum(os.path.getsize(f) for f in os.listdir("."))
import shutil
shutil.rmtree(folder)
print(json.dumps({"seconds": seconds, "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024,
                  "children_peak_mb": resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024,
                  "bytes": size}))
"""


def measure(modules, what, n):
    try:
        result = subprocess.run([sys.executable, "-c", CHILD, modules, what, str(n)], capture_output=True,
                                text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return f"over {LIMIT} s"
    if result.returncode != 0:
        lines = result.stderr.strip().splitlines()
        return "failed: " + (lines[-1] if lines else f"status {result.returncode}")
    figures = json.loads(result.stdout.strip().splitlines()[-1])
    peak = max(figures["peak_mb"], figures["children_peak_mb"])
    return f"{figures['seconds']:.2f} s, {peak:.0f} MB"


def main():
    modules, kind, sizes = os.path.abspath(sys.argv[1]), sys.argv[2], [int(s) for s in sys.argv[3:]]
    sides = {"show": ("vantrel.show", "nx.draw"), "layout": ("vantrel.layout", "nx.spring_layout")}[kind]
    print(f"| nodes | {sides[0]} | {sides[1]} |")
    print("|---|---|---|")
    stopped = set()
    for n in sizes:
        row = []
        for side in sides:
            row.append("not tried" if side in stopped else measure(modules, side, n))
            if row[-1].startswith("over") or row[-1].startswith("failed"):
                stopped.add(side)
        print(f"| {n:,} | {row[0]} | {row[1]} |", flush=True)


if __name__ == "__main__":
    main()
