"""GraphML and GEXF through expat (Python's xml.parsers.expat), read as a
stream: memory grows with the graph, not with the file's text.

Elements are known by their local names, whatever the namespace prefix
or version (GEXF 1.1 to 1.3, GraphML with or without yEd's extensions).

GraphML: every <key for="node"> (or "all") is a column, named by its
attr.name, with its <default>; yEd's drawing keys (yfiles.type) are not
values and are passed over. Values of the types boolean, int, long,
float and double are read as the GraphML schema says: white space around
them collapsed (XML Schema's whiteSpace="collapse"), then checked (a
boolean in any case); a value that is not of its type is refused, naming
the node. Strings are kept as they are. A node's value for a key declared
for something else (the graph, edges) is passed over with a warning, as
igraph does; one for a key declared nowhere is refused.

Two keys of one name get columns of their own: the second is "NAME (ID)",
and so on until the name is one no other column has.

GEXF: the node attributes (<attributes class="node">) are columns, with
their defaults; the node's label is its label; viz:position is the node's
own position, viz:color its colour (#rrggbb), viz:size its size.

Edges keep theirs the same way: GraphML's keys for="edge" (and "all"),
GEXF's <attributes class="edge">, the edge element's own label, weight,
type and kind, its viz:color as "colour" (#rrggbb) and viz:thickness as
"width". A graph is directed by GraphML's edgedefault="directed" (or an
edge's directed="true"), by GEXF's defaultedgetype="directed" (or an
edge's type="directed").
"""

import math
import re
from xml.parsers import expat

from .graph import Builder
from .source import Refusal
from .text import count, shown

NUMERIC_TYPES = {"int", "long", "integer", "float", "double", "short", "byte", "boolean"}
_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_BLANKS = re.compile(r"[ \t\n\r]+")


def collapse(text):
    """XML Schema's whiteSpace="collapse"."""
    return _BLANKS.sub(" ", text).strip(" ")


def typed(kind, text):
    """The value's text as its type reads it, or None when it is not one."""
    value = collapse(text)
    if kind == "boolean":
        # In any case, as igraph and Java's GraphML library read them.
        return value.lower() if value.lower() in ("true", "false", "1", "0") else None
    if kind in ("int", "long", "integer", "short", "byte"):
        return value if _INTEGER.match(value) else None
    try:
        float(value)
    except ValueError:
        return None
    return value


def unique_column(names, name, key):
    """A column name no other column has, kept in names."""
    column = name
    if column in names:
        column = f"{name} ({key})"
        more = 2
        while column in names:
            column = f"{name} ({key} {more})"
            more += 1
    names.add(column)
    return column


def _local(name):
    return name.rsplit(" ", 1)[-1]


def _uri(name):
    return name.rsplit(" ", 1)[0] if " " in name else ""


class _Reader:
    def __init__(self, what):
        self.what = what
        self.builder = Builder()
        self.stack = []          # local names of the open elements
        self.text = None         # character data being gathered, or None
        self.nodes = []          # indices of the open <node> elements
        self.edge = None         # the number of the open <edge>, or None
        self.edge_seen = set()   # keys given a value on the open edge

    def parse(self, stream):
        parser = expat.ParserCreate(namespace_separator=" ")
        parser.buffer_text = True
        parser.buffer_size = 1 << 20
        parser.StartElementHandler = self.start
        parser.EndElementHandler = self.end
        parser.CharacterDataHandler = self.characters
        self.parser = parser
        try:
            parser.ParseFile(stream)
        except expat.ExpatError as error:
            raise Refusal(f"{self.what}:{error.lineno}: cannot read as {self.kind}: "
                          f"{expat.ErrorString(error.code)}")
        return self.builder

    def characters(self, data):
        if self.text is not None:
            self.text.append(data)

    def begin_node(self, attributes):
        """A node element opens: its id names the node, whose values follow."""
        key = attributes.get("id")
        if key is None:
            self.refuse("a node without an id")
        i = self.builder.node(key)
        self.nodes.append(i)
        self.seen = set()
        return i

    def begin_edge(self, attributes):
        source, target = attributes.get("source"), attributes.get("target")
        if source is None or target is None:
            self.refuse("an edge without a source and a target")
        self.edge = self.builder.edge(self.builder.node(source), self.builder.node(target))
        self.edge_seen = set()
        return self.edge

    def fill_edge_defaults(self, declared):
        """The open edge takes the default of every edge key it gave no value for."""
        for key, (column, _, default) in declared.items():
            if default is not None and key not in self.edge_seen:
                self.builder.edge_value(column, self.edge, default)
        self.edge = None

    def fill_defaults(self, i, declared):
        """Node i takes the declared default of every key it gave no value for."""
        for key, (column, _, default) in declared.items():
            if default is not None and key not in self.seen:
                self.builder.value(column, i, default)

    def set_default(self, declared, what, checked_kind):
        """The text just read is the default of the key being declared,
        checked against its type where checked_kind(type) says so."""
        entry = declared[self.default_for]
        text = "".join(self.text)
        if checked_kind(entry[1]):
            checked = typed(entry[1], text)
            if checked is None:
                self.refuse(f"{what}: default {shown(text)!r} is not of type {entry[1]}")
            text = checked
        entry[2] = text
        self.text = None

    def refuse(self, text):
        raise Refusal(f"{self.what}:{self.parser.CurrentLineNumber}: {text}")


