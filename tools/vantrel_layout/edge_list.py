"""Edge lists and edge tables, read as a stream of whole lines.

One edge a line: two node names, then the edge's fields. Three layouts of
a line:
  - blank-split (.edges, .txt, ...): names and fields between blanks
    (ASCII space, tab, ...); from a '#' on, a line is a comment, and so is
    a line that begins with '%' (KONECT, Matrix Market);
  - tab-split (.tsv): fields between tabs only, so that a name may hold
    blanks (networkx's write_edgelist with delimiter="\\t"); a line whose
    first field begins with '#' is a comment;
  - CSV (.csv): commas, fields quoted as spreadsheets write them (a quoted
    name may hold a newline).
A line with one name is a node without edges.

The first line is a header, not an edge, when its first two fields are
the names of such columns (Source/Target as Gephi writes them, from/to,
source/target, node1/node2, u/v, src/dst, head/tail, in any case), or when
they are words while the next line's are numbers. A header that begins
with an empty field before such a pair is pandas' unnamed index column:
every line's first field is then its row number, not a node.

The fields after the two names are kept as edge attributes, by the
edge's number in the file. With a header of more than two columns they
are its columns; else a line may carry one number (the edge's "weight"),
or networkx's dictionary of attributes ({'weight': 2.5, 'colour': 'red'},
read as a Python literal, never run). Anything else is refused naming
the file and the line: a field is never taken for a node.

A Pajek network (*Vertices) is not an edge list and is refused.
"""

import ast
import csv
import io
import re

from .graph import Builder
from .source import UNPACKING_ERRORS, Refusal, unpacking_failed
from .text import shown, value_text

HEADER_PAIRS = {("source", "target"), ("from", "to"), ("node1", "node2"), ("u", "v"), ("src", "dst"),
                ("tail", "head"), ("head", "tail"), ("id1", "id2"), ("node_1", "node_2"), ("source_id", "target_id")}
PAJEK_SECTIONS = ("*vertices", "*network", "*arcs", "*edges", "*arcslist", "*edgeslist", "*matrix")
_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?\Z")
_BLANKS = " \t\n\r\v\f"  # what separates the fields of a blank-split list: ASCII's blanks only
_BLANK_WORDS = re.compile(f"[^{_BLANKS}]+")
_ASCII_SEPARATORS = re.compile("[\x1c-\x1f]")  # blanks to str.split(), not to this list
_TWO_NAMES = re.compile(f"[{_BLANKS}]*[^{_BLANKS}]+[{_BLANKS}]+[^{_BLANKS}]+[{_BLANKS}]+")
_OTHER_SEPARATORS = {"blank": re.compile("[,;]"), "tab": re.compile("[ ,;]"), "csv": re.compile("[\t;]")}
_SEPARATOR_NAMES = {"blank": "a comma or a semicolon", "tab": "a blank, a comma or a semicolon",
                    "csv": "a tab or a semicolon"}
_HINTS = {"blank": "a table with commas is read as .csv or with --format csv",
          "tab": "a .tsv line is names between tabs; --format edges splits at blanks",
          "csv": "a .csv line is names between commas; --format tsv or edges reads other lists"}
CHUNK = 1 << 20
LINE_LIMIT = 64 << 20      # a longer line is not an edge list's
DICTIONARY_LIMIT = 1 << 16  # the text of one line's {...}, before it is parsed


def _is_number(word):
    return _NUMBER.match(word.strip()) is not None


def _is_header(first, second):
    if len(first) < 2:
        return False
    if (first[0].strip().lower(), first[1].strip().lower()) in HEADER_PAIRS:
        return True
    return (second is not None and len(second) >= 2 and not _is_number(first[0]) and not _is_number(first[1])
            and _is_number(second[0]) and _is_number(second[1]))


def _has_index_column(first):
    return len(first) >= 3 and not first[0].strip() and (first[1].strip().lower(), first[2].strip().lower()) in HEADER_PAIRS



