"""The positions a graph file gives its nodes, kept as given.

In this order of preference: the format's own (GEXF's viz:position, GML's
graphics x y z), a "pos" attribute of two or three numbers (DOT's
pos="x,y,z", with or without its "!"; networkx's list [x, y] in JSON, or
pos written twice or three times in GML), node attributes x, y and z. A
missing z is 0. A position that is there but is not finite, or lies more
than 1e100 from 0, is refused naming the node: laying out around it, or
converting it, would overflow to infinities.
"""

import math

from .source import Refusal
from .text import shown

LIMIT = 1e100


def _numbers(words):
    values = []
    for word in words:
        try:
            values.append(float(word))
        except (TypeError, ValueError):
            return None
    return values


def _pos_words(text):
    """The numbers' words of a pos value: x,y[,z], maybe in quotes, with
    DOT's "!", or in the brackets of a list."""
    text = text.strip().strip('"').rstrip("!").strip()
    if len(text) >= 2 and (text[0], text[-1]) in (("[", "]"), ("(", ")")):
        text = text[1:-1]
    return text.split(",")


def kept_positions(graph, what):
    """(kept, flat): {node index: (x, y, z)}, and whether no kept position
    has a z of its own."""
    kept = {}
    flat = True
    pos = graph.columns.get("pos", {})
    xs, ys, zs = (graph.columns.get(axis, {}) for axis in "xyz")
    candidates = set(graph.own_positions) | set(pos) | (set(xs) & set(ys))
    for i in sorted(candidates):
        given = graph.own_positions.get(i)
        if given is not None:
            p, has_z = given[:3], given[3]
        else:
            p = None
            if i in pos:
                words = _pos_words(pos[i])
                values = _numbers(words) if len(words) in (2, 3) else None
                if values is not None:
                    p, has_z = (values[0], values[1], values[2] if len(values) == 3 else 0.0), len(values) == 3
            if p is None and i in xs and i in ys:
                values = _numbers([xs[i], ys[i], zs.get(i, "0")])
                if values is not None:
                    p, has_z = tuple(values), i in zs
            if p is None:
                continue
        if not all(math.isfinite(c) and abs(c) <= LIMIT for c in p):
            shown_p = ", ".join(repr(float(c)) for c in p)
            what_is = "not finite" if not all(math.isfinite(c) for c in p) else "more than 1e100 from 0"
            raise Refusal(f"{what}: node {shown(graph.keys[i])}: position ({shown_p}) is {what_is}")
        kept[i] = tuple(float(c) for c in p)
        flat = flat and not has_z
    return kept, flat
