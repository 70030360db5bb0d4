#!/usr/bin/python3
"""The time vantrel-layout takes to find the node table's communities, on
the engine bench's graphs (engine_graphs.py):

    bench/community_speed.py [NODES ...]      (default: 100000 1000000)

For each size and kind (ten planted clusters, a 3D grid), prints the
seconds of communities.detect (igraph's Leiden and its coarser levels, as
the tool runs it, the graph's conversion to igraph included), how many
communities it found, and the share of the nodes the 20 largest hold.
"""
import os
import sys
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(here, os.pardir, "tools"))
sys.path.insert(0, here)

import numpy  # noqa: E402

from engine_graphs import clusters, grid3d  # noqa: E402
from vantrel_layout import communities  # noqa: E402
from vantrel_layout.graph import Builder, Graph  # noqa: E402


def graph_of(n, edges):
    builder = Builder()
    builder.keys = [str(i) for i in range(n)]
    builder.ends.frombytes(numpy.ascontiguousarray(edges, numpy.int64).ravel().tobytes())
    return Graph(builder)


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100000, 1000000]
    for n in sizes:
        for name, make in (("ten planted clusters", clusters), ("3D grid", grid3d)):
            count, edges = make(n, 1)
            graph = graph_of(count, edges)
            start = time.perf_counter()
            membership, how = communities.detect(graph, 1)
            seconds = time.perf_counter() - start
            if membership is None:
                print(f"{count} nodes, {name}: no communities ({how})")
                continue
            sizes_found = numpy.sort(numpy.bincount(membership))[::-1]
            share = sizes_found[:20].sum() / max(count, 1)
            print(f"{count} nodes, {graph.m} edges, {name}: {seconds:.1f} s ({how}); "
                  f"{len(sizes_found)} communities, the 20 largest hold {share * 100:.1f} % of the nodes")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