class _Lines:
    """The reader of one file: the header, then the edges."""

    def __init__(self, what, layout):
        self.what = what
        self.layout = layout       # "blank", "tab" or "csv"
        self.builder = Builder()
        self.started = False       # the header is decided
        self.columns = None        # the header's names of the fields after the two names, or None
        self.index_column = False

    def refuse(self, line, text):
        raise Refusal(f"{self.what}:{line}: cannot read as an edge list: {text}")

    def start(self, rows):
        """Decides the header from the first two rows with a name:
        [(line, fields, raw line)]; returns the rows that are not it."""
        self.started = True
        named = [row for row in rows if row[1]]
        if not named:
            return rows
        first = named[0][1]
        if first[0].strip().lower() in PAJEK_SECTIONS:
            self.refuse(named[0][0], f"{shown(first[0])!r} begins a Pajek network, not an edge list")
        second = named[1][1] if len(named) > 1 else None
        if _has_index_column(first):
            self.index_column = True
            first = first[1:]
        elif not _is_header(first, second):
            return rows
        names = [name.strip() for name in first[2:]]
        while names and not names[-1]:
            names.pop()
        if names:
            used = set()
            self.columns = []
            for place, name in enumerate(names):
                name = name or f"column {place + 3}"
                header = name
                while header in used:
                    header = f"{header} ({place + 3})"
                used.add(header)
                self.columns.append(header)
        return [row for row in rows if row is not named[0]]

    def add(self, line, fields, raw):
        """One line's fields through every rule; raw is the line's text
        (a CSV row's fields as read), for networkx's dictionary."""
        if self.index_column and fields:
            fields = fields[1:]
        while fields and not fields[-1] and self.layout != "blank":
            fields = fields[:-1]
        if not fields:
            return
        builder = self.builder
        if not all(fields[:2]):
            self.refuse(line, "an empty node name")
        if len(fields) == 1:
            # One name alone is a node without edges; one that holds
            # another list's separator is an edge read with the wrong one.
            other = _OTHER_SEPARATORS[self.layout]
            if other.search(fields[0]):
                self.refuse(line, f"one name, {shown(fields[0][:40])!r}, that holds {_SEPARATOR_NAMES[self.layout]}"
                                  f" ({_HINTS[self.layout]})")
            builder.node(fields[0])
            return
        rest = fields[2:]
        if rest and self.columns is not None:
            if len(rest) > len(self.columns):
                self.refuse(line, f"{2 + len(rest)} fields, the header names {2 + len(self.columns)}")
            edge = builder.edge(builder.node(fields[0]), builder.node(fields[1]))
            for name, value in zip(self.columns, rest):
                if value:
                    builder.edge_value(name, edge, value)
            return
        values = None
        if len(rest) == 1 and _is_number(rest[0]):
            values = [("weight", rest[0].strip())]
        elif rest and rest[0].lstrip().startswith("{"):
            values = self.dictionary(line, rest, raw)
        elif rest:
            text = " ".join(rest)
            text = text if len(text) <= 40 else text[:40] + "..."
            self.refuse(line, f"after the two names, {shown(text)!r} is not a weight, a {{...}} of attributes "
                              "or a column of a header")
        edge = builder.edge(builder.node(fields[0]), builder.node(fields[1]))
        for name, value in values or ():
            builder.edge_value(name, edge, value)

    def dictionary(self, line, rest, raw):
        """networkx's {'key': value, ...}: [(key, text)] in its order."""
        if raw is not None and self.layout == "blank":
            found = _TWO_NAMES.match(raw)
            text = raw[found.end():].strip() if found else ""
        elif raw is not None and self.layout == "csv":
            # Split at its own commas (networkx writes it unquoted): the
            # row's fields as read, blanks and all, joined again.
            text = ",".join(raw[2 + self.index_column:]).strip().rstrip(", \t")
        else:
            text = "\t".join(rest).strip()
        if len(text) > DICTIONARY_LIMIT:
            self.refuse(line, f"a {{...}} of attributes longer than {DICTIONARY_LIMIT} characters")
        try:
            value = ast.literal_eval(text)
        except (ValueError, SyntaxError, TypeError, MemoryError, RecursionError, OverflowError):
            self.refuse(line, "the {...} of attributes is not a Python dictionary of plain values")
        if not isinstance(value, dict) or not all(isinstance(key, str) for key in value):
            self.refuse(line, "the {...} of attributes is not a dictionary with text keys")
        try:
            return [(key, value_text(item)) for key, item in value.items()]
        except ValueError as error:  # an integer too long to be written as text
            self.refuse(line, f"a value in the {{...}} of attributes: {' '.join(str(error).split())}")


def _chunks(stream, what):
    """(number of the first line, text of whole lines), from the stream
    as it is read (the first less its byte order mark)."""
    rest = b""
    line = 1
    first = True
    while True:
        try:
            block = stream.read(CHUNK)
        except UNPACKING_ERRORS as error:
            raise unpacking_failed(error, what)
        except OSError as error:
            raise Refusal(f"{what}: {error.strerror or error}")
        if block:
            data = rest + block if rest else block
            cut = data.rfind(b"\n") + 1
            if cut == 0:
                if len(data) > LINE_LIMIT:
                    raise Refusal(f"{what}:{line}: cannot read as an edge list: a line longer than "
                                  f"{LINE_LIMIT >> 20} MiB")
                rest = data
                continue
            data, rest = data[:cut], data[cut:]
        else:
            data, rest = rest, b""
            if not data:
                return
        if first:
            first = False
            if data.startswith(b"\xef\xbb\xbf"):
                data = data[3:]
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError as error:
            bad = line + data.count(b"\n", 0, error.start)
            raise Refusal(f"{what}:{bad}: not UTF-8 text")
        yield line, text
        line += data.count(b"\n")


