"""GML: key-value pairs, lists in brackets, strings in double quotes with
HTML character entities (&amp; &#233;).

The nodes are the graph's "node [...]" lists in file order, each known by
its "id"; "label" is its label, "graphics [x y z]" its own position, and
every other plain value an attribute (a key given more than once is a
list, as networkx writes one: pos 1 pos 2 is "[1, 2]"). Edges are
"edge [source target]", every other plain value of an edge its attribute
("value", "label", ...); "directed 1" makes the graph directed. Lists
nested deeper than 200 are refused. Repeated edges are merged like
everywhere else, whether or not the file says "multigraph 1". The text is
UTF-8, or Latin-1 where it is not.
"""

import html
import json
import re

from .graph import Builder
from .source import Refusal
from .text import shown

_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
DEPTH_LIMIT = 200
_TOKEN = re.compile(r'\s+|#[^\n]*|(\[)|(\])|"([^"]*)"|([^\s\[\]"]+)')


def _tokens(text, what):
    """(kind, value, offset): kind "[", "]", "s" (a string) or "w" (a word)."""
    position = 0
    end = len(text)
    match = _TOKEN.match
    while position < end:
        found = match(text, position)
        if found is None:
            line = text.count("\n", 0, position) + 1
            raise Refusal(f"{what}:{line}: cannot read as gml: an unclosed string")
        position = found.end()
        if found.group(1):
            yield "[", None, found.start()
        elif found.group(2):
            yield "]", None, found.start()
        elif found.group(3) is not None:
            yield "s", found.group(3), found.start()
        elif found.group(4):
            yield "w", found.group(4), found.start()


def _value_text(kind, value):
    if kind == "s":
        return html.unescape(value) if "&" in value else value
    return value


def read(data, what):
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    builder = Builder()
    tokens = _tokens(text, what)

    def line_of(offset):
        return text.count("\n", 0, offset) + 1

    def refuse(offset, message):
        raise Refusal(f"{what}:{line_of(offset)}: cannot read as gml: {message}")

    def read_list(opened, depth=1):
        """The pairs of a list up to its "]", nested lists as lists."""
        if depth > DEPTH_LIMIT:
            refuse(opened, f"lists nested more than {DEPTH_LIMIT} deep")
        pairs = []
        while True:
            token = next(tokens, None)
            if token is None:
                refuse(opened, "a list that is never closed")
            kind, key, offset = token
            if kind == "]":
                return pairs
            if kind != "w":
                refuse(offset, f"a key expected, found {shown(key)!r}")
            value = next(tokens, None)
            if value is None:
                refuse(offset, f"{shown(key)} has no value")
            if value[0] == "[":
                pairs.append((key, read_list(value[2], depth + 1), value[2]))
            elif value[0] == "]":
                refuse(value[2], f"{shown(key)} has no value")
            else:
                pairs.append((key, _value_text(value[0], value[1]), value[2]))

    found_graph = False
    for kind, key, offset in tokens:
        if kind != "w":
            continue
        opened = next(tokens, None)
        if opened is None:
            break
        if opened[0] != "[":
            continue
        if key != "graph":
            read_list(opened[2])
            continue
        found_graph = True
        _read_graph(builder, _graph_items(tokens, read_list, refuse, opened[2]), refuse)
        break
    if not found_graph:
        raise Refusal(f"{what}: cannot read as gml: no \"graph [\"")
    return builder


def _read_graph(builder, items, refuse):
    """The graph's items into the builder, in file order; an edge to a node
    that comes later in the file waits for the end of the graph's list."""
    later = []
    index = builder.index
    for name, value, where in items:
        if name == "directed":
            builder.directed = value.strip() == "1"
            continue
        if name == "node":
            _node(builder, value, where, refuse)
            continue
        source, target = _edge_ends(value)
        if source is None or target is None:
            refuse(where, "an edge without a source and a target")
        u, v = index.get(source), index.get(target)
        if u is None or v is None:
            later.append((source, target, where, value))
        else:
            _edge(builder, u, v, value)
    for source, target, where, value in later:
        u, v = index.get(source), index.get(target)
        if u is None or v is None:
            missing = source if u is None else target
            refuse(where, f"an edge to the node {shown(missing)}, which is not in the graph")
        _edge(builder, u, v, value)


def _edge_ends(pairs):
    """An edge's first "source" and first "target", None where it has none."""
    source = target = None
    for k, v, _ in pairs:
        if k == "source" and source is None:
            source = v
        elif k == "target" and target is None:
            target = v
    return source, target


def _edge(builder, u, v, pairs):
    """The edge u-v and its plain values but its ends, each key once."""
    number = builder.edge(u, v)
    for k, value, _ in pairs:
        if k in ("source", "target") or isinstance(value, list):
            continue
        column = builder.edge_columns.get(k)
        if column is None or number not in column:
            builder.edge_value(k, number, value)


def _graph_items(tokens, read_list, refuse, opened):
    """The graph's node and edge lists and its "directed", as they come."""
    while True:
        token = next(tokens, None)
        if token is None:
            refuse(opened, "the graph's list is never closed")
        kind, key, offset = token
        if kind == "]":
            return
        value = next(tokens, None)
        if value is None:
            refuse(offset, "a key without a value")
        if value[0] == "[":
            pairs = read_list(value[2])
            if key in ("node", "edge"):
                yield key, pairs, offset
        elif key == "directed" and value[0] == "w":
            yield key, value[1], offset


def _node(builder, pairs, where, refuse):
    key = None
    for k, v, _ in pairs:
        if k == "id":
            key = v if not isinstance(v, list) else None
            break
    if key is None:
        refuse(where, "a node without an id")
    if key in builder.index:
        refuse(where, f"node {shown(key)} is there twice")
    i = builder.node(key)
    repeated = {}  # a key given more than once is a list, as networkx writes one
    for k, v, offset in pairs:
        if k == "id":
            continue
        if k == "graphics" and isinstance(v, list):
            axes = {gk: gv for gk, gv, _ in reversed(v) if not isinstance(gv, list)}
            if "x" in axes and "y" in axes:
                try:
                    x, y = float(axes["x"]), float(axes["y"])
                    z = float(axes.get("z", 0.0))
                except ValueError:
                    refuse(offset, f"node {shown(key)}: graphics x, y, z are not numbers")
                builder.own_positions[i] = (x, y, z, "z" in axes)
            continue
        if isinstance(v, list):
            continue
        repeated.setdefault(k, []).append(v)
    for k, values in repeated.items():
        if len(values) == 1:
            builder.value(k, i, values[0])
        elif all(_NUMBER.match(v) for v in values):
            builder.value(k, i, "[" + ", ".join(values) + "]")
        else:
            builder.value(k, i, json.dumps(values, ensure_ascii=False))
