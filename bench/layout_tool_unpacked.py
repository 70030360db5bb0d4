#!/usr/bin/python3
"""vantrel-layout's memory per unpacked byte of a gzip edge list: for each
shape of line that costs the most per byte, a .gz that unpacks to SIZE
MiB is read as a run reads it (the reader, then the graph's arrays), in a
process of its own; prints the peak memory and K, the peak over the
unpacked size. The default --unpacked-limit is a 64th of the memory, so a
read at the limit stays within a third of it while K is under 21.

    layout_tool_unpacked.py TOOL_FOLDER [SIZE_MIB]     (default 100)

TOOL_FOLDER holds vantrel_layout/ (tools/ of the source tree, or the
build folder).
"""

import gzip
import os
import subprocess
import sys
import tempfile

READ_ONE = r'''
import resource, sys
sys.path.insert(0, sys.argv[1])
from vantrel_layout import cli
class Args: pass
args = Args(); args.graph = sys.argv[2]
graph = cli.read_graph(args, "edges", 1 << 40)
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, graph.n, graph.m)
'''

# Lines as short as each cost allows: edges that are all one (the
# graph's arrays before repeats are dropped), a chain (a node and an edge a
# line), a node alone on each line (a name per 7 bytes).
SHAPES = {
    "one edge repeated": lambda first, count: b"1 2\n" * count,
    "a chain": lambda first, count: b"".join(b"%d %d\n" % (i, i + 1) for i in range(first, first + count)),
    "a node a line": lambda first, count: b"".join(b"%d\n" % i for i in range(first, first + count)),
}


def main():
    folder = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) << 20 if len(sys.argv) > 2 else 100 << 20
    print("| lines | unpacked | nodes | edges | peak memory | K |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name, lines in SHAPES.items():
            path = os.path.join(work, "g.edges.gz")
            written = first = 0
            with gzip.open(path, "wb", compresslevel=1) as f:
                while written < size:
                    block = lines(first, 100000)
                    first += 100000
                    f.write(block)
                    written += len(block)
            result = subprocess.run([sys.executable, "-c", READ_ONE, folder, path], capture_output=True, text=True)
            if result.returncode != 0:
                print(f"| {name} | failed: {result.stderr.strip().splitlines()[-1]} |")
                continue
            peak, nodes, edges = (int(word) for word in result.stdout.split())
            print(f"| {name} | {written >> 20} MiB | {nodes:,} | {edges:,} | {peak >> 20} MiB | {peak / written:.1f} |",
                  flush=True)


if __name__ == "__main__":
    main()
