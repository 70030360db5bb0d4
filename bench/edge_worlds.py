#!/usr/bin/python3
"""What the edges' colours and widths cost a world:

    bench/edge_worlds.py VANTREL MAKE_LAYOUT DIR [RUNS] [NODES]

a random layout of NODES nodes (a million by default) and about three
edges a node (make_layout NODES 6 1), its edge table (make_edge_table.py:
a `type` of eight words and a `weight` from 1 to 31 a row), then the .wrl
and .glb conversions with and without `-edges`, on all cores and on two
(taskset -c 0,1), interleaved: each run makes every case once, in turn,
from the same warm files. The .wrl runs without edges (-showedge false),
whose bytes the table leaves alone, show what reading and checking the
table costs by itself. Prints each case's median wall time and the
output's size.
"""
import os
import statistics
import subprocess
import sys
import time

# The rows: a name, the output's extension and the words of the run.
FORMATS = (("wrl", "wrl", ()), ("glb", "glb", ()), ("wrl, no edges", "wrl", ("-showedge", "false")))
HERE = os.path.dirname(os.path.abspath(__file__))


def prepare(make_layout, folder, nodes):
    """The layout and its edge table, made once and kept."""
    os.makedirs(folder, exist_ok=True)
    layout = os.path.join(folder, f"edges-{nodes}.uugxyz")
    table = os.path.join(folder, f"edges-{nodes}.edges.tsv")
    if not os.path.exists(layout):
        subprocess.run([make_layout, str(nodes), "6", "1", layout], check=True)
    if not os.path.exists(table):
        subprocess.run([sys.executable, os.path.join(HERE, "make_edge_table.py"), layout, table],
                       check=True)
    return layout, table


def timed(command):
    """Wall seconds of one run, which must succeed."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    vantrel, make_layout, folder = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    nodes = int(sys.argv[5]) if len(sys.argv) > 5 else 1000000
    layout, table = prepare(make_layout, folder, nodes)
    cases = [(cores, row, table_on) for cores in ("all", "0,1") for row in FORMATS
             for table_on in (False, True)]
    times = {case: [] for case in cases}
    sizes = {}
    for _ in range(runs):
        for case in cases:
            cores, (_, ext, words), table_on = case
            out = os.path.join(folder, f"edges-out.{ext}")
            command = [vantrel, "-in", layout, "-out", out, "-quiet", *words]
            if table_on:
                command[3:3] = ["-edges", table]
            if cores != "all":
                command = ["taskset", "-c", cores] + command
            times[case].append(timed(command))
            sizes[case] = os.path.getsize(out)
            os.remove(out)
    print(f"{nodes} nodes, {os.path.getsize(table) / 1e6:.0f} MB edge table, "
          f"median of {runs} interleaved runs, load {os.getloadavg()[0]:.1f}")
    print("cores  output          without -edges       with -edges")
    for cores in ("all", "0,1"):
        for row in FORMATS:
            plain, styled = (cores, row, False), (cores, row, True)
            print(f"{cores:5}  {row[0]:14}  {statistics.median(times[plain]):6.2f} s "
                  f"{sizes[plain] / 1e6:7.0f} MB  {statistics.median(times[styled]):6.2f} s "
                  f"{sizes[styled] / 1e6:7.0f} MB")


if __name__ == "__main__":
    main()
