"""Edge lists and edge tables.

One edge a line, its two node names first: split at blanks (.edges, .txt,
...), or a CSV table (.csv: commas, fields quoted as spreadsheets write
them). From a '#' on, a line is a comment in a blank-split list; a line
with one name is a node without edges. Any further fields (a weight, a
type) are passed over.

The first line is a header, not an edge, when its first two fields are
the names of such columns (Source/Target as Gephi writes them, from/to,
source/target, node1/node2, u/v, src/dst, head/tail, in any case), or when
they are words while the next line's are numbers.
"""

import csv

from .graph import Builder
from .source import Refusal

HEADER_PAIRS = {("source", "target"), ("from", "to"), ("node1", "node2"), ("u", "v"), ("src", "dst"),
                ("tail", "head"), ("head", "tail"), ("id1", "id2"), ("node_1", "node_2"), ("source_id", "target_id")}


def _is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


def _is_header(first, second):
    if len(first) < 2:
        return False
    if (first[0].strip().lower(), first[1].strip().lower()) in HEADER_PAIRS:
        return True
    return (second is not None and len(second) >= 2 and not _is_number(first[0]) and not _is_number(first[1])
            and _is_number(second[0]) and _is_number(second[1]))


def _lines(data, what):
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        line = data[:error.start].count(b"\n") + 1
        raise Refusal(f"{what}:{line}: not UTF-8 text")
    return text.splitlines()


def read(data, what, commas):
    if not commas:
        from .plain_pairs import read as read_plain
        plain = read_plain(data)
        if plain is not None:
            return plain
    builder = Builder()
    lines = _lines(data, what)
    if commas:
        rows = csv.reader(lines)
    else:
        rows = ((line.partition("#")[0]).split() for line in lines) if b"#" in data else \
            (line.split() for line in lines)
    rows = iter(rows)
    node = builder.node
    ends = builder.ends
    index = builder.index
    try:
        first = next(rows, None)
        while first is not None and not [f for f in first if f.strip()]:
            first = next(rows, None)
        if first is None:
            return builder
        second = next(rows, None)
        pending = [] if _is_header(first, second) else [first]
        if second is not None:
            pending.append(second)
        for row in pending:
            _add(builder, row, commas)
        if commas:
            for row in rows:
                _add(builder, row, commas)
        else:
            # The blank-split list, the common large input, without a call per line.
            for fields in rows:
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
                elif fields:
                    node(fields[0])
    except csv.Error as error:
        raise Refusal(f"{what}: cannot read as csv: {error}")
    return builder


def _add(builder, fields, commas):
    if commas:
        fields = [f.strip() for f in fields]
        if fields and fields[0].startswith("#"):
            return
        fields = [f for f in fields[:2]]
        while fields and not fields[-1]:
            fields.pop()
    if len(fields) >= 2:
        builder.edge(builder.node(fields[0]), builder.node(fields[1]))
    elif len(fields) == 1 and fields[0]:
        builder.node(fields[0])
