#!/usr/bin/python3
"""The whole vantrel-layout run, timed: read, layout, communities, tables,
on a planted partition written by make_edge_list.py:

    layout_run.py TOOL [--before OLD_TOOL] [NODES ...]     (default 1000000)

For each size prints the wall time, the CPU time, the largest process's
peak memory (the tool or its engine, /usr/bin/time) and the tool's own
summary (its read and layout times). With --before, an older tool is run
on the same file just before each run of TOOL, from the same warm state,
so that the two are compared under the same load. The machine's load
average is printed with each run: on a shared machine the times move.
"""
import argparse
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.realpath(__file__))


def run(tool, graph, out):
    timed = subprocess.run(["/usr/bin/time", "-f", "%e %U %M", "/usr/bin/python3", tool, graph, out],
                           capture_output=True, text=True, check=True)
    lines = timed.stderr.strip().splitlines()
    wall, user, peak = lines[-1].split()
    summary = next((line for line in lines if " laid out in " in line), "")
    load = os.getloadavg()[0]
    return f"{float(wall):.1f} s wall, {float(user):.0f} s CPU, peak {int(peak) / 1024:.0f} MB, load {load:.0f}; " + \
        summary.split(": ", 1)[-1].split("; names")[0]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tool")
    p.add_argument("--before")
    p.add_argument("nodes", nargs="*", type=int)
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        for n in a.nodes or [1000000]:
            graph = os.path.join(folder, f"planted{n}.edges")
            subprocess.run([sys.executable, os.path.join(here, "make_edge_list.py"), str(n), graph], check=True)
            out = os.path.join(folder, "out.uugxyz")
            if a.before:
                print(f"{n} nodes, before: {run(a.before, graph, out)}")
                sys.stdout.flush()
            print(f"{n} nodes: {run(a.tool, graph, out)}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