class _GraphML(_Reader):
    kind = "graphml"

    def __init__(self, what):
        super().__init__(what)
        self.keys = {}           # key id -> [column name, type, default]
        self.drawing = set()     # keys of yEd's graphics, not values
        self.names = set()
        self.data_key = None
        self.seen = None         # keys given a value on the open node
        self.default_for = None
        self.edge_keys = {}      # key id -> [column name, type, default], for edges
        self.edge_names = set()
        self.graphs = 0
        self.elsewhere = set()   # keys declared for the graph, edges, ...
        self.passed_over = {}    # such a key -> how many node values gave it

    def parse(self, stream):
        builder = super().parse(stream)
        if self.passed_over:
            keys = ", ".join(shown(k) for k in self.passed_over)
            builder.notes = [f"{self.what}: {count(sum(self.passed_over.values()), 'node value')} of a key "
                             f"not declared for nodes passed over ({keys})"]
        return builder

    def start(self, name, attributes):
        local = _local(name)
        parent = self.stack[-1] if self.stack else None
        self.stack.append(local)
        if local == "node" and parent == "graph":
            self.begin_node(attributes)
        elif local == "edge" and parent == "graph":
            self.begin_edge(attributes)
            if attributes.get("directed") == "true":
                self.builder.directed = True
        elif local == "graph":
            self.graphs += 1
            if self.graphs == 1 and attributes.get("edgedefault") == "directed":
                self.builder.directed = True
        elif local == "data" and parent in ("node", "edge"):
            key = attributes.get("key")
            if key not in self.drawing:
                self.data_key = key
                self.text = []
        elif local == "key" and parent == "graphml":
            if "yfiles.type" in attributes:
                self.drawing.add(attributes.get("id", ""))  # yEd's drawing, XML of its own
            else:
                self.declare(attributes)
        elif local == "default" and parent == "key" and self.default_for is not None:
            self.text = []

    def declare(self, attributes):
        """A <key>: a node column, an edge column, or both (for="all")."""
        kind = attributes.get("for", "all")
        if kind in ("edge", "all"):
            column = unique_column(self.edge_names, attributes.get("attr.name") or attributes.get("id", ""),
                                   attributes.get("id", ""))
            self.builder.edge_columns.setdefault(column, {})
            self.edge_keys[attributes.get("id", "")] = [column, attributes.get("attr.type", "string"), None]
            self.default_for = attributes.get("id", "")
        if kind in ("node", "all"):
            column = unique_column(self.names, attributes.get("attr.name") or attributes.get("id", ""),
                                   attributes.get("id", ""))
            self.builder.columns.setdefault(column, {})  # columns in the order they are declared
            self.keys[attributes.get("id", "")] = [column, attributes.get("attr.type", "string"), None]
            self.default_for = attributes.get("id", "")
        else:
            self.elsewhere.add(attributes.get("id", ""))  # a node's value for it is passed over

    def end(self, name):
        local = self.stack.pop()
        if local == "data" and self.data_key is not None and self.stack and self.stack[-1] == "edge" \
                and self.edge is not None:
            self.edge_data(self.data_key, "".join(self.text))
            self.text, self.data_key = None, None
        elif local == "data" and self.data_key is not None and self.nodes:
            self.value(self.nodes[-1], self.data_key, "".join(self.text))
            self.text, self.data_key = None, None
        elif local == "node" and self.nodes:
            self.fill_defaults(self.nodes.pop(), self.keys)
        elif local == "edge" and self.edge is not None:
            self.fill_edge_defaults(self.edge_keys)
        elif local == "default" and self.text is not None and self.default_for in self.keys | self.edge_keys:
            text = self.text
            for declared in (self.edge_keys, self.keys):
                if self.default_for in declared:
                    self.text = list(text)
                    self.set_default(declared, f"key {shown(self.default_for)}", lambda kind: kind != "string")
        elif local == "key":
            self.default_for = None

    def edge_data(self, key, text):
        entry = self.edge_keys.get(key)
        if entry is None:
            self.refuse(f"edge #{self.edge}: data for the undeclared key {shown(key)}")
        column, kind, _ = entry
        if kind != "string":
            checked = typed(kind, text)
            if checked is None:
                self.refuse(f"edge #{self.edge}: {shown(column)} {shown(text)!r} is not of type {kind}")
            text = checked
        self.edge_seen.add(key)
        self.builder.edge_value(column, self.edge, text)

    def value(self, i, key, text):
        entry = self.keys.get(key)
        if entry is None and key in self.elsewhere:
            self.passed_over[key] = self.passed_over.get(key, 0) + 1
            self.text, self.data_key = None, None
            return
        if entry is None:
            self.refuse(f"node {shown(self.builder.keys[i])}: data for the undeclared key {shown(key)}")
        column, kind, _ = entry
        if kind != "string":
            checked = typed(kind, text)
            if checked is None:
                self.refuse(f"node {shown(self.builder.keys[i])}: {shown(column)} {shown(text)!r} is not of type {kind}")
            text = checked
        self.seen.add(key)
        self.builder.value(column, i, text)


