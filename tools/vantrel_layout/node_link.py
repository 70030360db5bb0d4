"""Node-link JSON, as networkx's node_link_data, d3 and 3d-force-graph
write it: {"nodes": [...], "links": [...]} ("edges" for "links" too).

A node's key is its "id"; without ids, a link's ends are indices into the
node list (d3's default). After a d3 simulation a link's ends are the node
objects themselves. Every other field of a node is an attribute, every
other field of a link the edge's; lists and objects are kept as their JSON
text. "directed": true makes the graph directed.
"""

import json

from .graph import Builder
from .source import Refusal


def _text(value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return ""
    if isinstance(value, (int, float)):
        return repr(value)
    return json.dumps(value, ensure_ascii=False, sort_keys=True)


def read(data, what):
    try:
        document = json.loads(data.decode("utf-8-sig"))
    except UnicodeDecodeError:
        raise Refusal(f"{what}: not UTF-8 text")
    except json.JSONDecodeError as error:
        raise Refusal(f"{what}:{error.lineno}: cannot read as json: {error.msg}")
    if not isinstance(document, dict) or not isinstance(document.get("nodes"), list):
        raise Refusal(f"{what}: cannot read: not node-link JSON (an object with \"nodes\" and \"links\")")
    links = document.get("links", document.get("edges", []))
    if not isinstance(links, list):
        raise Refusal(f"{what}: cannot read: \"links\" is not a list")
    builder = Builder()
    builder.directed = document.get("directed") is True
    nodes = document["nodes"]
    by_id = any(isinstance(n, dict) and "id" in n for n in nodes)
    for place, item in enumerate(nodes):
        if not isinstance(item, dict):
            raise Refusal(f"{what}: node {place} is not an object")
        key = _text(item["id"]) if by_id and "id" in item else str(place)
        if by_id and "id" not in item:
            raise Refusal(f"{what}: node {place} has no \"id\"")
        i = builder.node(key)
        for name, value in item.items():
            if name != "id" or not by_id:
                if name == "id":
                    continue
                builder.value(name, i, _text(value))
    for place, link in enumerate(links):
        if not isinstance(link, dict) or "source" not in link or "target" not in link:
            raise Refusal(f"{what}: link {place} has no \"source\" and \"target\"")
        ends = []
        for end in (link["source"], link["target"]):
            if isinstance(end, dict):
                end = end.get("id", end.get("index"))
            if by_id:
                ends.append(builder.node(_text(end)))
            elif isinstance(end, int) and not isinstance(end, bool) and 0 <= end < len(builder.keys):
                ends.append(end)
            else:
                raise Refusal(f"{what}: link {place}: {_text(end)!r} is not the index of a node")
        number = builder.edge(ends[0], ends[1])
        for name, value in link.items():
            if name not in ("source", "target"):
                builder.edge_value(name, number, _text(value))
    return builder
