"""The graph as the readers leave it: flat arrays, no object per edge.

Node i is the i-th node the file names (file order), its key the text the
file names it by. Attributes are columns, in the order the file declares
them, each a dict from node index to the value's text. Edges are pairs of
node indices; directions, repeated edges and self loops are dropped once,
here, for every format.
"""

from array import array

from .source import Refusal


def import_numpy():
    try:
        import numpy
    except ImportError:
        raise Refusal("needs numpy (Debian: python3-numpy)")
    return numpy


class Builder:
    """What a reader fills in as it goes through the file."""

    def __init__(self):
        self.keys = []
        self.index = {}
        self.columns = {}            # name -> {node index: text}
        self.ends = array("q")       # u0, v0, u1, v1, ...
        self.own_positions = {}      # node index -> (x, y, z, has_z): GEXF viz, GML graphics
        self.colour = {}             # node index -> "#rrggbb" (GEXF viz:color)
        self.size = {}               # node index -> text (GEXF viz:size)
        self.edge_columns = {}       # name -> {edge number: text}, in the order the file declares them
        self.directed = False        # the file says its edges have a direction

    def node(self, key):
        """The index of the node of this key, a new one at the end if new."""
        found = self.index.get(key)
        if found is None:
            found = self.index[key] = len(self.keys)
            self.keys.append(key)
        return found

    def edge(self, u, v):
        """Adds the edge u-v and returns its number: the file's edges counted
        from 0 in file order, self loops and repeats included."""
        self.ends.append(u)
        self.ends.append(v)
        return len(self.ends) // 2 - 1

    def edge_value(self, name, edge, text):
        column = self.edge_columns.get(name)
        if column is None:
            column = self.edge_columns[name] = {}
        column[edge] = text

    def value(self, name, node, text):
        column = self.columns.get(name)
        if column is None:
            column = self.columns[name] = {}
        column[node] = text


class Graph:
    """A read graph: n nodes, m distinct edges (u[i] < v[i] is not
    promised; u[i] != v[i] is), attribute columns."""

    def __init__(self, builder):
        numpy = import_numpy()
        self.keys = builder.keys
        self.n = len(builder.keys)
        self.columns = builder.columns
        self.own_positions = builder.own_positions
        self.colour = builder.colour
        self.size = builder.size
        ends = numpy.frombuffer(builder.ends, dtype=numpy.int64) if len(builder.ends) else numpy.zeros(0, numpy.int64)
        u, v = ends[0::2], ends[1::2]
        self.edges_in_file = len(u)
        loops = u == v
        self.self_loops = int(loops.sum())
        u, v = u[~loops], v[~loops]
        low, high = numpy.minimum(u, v), numpy.maximum(u, v)
        # The first of every repeated edge stays, in file order.
        _, first = numpy.unique(low * max(self.n, 1) + high, return_index=True)
        first.sort()
        self.u, self.v = u[first], v[first]
        self.repeated = len(u) - len(first)
        self.m = len(self.u)

    def adjacency(self):
        """(offsets, neighbours): node i's neighbours are
        neighbours[offsets[i]:offsets[i+1]], in the order of its edges."""
        numpy = import_numpy()
        ends = numpy.concatenate([self.u, self.v])
        others = numpy.concatenate([self.v, self.u])
        order = numpy.argsort(ends, kind="stable")
        neighbours = others[order]
        offsets = numpy.zeros(self.n + 1, numpy.int64)
        numpy.cumsum(numpy.bincount(ends, minlength=self.n), out=offsets[1:])
        return offsets, neighbours

    def degrees(self):
        numpy = import_numpy()
        return numpy.bincount(numpy.concatenate([self.u, self.v]), minlength=self.n)

    def to_networkx(self):
        """For the spring layout and Louvain on small graphs only: networkx
        never holds a large graph."""
        import networkx
        graph = networkx.Graph()
        graph.add_nodes_from(range(self.n))
        graph.add_edges_from(zip(self.u.tolist(), self.v.tolist()))
        return graph

    def to_igraph(self):
        import igraph
        return igraph.Graph(n=self.n, edges=list(zip(self.u.tolist(), self.v.tolist())))
