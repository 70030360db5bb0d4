"""DOT through Graphviz's own parser, libcgraph, called with ctypes: the
file's bytes go to agmemread and the nodes, their attributes and the
edges come back from the parsed graph, with no text in between. Names are
kept whole (tabs, newlines, quotes and all). Text is decoded as the
graph's "charset" says, as Graphviz does: UTF-8 by default (a string that
is not UTF-8 is read as Latin-1, where Graphviz warns), latin1 and its
other names, big5.

Graphviz's parser stops short on some inputs it cannot hold (a very long
edge chain, deep nesting: "memory exhausted") and still returns the part
it read: any error it reports refuses the file. A file of two graphs is
refused too (Graphviz's library reads only the first). An HTML label
(label=<...>) is shown by its text: tags dropped, <br/> a new line,
entities read.

Without libcgraph, pydot (Debian: python3-pydot) reads the file.
"""

import ctypes
import ctypes.util
import html
import re

from .graph import Builder
from .source import Refusal

AGRAPH, AGNODE, AGEDGE = 0, 1, 2
LATIN1_NAMES = {"latin1", "latin-1", "l1", "iso-8859-1", "iso_8859-1", "iso8859-1", "iso-ir-100"}

_library = None


class _Symbol(ctypes.Structure):
    """Agsym_t: a Dtlink_t (two pointers), then the attribute's name."""
    _fields_ = [("right", ctypes.c_void_p), ("hl", ctypes.c_void_p), ("name", ctypes.c_char_p),
                ("defval", ctypes.c_char_p)]


def cgraph():
    """The loaded libcgraph, or None."""
    global _library
    if _library is None:
        name = ctypes.util.find_library("cgraph") or "libcgraph.so.6"
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            try:
                lib = ctypes.CDLL("libcgraph.so.6")
            except OSError:
                _library = False
                return None
        p = ctypes.c_void_p
        for function, result, arguments in [
                ("agmemread", p, [ctypes.c_char_p]), ("agclose", ctypes.c_int, [p]),
                ("agfstnode", p, [p]), ("agnxtnode", p, [p, p]),
                ("agfstout", p, [p, p]), ("agnxtout", p, [p, p]),
                ("aghead", p, [p]), ("agtail", p, [p]),
                ("agnameof", ctypes.c_char_p, [p]), ("agget", ctypes.c_char_p, [p, ctypes.c_char_p]),
                ("agnxtattr", ctypes.POINTER(_Symbol), [p, ctypes.c_int, ctypes.POINTER(_Symbol)]),
                ("agattr", ctypes.POINTER(_Symbol), [p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p]),
                ("agreseterrors", ctypes.c_int, []), ("agerrors", ctypes.c_int, []),
                ("agseterr", ctypes.c_int, [ctypes.c_int]), ("aghtmlstr", ctypes.c_int, [p]),
                ("agisdirected", ctypes.c_int, [p])]:
            f = getattr(lib, function)
            f.restype, f.argtypes = result, arguments
        lib.agseterrf.restype = ctypes.c_void_p
        # agget again, giving the string's address: aghtmlstr asks for it.
        lib.agget_address = lib["agget"]
        lib.agget_address.restype, lib.agget_address.argtypes = p, [p, ctypes.c_char_p]
        _library = lib
    return _library or None


_ERROR_FUNCTION = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_char_p)
# What can hide a brace: strings, comments, HTML strings' ends.
_HIDING = re.compile(rb'"(?:[^"\\]|\\.)*"|/\*.*?\*/|//[^\n]*|(?m:^#[^\n]*)|[<>{}]', re.DOTALL)
_KEYWORD = re.compile(rb"(?i)\b(?:di)?graph\b")
_TAG = re.compile(r"<[^>]*>")
_BREAK = re.compile(r"<br\b[^>]*>", re.IGNORECASE)


def second_graph(data):
    """The line where a second graph opens after the first has closed,
    or None."""
    if len(_KEYWORD.findall(data)) < 2:
        return None  # every graph begins with one: no second one without a second keyword
    depth = markup = 0
    closed = False
    for found in _HIDING.finditer(data):
        mark = found.group()
        if markup:
            markup += {b"<": 1, b">": -1}.get(mark, 0)
        elif mark == b"<":
            markup = 1
        elif mark == b"{":
            if depth == 0 and closed:
                return data.count(b"\n", 0, found.start()) + 1
            depth += 1
        elif mark == b"}" and depth:
            depth -= 1
            closed = closed or depth == 0
    return None


def html_text(markup):
    """The text an HTML label shows."""
    return html.unescape(_TAG.sub("", _BREAK.sub("\n", markup))).strip()


def _decoder(charset):
    charset = (charset or "utf-8").strip().lower()
    if charset in LATIN1_NAMES:
        return lambda b: b.decode("latin-1")
    if charset in ("big-5", "big5"):
        return lambda b: b.decode("big5", errors="replace")

    def utf8(b):
        try:
            return b.decode("utf-8")
        except UnicodeDecodeError:
            return b.decode("latin-1")
    return utf8


