"""Node-link JSON, as networkx's node_link_data, d3 and 3d-force-graph
write it: {"nodes": [...], "links": [...]} ("edges" for "links" too).

A node's key is its "id"; without ids, a link's ends are indices into the
node list (d3's default). After a d3 simulation a link's ends are the node
objects themselves. Every other field of a node is an attribute, every
other field of a link the edge's; lists and objects are kept as their JSON
text. "directed": true makes the graph directed.

Ids are told apart by their JSON type as networkx tells them, but a node
is named by its id's text: ids that differ only in type (1 and "1", true
and "true") are refused rather than made one node. An integer longer than
4000 digits, and nesting deeper than Python's parser goes, are refused
naming the line.
"""

import json
import re

from .graph import Builder
from .source import Refusal
from .text import shown, value_text

DIGITS_LIMIT = 4000
_OPENING = re.compile(r'"(?:[^"\\]|\\.)*"|[\[\]{}]')



def _kind(value):
    if isinstance(value, bool):
        return "a boolean"
    if isinstance(value, (int, float)):
        return "a number"
    if value is None:
        return "null"
    return "text" if isinstance(value, str) else "an object"


def _too_deep(text, what):
    """The refusal for nesting past the parser's depth, at the line where
    it goes past it (the parser itself does not say where)."""
    depth, top, line = 0, 0, 1
    for found in _OPENING.finditer(text):
        mark = found.group()
        if mark in "[{":
            depth += 1
            if depth > top:
                top, line = depth, text.count("\n", 0, found.start()) + 1
        elif mark in "]}":
            depth -= 1
    return Refusal(f"{what}:{line}: cannot read as json: nested {top} deep, deeper than this reader goes")


def _parse(data, what):
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        raise Refusal(f"{what}: not UTF-8 text")

    def integer(digits):
        if len(digits.lstrip("-")) > DIGITS_LIMIT:
            line = text.count("\n", 0, max(text.find(digits), 0)) + 1
            raise Refusal(f"{what}:{line}: cannot read as json: an integer of {len(digits.lstrip('-'))} digits "
                          f"(at most {DIGITS_LIMIT})")
        return int(digits)
    try:
        return json.loads(text, parse_int=integer)
    except json.JSONDecodeError as error:
        raise Refusal(f"{what}:{error.lineno}: cannot read as json: {error.msg}")
    except RecursionError:
        raise _too_deep(text, what)


def read(data, what):
    document = _parse(data, what)
    if not isinstance(document, dict) or not isinstance(document.get("nodes"), list):
        raise Refusal(f"{what}: cannot read: not node-link JSON (an object with \"nodes\" and \"links\")")
    links = document.get("links", document.get("edges", []))
    if not isinstance(links, list):
        raise Refusal(f"{what}: cannot read: \"links\" is not a list")
    builder = Builder()
    builder.directed = document.get("directed") is True
    kinds = {}  # an id's text -> the JSON type of the first id of that text

    def named(value, where):
        key = value_text(value)
        kind = _kind(value)
        first = kinds.setdefault(key, kind)
        if first != kind:
            raise Refusal(f"{what}: {where}: the id {shown(key)!r} is {kind} here and {first} elsewhere: "
                          "two nodes of one name; refused")
        return builder.node(key)
    nodes = document["nodes"]
    by_id = any(isinstance(n, dict) and "id" in n for n in nodes)
    for place, item in enumerate(nodes):
        if not isinstance(item, dict):
            raise Refusal(f"{what}: node {place} is not an object")
        if by_id and "id" not in item:
            raise Refusal(f"{what}: node {place} has no \"id\"")
        i = named(item["id"], f"node {place}") if by_id else builder.node(str(place))
        for name, value in item.items():
            if name != "id" or not by_id:
                if name == "id":
                    continue
                builder.value(name, i, value_text(value))
    for place, link in enumerate(links):
        if not isinstance(link, dict) or "source" not in link or "target" not in link:
            raise Refusal(f"{what}: link {place} has no \"source\" and \"target\"")
        ends = []
        for end in (link["source"], link["target"]):
            if isinstance(end, dict):
                end = end.get("id", end.get("index"))
            if by_id:
                ends.append(named(end, f"link {place}"))
            elif isinstance(end, int) and not isinstance(end, bool) and 0 <= end < len(builder.keys):
                ends.append(end)
            else:
                raise Refusal(f"{what}: link {place}: {value_text(end)!r} is not the index of a node")
        number = builder.edge(ends[0], ends[1])
        for name, value in link.items():
            if name not in ("source", "target"):
                builder.edge_value(name, number, value_text(value))
    return builder
