"""Pajek (.net), LGL (.lgl) and NCOL (.ncol), as igraph and Pajek write them.

Pajek: sections begin with a line "*Name" in any case. "*Vertices N"
declares nodes 1 to N (each named by its number, listed or not); a vertex
line is its number, its label (quoted or a word), up to three coordinates
(the node's x, y and z), a shape word, then pairs of a key and a value,
each an attribute. "*Edges" and "*Arcs" lines are two vertex numbers, a
weight, then key and value pairs, each an edge attribute; "*Edgeslist"
and "*Arcslist" lines a vertex and its neighbours. Any "*Arcs" makes the
graph directed. A line that begins with "%" is a comment.

LGL: "# NAME" begins a node's block; each line under it names a
neighbour and, optionally, the edge's weight.

NCOL: a line per edge, two names and an optional weight.

A weight is the edge attribute "weight". Anything that does not fit is
refused in one line naming the line.
"""

import re

from .graph import Builder, DenseColumn
from .source import Refusal
from .text import shown

_WORD = re.compile(r'"([^"]*)"|(\S+)')
SHAPES = {"ellipse", "box", "diamond", "triangle", "cross", "empty", "man", "woman"}


def _text(data, what):
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError:
        return data.decode("latin-1")


def _words(line):
    return [m.group(1) if m.group(1) is not None else m.group(2) for m in _WORD.finditer(line)]


def _is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


class _Pajek:
    def __init__(self, what):
        self.what = what
        self.builder = Builder()
        self.vertices = 0
        self.line = 0

    def refuse(self, message):
        raise Refusal(f"{self.what}:{self.line}: cannot read as pajek: {message}")

    def vertex(self, word):
        try:
            number = int(word)
        except ValueError:
            number = 0
        if not 1 <= number <= self.vertices:
            self.refuse(f"{shown(word)} is not a vertex from 1 to {self.vertices}")
        return number - 1

    def declare(self, words):
        if len(words) < 2 or not words[1].isdigit():
            self.refuse("*Vertices without a count")
        if self.vertices:
            self.refuse("a second *Vertices")
        self.vertices = int(words[1])
        for i in range(1, self.vertices + 1):
            self.builder.node(str(i))

    def vertex_line(self, words):
        i = self.vertex(words[0])
        rest = words[1:]
        if rest:
            self.builder.value("label", i, rest.pop(0))
        axes = 0
        while rest and axes < 3 and _is_number(rest[0]):
            self.builder.value("xyz"[axes], i, rest.pop(0))
            axes += 1
        if rest and rest[0].lower() in SHAPES:
            self.builder.value("shape", i, rest.pop(0))
        self.pairs(rest, lambda key, value: self.builder.value(key, i, value))

    def pairs(self, words, store):
        if len(words) % 2:
            self.refuse(f"{shown(words[-1])} has no value")
        for k in range(0, len(words), 2):
            store(words[k], words[k + 1])

    def edge_line(self, words):
        if len(words) < 2:
            self.refuse("an edge line with one vertex")
        number = self.builder.edge(self.vertex(words[0]), self.vertex(words[1]))
        rest = words[2:]
        if rest and _is_number(rest[0]):
            self.builder.edge_value("weight", number, rest.pop(0))
        self.pairs(rest, lambda key, value: self.builder.edge_value(key, number, value))

    def list_line(self, words):
        u = self.vertex(words[0])
        for word in words[1:]:
            self.builder.edge(u, self.vertex(word))

    def read(self, text):
        section = None
        for self.line, line in enumerate(text.splitlines(), 1):
            words = _words(line)
            if not words or words[0].startswith("%"):
                continue
            if words[0].startswith("*"):
                section = words[0].lower()
                if section == "*vertices":
                    self.declare(words)
                elif section in ("*arcs", "*arcslist"):
                    self.builder.directed = True
                elif section not in ("*network", "*edges", "*edgeslist"):
                    self.refuse(f"the section {shown(words[0])} is not read (only *Vertices, *Edges, *Arcs "
                                "and their lists)")
                continue
            if section == "*vertices":
                self.vertex_line(words)
            elif section in ("*edges", "*arcs"):
                self.edge_line(words)
            elif section in ("*edgeslist", "*arcslist"):
                self.list_line(words)
            else:
                self.refuse("a line before *Vertices")
        if not self.vertices and not self.builder.keys:
            raise Refusal(f"{self.what}: cannot read as pajek: no *Vertices")
        return self.builder


def read_pajek(data, what):
    return _Pajek(what).read(_text(data, what))


def _weight(builder, number, words, what, line, kind):
    if not words:
        return
    if len(words) > 1 or not _is_number(words[0]):
        raise Refusal(f"{what}:{line}: cannot read as {kind}: {shown(' '.join(words))!r} is not a weight")
    if builder is not None:
        builder.edge_value("weight", number, words[0])


def read_lgl(data, what):
    builder = Builder()
    current = None
    for line_number, line in enumerate(_text(data, what).splitlines(), 1):
        words = line.split()
        if not words:
            continue
        if words[0] == "#":
            if len(words) != 2:
                raise Refusal(f"{what}:{line_number}: cannot read as lgl: \"#\" takes one node name")
            current = builder.node(words[1])
            continue
        if words[0].startswith("#") and len(words[0]) > 1 and len(words) == 1:
            current = builder.node(words[0][1:])
            continue
        if current is None:
            raise Refusal(f"{what}:{line_number}: cannot read as lgl: a neighbour before the first \"# NAME\"")
        number = builder.edge(current, builder.node(words[0]))
        _weight(builder, number, words[1:], what, line_number, "lgl")
    return builder


def read_ncol(data, what):
    builder = Builder()
    index, node, ends = builder.index, builder.node, builder.ends
    weights = DenseColumn()
    for fields in map(str.split, _text(data, what).splitlines()):
        if len(fields) >= 2:
            a, b = fields[0], fields[1]
            i = index.get(a)
            if i is None:
                i = node(a)
            j = index.get(b)
            if j is None:
                j = node(b)
            ends.append(i)
            ends.append(j)
            weights.append(fields[2] if len(fields) == 3 else None if len(fields) == 2 else fields[2:])
        elif fields:
            node(fields[0])
    _check_weights(weights, data, what, "ncol")
    if any(w is not None for w in weights):
        builder.edge_columns["weight"] = weights
    return builder


def _check_weights(weights, data, what, kind):
    """Every weight a number: else refused naming its line (found again
    only then)."""
    try:
        numbers = [w for w in weights if w is not None]
        if numbers:
            import numpy
            numpy.array(numbers, dtype=numpy.float64)
        return
    except (ValueError, TypeError):
        pass
    for line_number, line in enumerate(_text(data, what).splitlines(), 1):
        fields = line.split()
        if len(fields) > 2:
            _weight(None, None, fields[2:], what, line_number, kind)