def read(data, what):
    lib = cgraph()
    if lib is None:
        return _read_pydot(data, what)
    messages = []

    def gather(text):
        messages.append(text.decode("utf-8", "replace"))
        return 0
    callback = _ERROR_FUNCTION(gather)
    lib.agseterrf(callback)
    lib.agreseterrors()
    data = data.split(b"\0", 1)[0]
    graph = lib.agmemread(data)
    lib.agseterrf(None)
    failed = lib.agerrors() > 0  # above a warning
    if not graph or failed:
        if graph:
            lib.agclose(graph)
        text = " ".join("".join(messages).split())
        if not text:
            raise Refusal(f"{what}: cannot read as dot: no graph in the file")
        for prefix in ("Error: ", "Warning: "):
            text = text.replace(prefix, "")
        if "memory exhausted" in text:
            text += " (Graphviz's parser runs out on a very long edge chain or deep nesting: write it as shorter statements)"
        raise Refusal(f"{what}: cannot read as dot: {text}")
    try:
        line = second_graph(data)
        if line is not None:
            raise Refusal(f"{what}:{line}: cannot read as dot: a second graph; one graph a file is read")
        return _walk(lib, graph)
    finally:
        lib.agclose(graph)


def _walk(lib, graph):
    builder = Builder()
    decode = _decoder(lib.agget(graph, b"charset") if lib.agattr(graph, AGRAPH, b"charset", None) else None)
    names = []
    symbol = lib.agnxtattr(graph, AGNODE, None)
    while symbol:
        names.append(symbol.contents.name)
        symbol = lib.agnxtattr(graph, AGNODE, symbol)
    index = {}
    agnxtnode, agnameof, agget = lib.agnxtnode, lib.agnameof, lib.agget
    node = lib.agfstnode(graph)
    while node:
        name = decode(agnameof(node))
        i = builder.node(name)
        index[node] = i
        for attribute in names:
            if attribute == b"label":
                address = lib.agget_address(node, attribute)
                value = ctypes.string_at(address) if address else None
                if value and lib.aghtmlstr(address):
                    builder.value("label", i, html_text(decode(value)))
                    continue
            else:
                value = agget(node, attribute)
            if value:
                value = decode(value)
                if attribute == b"label" and value == "\\N":
                    value = name
                builder.value(decode(attribute), i, value)
        node = agnxtnode(graph, node)
    builder.directed = bool(lib.agisdirected(graph))
    edge_names = []
    symbol = lib.agnxtattr(graph, AGEDGE, None)
    while symbol:
        edge_names.append(symbol.contents.name)
        builder.edge_columns.setdefault(decode(symbol.contents.name), {})
        symbol = lib.agnxtattr(graph, AGEDGE, symbol)
    agfstout, agnxtout, aghead, agtail = lib.agfstout, lib.agnxtout, lib.aghead, lib.agtail
    edge_value = builder.edge_value
    ends = builder.ends
    node = lib.agfstnode(graph)
    while node:
        edge = agfstout(graph, node)
        while edge:
            ends.append(index[agtail(edge)])
            ends.append(index[aghead(edge)])
            if edge_names:
                number = len(ends) // 2 - 1
                for attribute in edge_names:
                    value = agget(edge, attribute)
                    if value:
                        edge_value(decode(attribute), number, decode(value))
            edge = agnxtout(graph, edge)
        node = agnxtnode(graph, node)
    return builder


def _read_pydot(data, what):
    try:
        import pydot
    except ImportError:
        raise Refusal("reading DOT needs Graphviz's libcgraph (package libcgraph6) or pydot (python3-pydot)")

    def unquoted(value):
        if isinstance(value, str) and len(value) >= 2 and value[0] == value[-1] == '"':
            return value[1:-1].replace('\\"', '"')
        return value
    text = _decoder(None)(data)
    try:
        graphs = pydot.graph_from_dot_data(text)
    except Exception as error:
        raise Refusal(f"{what}: cannot read as dot: {' '.join(str(error).split())}")
    if not graphs:
        raise Refusal(f"{what}: cannot read as dot: no graph in the file")
    if len(graphs) > 1:
        raise Refusal(f"{what}:{second_graph(data) or 1}: cannot read as dot: a second graph; one graph a file is read")
    builder = Builder()
    builder.directed = graphs[0].get_type() == "digraph"

    def walk(g):
        for n in g.get_nodes():
            name = unquoted(n.get_name())
            if name in ("node", "edge", "graph"):
                continue
            i = builder.node(name)
            for k, v in n.get_attributes().items():
                if k == "label" and isinstance(v, str) and v.startswith("<") and v.endswith(">"):
                    builder.value(k, i, html_text(v[1:-1]))  # pydot keeps an HTML label's outer <>
                else:
                    builder.value(k, i, unquoted(v))
        for e in g.get_edges():
            number = builder.edge(builder.node(unquoted(e.get_source())), builder.node(unquoted(e.get_destination())))
            for k, v in e.get_attributes().items():
                builder.edge_value(k, number, unquoted(v))
        for s in g.get_subgraphs():
            walk(s)
    walk(graphs[0])
    return builder