def _split_tabs(line):
    if line.endswith("\r"):
        line = line[:-1]
    fields = line.split("\t")
    if fields[0].startswith("#") or fields == [""]:
        return []
    if len(fields) == 2 and not (fields[0] and fields[1]):
        fields.append("")  # an empty name: not for the two-name path
    return fields


def _split_rows(text, lines, layout):
    """The fields of each of a chunk's lines, made as they are asked for
    (a chunk's rows at once would cost more than the graph)."""
    if layout == "tab":
        return map(_split_tabs, lines)
    # str.split() splits at Unicode's blanks too (U+2028, no-break space,
    # \x1c-\x1f): only a chunk without them takes it.
    plain = text.isascii() and not _ASCII_SEPARATORS.search(text)
    split = str.split if plain else _BLANK_WORDS.findall
    if "%" in text:  # KONECT's and Matrix Market's comment lines
        lines = ["" if line.startswith("%") else line for line in lines]
    if "#" in text:
        return (split(line.partition("#")[0]) for line in lines)
    return map(split, lines)


def _read_split(stream, what, layout):
    reader = _Lines(what, layout)
    builder = reader.builder
    append = builder.ends.append
    node = builder.node
    index = builder.index
    pending = []
    for start, text in _chunks(stream, what):
        lines = text.split("\n")
        if lines and not lines[-1]:
            lines.pop()
        k = 0
        if not reader.started:
            # The first two rows with a name decide the header.
            while k < len(lines) and len(pending) < 2:
                fields = next(_split_rows(lines[k], lines[k:k + 1], layout))
                if fields:
                    pending.append((start + k, fields, lines[k]))
                k += 1
            if len(pending) < 2:
                continue
            for line, fields, raw in reader.start(pending):
                reader.add(line, fields, raw)
            pending = []
        rows = _split_rows(text, lines[k:] if k else lines, layout)
        if reader.index_column:
            for k, fields in enumerate(rows, start + k):
                if fields:
                    reader.add(k, fields, lines[k - start])
            continue
        for k, fields in enumerate(rows, start + k):
            if len(fields) == 2:
                # The plain two-name line, the common large input: no call
                # into the rules, a call only for a new name.
                a, b = fields
                i = index.get(a)
                if i is None:
                    i = node(a)
                j = index.get(b)
                if j is None:
                    j = node(b)
                append(i)
                append(j)
            elif fields:
                reader.add(k, fields, lines[k - start])
    if not reader.started:
        for line, fields, raw in reader.start(pending):
            reader.add(line, fields, raw)
    return builder


def _read_csv(stream, what):
    reader = _Lines(what, "csv")
    if hasattr(stream, "peek") and stream.peek(3)[:3] == b"\xef\xbb\xbf":
        stream.read(3)
    text = io.TextIOWrapper(stream, encoding="utf-8", newline="")
    rows = csv.reader(text)
    pending = []

    def cleaned(row):
        fields = [f.strip(" \t") for f in row]
        return [] if fields and fields[0].startswith("#") else fields
    try:
        for row in rows:
            line = rows.line_num
            fields = cleaned(row)
            if not reader.started:
                if any(fields):
                    pending.append((line, fields, row))
                if len(pending) == 2:
                    for line, fields, raw in reader.start(pending):
                        reader.add(line, fields, raw)
                continue
            reader.add(line, fields, row)
        if not reader.started:
            for line, fields, raw in reader.start(pending):
                reader.add(line, fields, raw)
    except csv.Error as error:
        raise Refusal(f"{what}:{rows.line_num}: cannot read as csv: {error}")
    except UnicodeDecodeError:
        raise Refusal(f"{what}:{rows.line_num + 1}: not UTF-8 text")
    finally:
        text.detach()
    return reader.builder


class _Prefixed:
    """A stream whose first bytes were read already."""

    def __init__(self, head, stream):
        self.head, self.stream = head, stream

    def read(self, size):
        if self.head:
            head, self.head = self.head, b""
            return head
        return self.stream.read(size)


def read(stream, what, kind):
    """The builder of an edge list (kind "edges", "tsv") or table ("csv")."""
    if kind == "csv":
        return _read_csv(stream, what)
    if kind == "edges":
        # A list of two whole numbers a line, the common large input, is
        # read at once by numpy (plain_pairs.py); the first piece tells
        # whether the file may be one.
        head = _read_piece(stream, what)
        if head and not head.translate(None, b"0123456789 \t\r\n"):
            from .plain_pairs import read as read_plain
            data = head + _read_piece(stream, what, None)
            plain = read_plain(data)
            if plain is not None:
                return plain
            return _read_split(io.BytesIO(data), what, "blank")
        stream = _Prefixed(head, stream)
    return _read_split(stream, what, "tab" if kind == "tsv" else "blank")


def _read_piece(stream, what, size=CHUNK):
    try:
        return stream.read(size) if size is not None else stream.read()
    except UNPACKING_ERRORS as error:
        raise unpacking_failed(error, what)
    except OSError as error:
        raise Refusal(f"{what}: {error.strerror or error}")
