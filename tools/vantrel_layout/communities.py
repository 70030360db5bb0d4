"""Communities for the node table's "community" column, seeded and
deterministic: the same graph and seed give the same numbers.

Above NATIVE_FROM nodes, where vantrel-engine is found: the engine's own
(Louvain on its worker pool, the same for every thread count, coarser
by the same rule as below), found in the engine's run when it lays the
graph out, else in a run for them alone. Otherwise,
with python-igraph: Leiden (modularity) at resolution 1, then coarser
while the 20 largest communities hold less than 80 % of the nodes:
each step runs Leiden again on the graph of the communities found
(weighted by the edges between and within them) at half the resolution,
so that the groups seen first at a large scale are what colours show.
Without igraph: networkx's Louvain, up to LOUVAIN_LIMIT nodes (it took
minutes at 100,000), at resolution 1 and then halved until the 20
largest hold 80 %; above that, no communities.

Communities are numbered by size, largest first (0), ties by their
first node; a node without edges is a community of its own.
"""

import random

from .graph import import_numpy
from .source import Refusal

LOUVAIN_LIMIT = 20000
NATIVE_FROM = 1000
TOP, SHARE = 20, 0.8


def _covered(sizes, n):
    ordered = sorted(sizes, reverse=True)
    return sum(ordered[:TOP]) >= SHARE * n


def _numbered(membership, numpy):
    """Renumbers by size, largest first, ties by first node."""
    labels, first, counts = numpy.unique(membership, return_index=True, return_counts=True)
    order = numpy.lexsort((first, -counts))
    rank = numpy.empty(len(labels), numpy.int64)
    rank[order] = numpy.arange(len(labels))
    return rank[numpy.searchsorted(labels, membership)]


def wants_native(graph, engine_found):
    """Whether this graph's communities are the native engine's."""
    return engine_found and graph.n > NATIVE_FROM


def from_engine(data, n):
    """The engine's communities file (VTCOMMS1, u32 nodes, u32
    communities, u32 per node), numbered as every community here."""
    numpy = import_numpy()
    if len(data) != 16 + 4 * n or data[:8] != b"VTCOMMS1" or \
            int(numpy.frombuffer(data[8:12], "<u4")[0]) != n:
        raise Refusal("vantrel-engine wrote communities that are not of this graph")
    count = int(numpy.frombuffer(data[12:16], "<u4")[0])
    membership = numpy.frombuffer(data[16:], "<u4").astype(numpy.int64)
    if n and (count == 0 or int(membership.max()) >= count):
        raise Refusal("vantrel-engine wrote communities that are not of this graph")
    return _numbered(membership, numpy)


def detect(graph, seed):
    """(membership, how) or (None, why not)."""
    numpy = import_numpy()
    if graph.n == 0:
        return numpy.zeros(0, numpy.int64), "none"
    try:
        import igraph
    except ImportError:
        igraph = None
    if igraph is not None:
        return _leiden(graph, seed, igraph, numpy)
    if graph.n <= LOUVAIN_LIMIT:
        try:
            import networkx
        except ImportError:
            return None, "no python3-igraph nor python3-networkx"
        g = graph.to_networkx()
        resolution = 1.0
        for _ in range(12):
            found = networkx.community.louvain_communities(g, seed=seed, resolution=resolution)
            if _covered([len(c) for c in found], graph.n):
                break
            resolution /= 2
        membership = numpy.zeros(graph.n, numpy.int64)
        for number, members in enumerate(found):
            membership[list(members)] = number
        return _numbered(membership, numpy), "networkx's Louvain"
    return None, f"more than {LOUVAIN_LIMIT} nodes and no python3-igraph"


def _leiden(graph, seed, igraph, numpy):
    state = random.getstate()
    random.seed(seed)
    try:
        membership = numpy.arange(graph.n)
        g = graph.to_igraph()
        weights = graph.igraph_weights()  # the pairs' summed weights, None without
        resolution = 1.0
        steps = 0
        while True:
            found = g.community_leiden(objective_function="modularity", weights=weights,
                                       resolution_parameter=resolution, n_iterations=2)
            local = numpy.array(found.membership, numpy.int64)
            membership = local[membership]
            sizes = numpy.bincount(membership)
            steps += 1
            if _covered(sizes.tolist(), graph.n) or len(found) == g.vcount() or steps >= 12:
                break
            # The graph of the communities: an edge between two weighs
            # what the edges between them weigh, one within is a loop.
            ends = numpy.array(g.get_edgelist(), numpy.int64).reshape(-1, 2)
            w = numpy.ones(len(ends)) if weights is None else numpy.asarray(weights)
            a, b = local[ends[:, 0]], local[ends[:, 1]]
            low, high = numpy.minimum(a, b), numpy.maximum(a, b)
            count = int(local.max()) + 1
            pairs, inverse = numpy.unique(low * count + high, return_inverse=True)
            summed = numpy.bincount(inverse, weights=w)
            g = igraph.Graph(n=count, edges=list(zip((pairs // count).tolist(), (pairs % count).tolist())))
            weights = summed.tolist()
            resolution /= 2
        return _numbered(membership, numpy), f"Leiden, {steps} level{'s' if steps > 1 else ''}"
    finally:
        random.setstate(state)
