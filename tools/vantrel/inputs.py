"""The graphs of Python libraries as vantrel-layout's flat graph: a
networkx Graph or DiGraph (multigraphs too), an igraph Graph, or a pandas
DataFrame of edges with an optional one of nodes.

Node i is the i-th node the object lists; its key (the table's name) is
the node's str(). Every node attribute becomes a column and every edge
attribute an edge column, their values written as node-link JSON writes
them (numbers as Python shows them, true/false, lists as JSON). A node's
position is, in this order: pos=, a "pos" attribute of two or three
numbers, attributes x, y and z (as a file's are read).

Returns (builder, nodes): the builder, and the node objects in order, so
that positions can be handed back keyed by the caller's own nodes.
"""

from vantrel_layout.graph import Builder
from vantrel_layout.text import value_text
from vantrel_layout.source import Refusal


def _numbers(value):
    """(x, y, z, has_z) of a sequence of two or three numbers, else None."""
    try:
        values = [float(c) for c in value]
    except (TypeError, ValueError):
        return None
    if len(values) == 2:
        return (values[0], values[1], 0.0, False)
    if len(values) == 3:
        return (values[0], values[1], values[2], True)
    return None


def _position(builder, i, value, what):
    p = _numbers(value)
    if p is None:
        raise Refusal(f"{what}: the position of node {builder.keys[i]} is not two or three numbers")
    builder.own_positions[i] = p


def _attributes(builder, i, data, what):
    for name, value in data.items():
        if name == "pos" and _numbers(value) is not None and not isinstance(value, str):
            _position(builder, i, value, what)
        else:
            builder.value(str(name), i, value_text(value))


def from_networkx(graph, pos):
    what = "the networkx graph"
    builder = Builder()
    nodes = list(graph.nodes)
    index = builder.index
    for i, (node, data) in enumerate(graph.nodes(data=True)):
        key = str(node)
        if key in index:
            raise Refusal(f"{what}: two nodes are both shown as {key!r}")
        builder.node(key)
        _attributes(builder, i, data, what)
    places = {node: i for i, node in enumerate(nodes)}
    for e, (u, v, data) in enumerate(graph.edges(data=True)):
        builder.edge(places[u], places[v])
        for name, value in data.items():
            builder.edge_value(str(name), e, value_text(value))
    builder.directed = graph.is_directed()
    _given_positions(builder, places, pos, what)
    return builder, nodes


def from_igraph(graph, pos):
    what = "the igraph graph"
    builder = Builder()
    names = graph.vs["name"] if "name" in graph.vs.attributes() else None
    nodes = list(names) if names is not None else list(range(graph.vcount()))
    columns = [a for a in graph.vs.attributes() if a != "name"]
    values = {a: graph.vs[a] for a in columns}
    for i, node in enumerate(nodes):
        key = str(node)
        if key in builder.index:
            raise Refusal(f"{what}: two vertices are both named {key!r}")
        builder.node(key)
        _attributes(builder, i, {a: values[a][i] for a in columns if values[a][i] is not None}, what)
    edge_columns = {a: graph.es[a] for a in graph.es.attributes()}
    for e, (u, v) in enumerate(graph.get_edgelist()):
        builder.edge(u, v)
        for name, column in edge_columns.items():
            if column[e] is not None:
                builder.edge_value(name, e, value_text(column[e]))
    builder.directed = graph.is_directed()
    _given_positions(builder, {node: i for i, node in enumerate(nodes)}, pos, what)
    return builder, nodes


def _ends(frame):
    """The edge table's two end columns: source and target by name (any
    case), else its first two."""
    lowered = {str(c).lower(): c for c in frame.columns}
    for a, b in (("source", "target"), ("from", "to"), ("u", "v")):
        if a in lowered and b in lowered:
            return lowered[a], lowered[b]
    if len(frame.columns) < 2:
        raise Refusal("the edge table: needs two columns, source and target")
    return frame.columns[0], frame.columns[1]


def _missing(value):
    return value is None or (isinstance(value, float) and value != value)


def from_pandas(edges, nodes_frame, pos):
    what = "the edge table"
    builder = Builder()
    nodes = []
    if nodes_frame is not None:
        lowered = {str(c).lower(): c for c in nodes_frame.columns}
        key_column = lowered.get("id", lowered.get("name"))
        keys = nodes_frame[key_column].tolist() if key_column is not None else nodes_frame.index.tolist()
        columns = [c for c in nodes_frame.columns if c != key_column]
        rows = {c: nodes_frame[c].tolist() for c in columns}
        for i, node in enumerate(keys):
            if str(node) in builder.index:
                raise Refusal(f"the node table: two rows are both node {str(node)!r}")
            builder.node(str(node))
            nodes.append(node)
            data = {str(c): rows[c][i] for c in columns if not _missing(rows[c][i])}
            _attributes(builder, i, data, "the node table")
    source, target = _ends(edges)
    others = [c for c in edges.columns if c not in (source, target)]
    others_values = {c: edges[c].tolist() for c in others}
    for e, (u, v) in enumerate(zip(edges[source].tolist(), edges[target].tolist())):
        ends = []
        for end in (u, v):
            before = len(builder.keys)
            ends.append(builder.node(str(end)))
            if len(builder.keys) > before:
                nodes.append(end)
        builder.edge(ends[0], ends[1])
        for c in others:
            value = others_values[c][e]
            if not _missing(value):
                builder.edge_value(str(c), e, value_text(value))
    _given_positions(builder, {node: i for i, node in enumerate(nodes)}, pos, what)
    return builder, nodes


def _given_positions(builder, places, pos, what):
    if pos is None:
        return
    for node, value in pos.items():
        i = places.get(node)
        if i is None:
            raise Refusal(f"pos=: {node!r} is not a node of {what}")
        _position(builder, i, value, "pos=")


def builder_of(graph, nodes=None, pos=None):
    """The builder of whichever kind of graph this is."""
    kind = type(graph)
    module = kind.__module__.split(".")[0]
    if module == "networkx":
        if nodes is not None:
            raise Refusal("nodes= goes with an edge table (a pandas DataFrame)")
        return from_networkx(graph, pos)
    if module == "igraph":
        if nodes is not None:
            raise Refusal("nodes= goes with an edge table (a pandas DataFrame)")
        return from_igraph(graph, pos)
    if module == "pandas" and kind.__name__ == "DataFrame":
        return from_pandas(graph, nodes, pos)
    raise TypeError(f"vantrel takes a networkx Graph or DiGraph, an igraph Graph or a pandas DataFrame "
                    f"of edges, not {kind.__module__}.{kind.__name__}")
