"""The graph as the readers leave it: flat arrays, no object per edge.

Node i is the i-th node the file names (file order), its key the text the
file names it by. Attributes are columns, in the order the file declares
them, each a dict from node index to the value's text. Edges are pairs of
node indices, numbered in file order; their attributes are columns too,
from edge number to text.

Two views of the edges are made here, once, for every format:
- the layout's pairs: unordered, each once (the first edge of the pair in
  the file gives its orientation), self loops dropped;
- the edge table's rows: one per unordered pair in an undirected file, one
  per pair and direction in a directed one, in the order of their first
  edge, each with the count of the file's edges it stands for; a row's
  attributes are its first edge's, except the weight, which is summed.
A pair's weight for the layout is the sum of its rows' weights. Each
row's first edge and pair, and each edge's row, are kept only where the
edges have attributes: a plain list of pairs needs none of them.
"""

from array import array

from .source import Refusal


def import_numpy():
    try:
        import numpy
    except ImportError:
        raise Refusal("needs numpy (Debian: python3-numpy)")
    return numpy


class DenseColumn(list):
    """An edge column that has a place for every edge (None where the edge
    has no value), as the line formats fill it: a list, read as the dict
    columns are read."""

    def get(self, edge, default=None):
        value = self[edge] if edge < len(self) else None
        return default if value is None else value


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
    promised; u[i] != v[i] is), attribute columns, the edge table's rows."""

    def __init__(self, builder):
        numpy = import_numpy()
        self.keys = builder.keys
        self.n = len(builder.keys)
        self.columns = builder.columns
        self.own_positions = builder.own_positions
        self.colour = builder.colour
        self.size = builder.size
        u, v, loops = self._file_edges(numpy, builder)
        self.directed = builder.directed
        self.edge_columns = builder.edge_columns
        first_unsorted, pair_inverse, pair_order = self._pairs(numpy, u, v)
        if self.directed:
            rows = numpy.unique(u * max(self.n, 1) + v, return_index=True, return_inverse=True, return_counts=True)
        else:  # a row per pair: the same sort
            rows = (None, first_unsorted, pair_inverse, numpy.bincount(pair_inverse.reshape(-1), minlength=self.m))
        del first_unsorted
        self._rows(numpy, loops, u, v, rows, pair_order, pair_inverse)
        self.pair_weight = None      # per pair, when the layout uses weights

    def _file_edges(self, numpy, builder):
        """(u, v, loops): the file's edges less its self loops, and where
        the loops were among them."""
        ends = numpy.frombuffer(builder.ends, dtype=numpy.int64) if len(builder.ends) else numpy.zeros(0, numpy.int64)
        u, v = ends[0::2], ends[1::2]
        self.edges_in_file = len(u)
        loops = u == v
        self.self_loops = int(loops.sum())
        if self.self_loops == 0:  # views of the builder's array: no copy
            return u, v, loops
        return u[~loops], v[~loops], loops

    def _pairs(self, numpy, u, v):
        """The layout's pairs, each at its first edge in file order (a
        repeated edge's others dropped): (numpy.unique's first and inverse
        of the pairs' keys, the order of their first edges)."""
        # The first of every repeated edge stays, in file order.
        low = numpy.minimum(u, v)
        pair_key = numpy.maximum(u, v)
        pair_key += low * max(self.n, 1)
        del low
        _, first_unsorted, pair_inverse = numpy.unique(pair_key, return_index=True, return_inverse=True)
        del pair_key
        pair_order = numpy.argsort(first_unsorted, kind="stable")
        first = first_unsorted[pair_order]
        self.u, self.v = u[first], v[first]
        self.repeated = len(u) - len(first)
        self.m = len(self.u)
        return first_unsorted, pair_inverse, pair_order

    def _rows(self, numpy, loops, u, v, rows, pair_order, pair_inverse):
        """The edge table's rows and, per row, its pair. rows: numpy.unique's
        (_, first, inverse, counts) of the rows' keys."""
        _, first, inverse, counts = rows
        order = numpy.argsort(first, kind="stable")
        if self.directed:
            self.row_source, self.row_target = u[first[order]], v[first[order]]
        else:  # the rows are the pairs, in the same order
            self.row_source, self.row_target = self.u, self.v
        self.row_count = counts[order]
        self.row_of_edge = self.row_first = self.edge_numbers = self.row_pair = None
        if self.edge_columns:  # the edges' attributes and weights only need these
            self._attribute_rows(numpy, loops, (first, inverse, order), pair_order, pair_inverse)
        self.arcs = len(u)
        if self.directed and len(u):
            rows = len(order)
            # A reciprocal pair has two rows; a repeated arc is one past the first of its row.
            self.reciprocal = int(rows - len(pair_order))
            self.repeated_arcs = int(len(u) - rows)
        else:
            self.reciprocal = self.repeated_arcs = 0

    def _attribute_rows(self, numpy, loops, rows, pair_order, pair_inverse):
        """Per row its first edge and its pair; per edge its row. rows:
        numpy.unique's first and inverse of the rows' keys, and the order
        of the first."""
        first, inverse, order = rows
        numbers = numpy.flatnonzero(~loops)          # the file's edge numbers of u, v
        rank = numpy.empty(len(order), numpy.int64)
        rank[order] = numpy.arange(len(order))
        self.row_of_edge = rank[inverse.reshape(-1)]  # per non-loop edge, in file order
        self.row_first = numpy.asarray(numbers[first[order]], numpy.int64)  # the file's number of its first edge
        self.edge_numbers = numbers
        # The pair of every row: the pair of its first edge.
        pair_rank = numpy.empty(len(pair_order), numpy.int64)
        pair_rank[pair_order] = numpy.arange(len(pair_order))
        self.row_pair = pair_rank[pair_inverse.reshape(-1)[first[order]]]

    def row_weights(self, column):
        """(per row the sum of the column's values, None, None): an edge
        without a value weighs 1. (None, edge number, text) when a value is
        not a number."""
        numpy = import_numpy()
        values = self.edge_columns.get(column, {})
        texts = [1.0 if t is None else t for t in map(values.get, self.edge_numbers.tolist())]
        try:
            weights = numpy.array(texts, dtype=numpy.float64) if texts else numpy.zeros(0)
        except ValueError:  # a text that is not a number, or one numpy reads otherwise than float()
            read = []
            for place, text in enumerate(texts):
                try:
                    read.append(float(text))
                except ValueError:
                    return None, int(self.edge_numbers[place]), text
            weights = numpy.array(read, dtype=numpy.float64)
        summed = numpy.bincount(self.row_of_edge, weights=weights, minlength=len(self.row_count))
        return summed, None, None

    def use_weights(self, row_summed):
        """The layout's pairs take the summed weights of their rows; equal
        weights everywhere leave the layout as without them."""
        numpy = import_numpy()
        pair = numpy.bincount(self.row_pair, weights=row_summed, minlength=self.m)
        if self.m == 0 or (pair == pair[0]).all():
            self.pair_weight = None
            return "equal"
        if not (numpy.isfinite(pair).all() and (pair > 0).all()):
            self.pair_weight = None
            return "not positive"
        self.pair_weight = pair
        return "used"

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
        if self.pair_weight is None:
            graph.add_edges_from(zip(self.u.tolist(), self.v.tolist()))
        else:
            graph.add_weighted_edges_from(zip(self.u.tolist(), self.v.tolist(), self.pair_weight.tolist()))
        return graph

    def to_igraph(self):
        import igraph
        graph = igraph.Graph(n=self.n, edges=list(zip(self.u.tolist(), self.v.tolist())))
        if self.pair_weight is not None:
            graph.es["weight"] = self.pair_weight.tolist()
        return graph

    def igraph_weights(self):
        return None if self.pair_weight is None else self.pair_weight.tolist()