class _GEXF(_Reader):
    kind = "gexf"

    def __init__(self, what):
        super().__init__(what)
        self.attributes = {}     # attribute id -> [title, type, default]
        self.names = set()
        self.node_class = False
        self.edge_class = False
        self.edge_attributes = {}  # attribute id -> [title, type, default], for edges
        self.edge_names = set()
        self.default_for = None
        self.seen = None

    def start(self, name, attributes):
        local = _local(name)
        parent = self.stack[-1] if self.stack else None
        self.stack.append(local)
        viz = "viz" in _uri(name)
        if local == "node" and parent == "nodes":
            i = self.begin_node(attributes)
            if "label" in attributes:
                self.builder.value("label", i, attributes["label"])
        elif local == "edge" and parent == "edges":
            self.gexf_edge(attributes)
        elif local == "graph" and attributes.get("defaultedgetype") == "directed":
            self.builder.directed = True
        elif self.edge is not None and local == "attvalue" and parent == "attvalues":
            self.edge_attvalue(attributes)
        elif self.edge is not None and parent == "edge" and (viz or local in ("color", "thickness")):
            self.edge_viz(local, attributes)
        elif local == "attvalue" and self.nodes and parent == "attvalues" and len(self.stack) >= 3 \
                and self.stack[-3] == "node":
            self.node_attvalue(attributes)
        elif parent == "node" and self.nodes and (viz or local in ("position", "color", "size")):
            self.viz(local, attributes)
        elif local == "attributes":
            self.node_class = attributes.get("class", "node") == "node"
            self.edge_class = attributes.get("class") == "edge"
        elif local == "attribute" and parent == "attributes" and self.edge_class:
            self.declare_edge_attribute(attributes)
        elif local == "attribute" and parent == "attributes" and self.node_class:
            self.declare_node_attribute(attributes)
        elif local == "default" and parent == "attribute" and self.default_for is not None:
            self.text = []

    def node_attvalue(self, attributes):
        """A node's attvalue, checked against its attribute's type."""
        key = attributes.get("for", attributes.get("id"))
        entry = self.attributes.get(key)
        if entry is None:
            self.refuse(f"node {shown(self.builder.keys[self.nodes[-1]])}: a value for the undeclared attribute {shown(key)}")
        text = attributes.get("value", "")
        if entry[1] in NUMERIC_TYPES:
            checked = typed(entry[1], text)
            if checked is None:
                self.refuse(f"node {shown(self.builder.keys[self.nodes[-1]])}: {shown(entry[0])} "
                            f"{shown(text)!r} is not of type {entry[1]}")
            text = checked
        self.seen.add(key)
        self.builder.value(entry[0], self.nodes[-1], text)

    def declare_edge_attribute(self, attributes):
        """An edge attribute's column: its title, or "title (id)" when another has that title."""
        key = attributes.get("id", "")
        title = attributes.get("title") or key
        if title in self.edge_names:
            title = f"{title} ({key})"
        self.edge_names.add(title)
        self.builder.edge_columns.setdefault(title, {})
        self.edge_attributes[key] = [title, attributes.get("type", "string"), None]
        self.default_for = key

    def declare_node_attribute(self, attributes):
        """A node attribute's column, under a title no other column has."""
        key = attributes.get("id", "")
        title = unique_column(self.names, attributes.get("title") or key, key)
        self.builder.columns.setdefault(title, {})
        self.attributes[key] = [title, attributes.get("type", "string"), None]
        self.default_for = key

    EDGE_OWN = ("label", "weight", "type", "kind")

    def gexf_edge(self, attributes):
        number = self.begin_edge(attributes)
        for name in self.EDGE_OWN:
            text = attributes.get(name)
            if text is None:
                continue
            if name == "weight":
                checked = typed("double", text)
                if checked is None:
                    self.refuse(f"edge #{number}: weight {shown(text)!r} is not a number")
                text = checked
            if name == "type" and collapse(text) == "directed":
                self.builder.directed = True
            self.builder.edge_value(name, number, text)

    def edge_attvalue(self, attributes):
        key = attributes.get("for", attributes.get("id"))
        entry = self.edge_attributes.get(key)
        if entry is None:
            self.refuse(f"edge #{self.edge}: a value for the undeclared attribute {shown(key)}")
        text = attributes.get("value", "")
        if entry[1] in NUMERIC_TYPES:
            checked = typed(entry[1], text)
            if checked is None:
                self.refuse(f"edge #{self.edge}: {shown(entry[0])} {shown(text)!r} is not of type {entry[1]}")
            text = checked
        self.edge_seen.add(key)
        self.builder.edge_value(entry[0], self.edge, text)

    def edge_viz(self, local, attributes):
        """An edge's viz:color as "colour", its viz:thickness as "width"."""
        if local == "color":
            self.builder.edge_value("colour", self.edge, self.colour_of(attributes, f"edge #{self.edge}"))
        elif local == "thickness":
            text = collapse(attributes.get("value", ""))
            try:
                if not math.isfinite(float(text)):
                    raise ValueError
            except ValueError:
                self.refuse(f"edge #{self.edge}: viz:thickness {shown(text)!r} is not a number")
            self.builder.edge_value("width", self.edge, text)

    def colour_of(self, attributes, key):
        """#rrggbb of a viz:color's hex or r, g, b."""
        hex_value = attributes.get("hex")
        if hex_value:
            text = collapse(hex_value).lstrip("#").lower()
            if not re.fullmatch(r"[0-9a-f]{6}", text):
                self.refuse(f"{key}: viz:color hex={shown(hex_value)!r} is not #rrggbb")
            return "#" + text
        channels = []
        for channel in "rgb":
            text = collapse(attributes.get(channel, "0"))
            if not _INTEGER.match(text) or not 0 <= int(text) <= 255:
                self.refuse(f"{key}: viz:color {channel}={shown(text)!r} is not 0 to 255")
            channels.append(int(text))
        return "#%02x%02x%02x" % tuple(channels)

    def viz(self, local, attributes):
        i = self.nodes[-1]
        key = shown(self.builder.keys[i])
        if local == "position":
            values = []
            for axis in "xyz":
                text = attributes.get(axis)
                if text is None:
                    values.append(None)
                    continue
                try:
                    values.append(float(collapse(text)))
                except ValueError:
                    self.refuse(f"node {key}: viz:position {axis}={shown(text)!r} is not a number")
            if values[0] is not None and values[1] is not None:
                self.builder.own_positions[i] = (values[0], values[1], values[2] or 0.0, values[2] is not None)
        elif local == "color":
            self.builder.colour[i] = self.colour_of(attributes, f"node {key}")
        elif local == "size":
            text = collapse(attributes.get("value", ""))
            try:
                if not math.isfinite(float(text)):
                    raise ValueError
            except ValueError:
                self.refuse(f"node {key}: viz:size {shown(text)!r} is not a number")
            self.builder.size[i] = text

    def end(self, name):
        local = self.stack.pop()
        if local == "node" and self.nodes and (not self.stack or self.stack[-1] == "nodes"):
            self.fill_defaults(self.nodes.pop(), self.attributes)
        elif local == "edge" and self.edge is not None and (not self.stack or self.stack[-1] == "edges"):
            self.fill_edge_defaults(self.edge_attributes)
        elif local == "default" and self.text is not None:
            declared = self.edge_attributes if self.edge_class else self.attributes
            if self.default_for in declared:
                self.set_default(declared, f"attribute {shown(declared[self.default_for][0])}",
                                 lambda kind: kind in NUMERIC_TYPES)
        elif local == "attribute":
            self.default_for = None


def read_graphml(stream, what):
    return _GraphML(what).parse(stream)


def read_gexf(stream, what):
    return _GEXF(what).parse(stream)
