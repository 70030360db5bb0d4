#!/usr/bin/python3
"""vantrel-layout's readers, timed: for each size, a random graph of
average degree 6 (3 edges a node) is written in every format the tool
reads, and each file is read as a run reads it; prints the time and the
peak memory of each read. No layout is made: the engines have their own
bench.

    layout_tool_readers.py TOOL_FOLDER [NODES ...]     (default 100000)

TOOL_FOLDER holds vantrel_layout/ (tools/ of the source tree, or the
build folder). Each read runs in a process of its own, so the peak memory
is that read's.
"""

import json
import os
import random
import subprocess
import sys
import tempfile

FORMATS = ["edges", "csv", "graphml", "gexf", "gml", "json", "dot"]


def write_graph(folder, n):
    rng = random.Random(5)
    edges = [(rng.randrange(n), rng.randrange(n)) for _ in range(3 * n)]
    paths = {}

    def out(kind, text_parts):
        path = paths[kind] = os.path.join(folder, f"g.{kind}")
        with open(path, "w", encoding="utf-8") as f:
            for part in text_parts:
                f.write(part)

    out("edges", (f"{u} {v}\n" for u, v in edges))
    out("csv", ["Source,Target\n"] + [f"{u},{v}\n" for u, v in edges])
    out("graphml", ['<?xml version="1.0"?>\n<graphml>'
                    '<key id="l" for="node" attr.name="label" attr.type="string"/><graph edgedefault="undirected">\n']
        + [f'<node id="n{i}"><data key="l">node {i}</data></node>\n' for i in range(n)]
        + [f'<edge source="n{u}" target="n{v}"/>\n' for u, v in edges] + ["</graph></graphml>\n"])
    out("gexf", ['<?xml version="1.0"?>\n<gexf version="1.3"><graph><nodes>\n']
        + [f'<node id="n{i}" label="node {i}"/>\n' for i in range(n)] + ["</nodes><edges>\n"]
        + [f'<edge id="{k}" source="n{u}" target="n{v}"/>\n' for k, (u, v) in enumerate(edges)]
        + ["</edges></graph></gexf>\n"])
    out("gml", ["graph [\n"] + [f' node [ id {i} label "node {i}" ]\n' for i in range(n)]
        + [f" edge [ source {u} target {v} ]\n" for u, v in edges] + ["]\n"])
    out("json", [json.dumps({"nodes": [{"id": f"n{i}", "label": f"node {i}"} for i in range(n)],
                             "links": [{"source": f"n{u}", "target": f"n{v}"} for u, v in edges]})])
    out("dot", ["graph G {\n"] + [f'n{i} [label="node {i}"];\n' for i in range(n)]
        + [f"n{u} -- n{v};\n" for u, v in edges] + ["}\n"])
    return paths


READ_ONE = r'''
import resource, sys, time
sys.modules.setdefault("matplotlib", None)
sys.path.insert(0, sys.argv[1])
from vantrel_layout import cli
class Args: pass
args = Args(); args.graph = sys.argv[2]
started = time.monotonic()
graph = cli.read_graph(args, sys.argv[3], 1 << 40)
print(time.monotonic() - started, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, graph.n, graph.m)
'''


def main():
    if sys.argv[1] == "--write":
        # In a process of its own, so that the readers' processes do not
        # start from its memory (a peak survives fork and exec).
        write_graph(sys.argv[2], int(sys.argv[3]))
        return
    folder = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100000]
    print("| nodes | format | reader | read | peak memory |")
    print("|---|---|---|---|---|")
    readers = {"edges": "the tool's", "csv": "Python's csv", "graphml": "expat", "gexf": "expat",
               "gml": "the tool's", "json": "Python's json", "dot": "Graphviz's libcgraph"}
    for n in sizes:
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([sys.executable, os.path.abspath(__file__), "--write", work, str(n)], check=True)
            paths = {kind: os.path.join(work, f"g.{kind}") for kind in FORMATS}
            for kind in FORMATS:
                result = subprocess.run([sys.executable, "-c", READ_ONE, folder, paths[kind], kind],
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    print(f"| {n:,} | {kind} | {readers[kind]} | failed: {result.stderr.strip().splitlines()[-1]} | |")
                    continue
                seconds, megabytes, nodes, edges = result.stdout.split()
                print(f"| {n:,} | {kind} | {readers[kind]} | {float(seconds):.2f} s | {float(megabytes):.0f} MB |",
                      flush=True)


if __name__ == "__main__":
    main()
