#!/usr/bin/python3
"""The communities vantrel-layout finds, igraph's Leiden (as the tool runs
it without the engine) against vantrel-engine's own, on planted
partitions (make_edge_list.py's graphs: groups of equal size, a share of
the edges anywhere):

    community_quality.py ENGINE [NODES ...]      (default: 100000 1000000)

For each size and mix, prints for both the seconds, the communities
found and the normalised mutual information (NMI) against the planted
groups (1 is the planted partition itself), and checks that the engine
gives the same communities on 1 and on every worker.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(here, os.pardir, "tools"))
sys.path.insert(0, here)

import numpy  # noqa: E402

from community_speed import graph_of  # noqa: E402
from make_edge_list import planted  # noqa: E402
from vantrel_layout import communities, engines  # noqa: E402


def nmi(a, b):
    """Normalised mutual information of two labelings (arithmetic mean)."""
    n = len(a)
    _, a = numpy.unique(a, return_inverse=True)
    _, b = numpy.unique(b, return_inverse=True)
    pairs, counts = numpy.unique(a * (int(b.max()) + 1) + b, return_counts=True)
    pa, pb = numpy.bincount(a) / n, numpy.bincount(b) / n
    pab = counts / n
    ia, ib = pairs // (int(b.max()) + 1), pairs % (int(b.max()) + 1)
    mutual = float((pab * numpy.log(pab / (pa[ia] * pb[ib]))).sum())
    ha = -float((pa[pa > 0] * numpy.log(pa[pa > 0])).sum())
    hb = -float((pb[pb > 0] * numpy.log(pb[pb > 0])).sum())
    return 2 * mutual / (ha + hb) if ha + hb > 0 else 1.0


def native(graph, threads):
    start = time.perf_counter()
    data = engines.native_communities(graph, 1, threads)
    return communities.from_engine(data, graph.n), time.perf_counter() - start


def main():
    os.environ["VANTREL_ENGINE"] = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100000, 1000000]
    for n in sizes:
        cases = [(g, m) for g in (10, 20) for m in (0.1, 0.2, 0.3)] + [(10, 0.4), (n // 1000, 0.1)]
        for groups, mix in cases:
            u, v = planted(n, groups, 6, mix, 1)
            graph = graph_of(n, numpy.stack([u, v], 1))
            truth = numpy.arange(n) % groups
            start = time.perf_counter()
            old, how = communities.detect(graph, 1)
            old_time = time.perf_counter() - start
            new, new_time = native(graph, 0)
            one, _ = native(graph, 1)
            same = "same" if numpy.array_equal(one, new) else "DIFFERENT"
            print(f"{n} nodes, {groups} groups, mix {mix}: igraph {old_time:.1f} s, {old.max() + 1} "
                  f"communities, NMI {nmi(truth, old):.4f} ({how}); native {new_time:.1f} s, "
                  f"{new.max() + 1} communities, NMI {nmi(truth, new):.4f}; 1 worker: {same}")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
