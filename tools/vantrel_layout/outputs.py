"""The layout, its node table and its edge table, written as one set.

All three are made in full under temporary names beside their targets,
then renamed with the ending signals held: the tables first, then the
layout. If a rename fails, the tables already renamed are put back (a
hard link to each old one was taken before), so a run that fails or is
ended by a signal leaves the three old files or the three new ones, and
no temporary file. Only SIGKILL (or a crash) between the renames can part
them; then each table's first line, the SHA-256 of the layout it belongs
to, tells whoever reads it that it does not belong to the layout beside it.

The node table (OUT.names.tsv), UTF-8:

    # layout sha256:HEX NAME          the layout's SHA-256 and its file
                                      name (escaped as in messages)
    index  id  name  label  ATTR...  [colour]  [size]  degree  community
    one row per node, in layout order

index is the node's 0-based place (vantrel's label), id its 1-based id in
the layout, name its key in the graph file, label its label attribute. A
column follows for every node attribute the file carries, in the file's
order; one whose name is that of a fixed column is written attr:NAME.
colour (#rrggbb) and size come from GEXF's viz:color and viz:size. degree
counts the node's distinct neighbours; community is the file's own
"community" attribute where it has one, else the detected community.

The edge table (OUT.edges.tsv), UTF-8:

    # directed layout sha256:HEX NAME   (or "# undirected layout ...")
    source  target  ATTR...  count
    one row per unordered pair (per pair and direction when directed)

source and target are node indices (the node table's index), in the
direction of the row's first edge in the file; then every edge attribute
the file carries, in its order (attr:NAME where a name is a fixed
column's), the row's first edge's value, except the weight column, which
holds the sum over the row's edges; count is how many of the file's edges
the row stands for. Self loops have no row: the layout has none.

In every field (and header) of both tables, tab, newline, carriage
return, backslash and NUL are written \\t \\n \\r \\\\ \\0. A value longer than the
converter reads in a field, 4096 bytes of UTF-8, is cut at the last
character that fits (a line on standard error counts the cuts): the
tables are for showing, and a long description must not keep the graph
from being shown.
"""

import hashlib
import os
import signal
import tempfile

from . import ending
from .source import Refusal
from .text import count, shown, table_field

FIXED = ("index", "id", "name", "label", "colour", "size", "degree", "community")
FIELD_BYTES = 4096  # vantrel's longest field of a node table, in bytes of UTF-8

LAYOUT_PIECE = 1 << 16
EDGE_FIXED = ("source", "target", "count")


def table_path(layout_path, ending=".names.tsv"):
    base = layout_path[:-len(".uugxyz")] if layout_path.endswith(".uugxyz") else layout_path
    return base + ending


def edge_table_path(layout_path):
    return table_path(layout_path, ".edges.tsv")


def layout_text(graph, positions, comments):
    """The layout's bytes: comment lines, the header, a line per node.
    Made LAYOUT_PIECE nodes at a time, so that the text of only one piece
    is ever held as Python strings."""
    offsets, neighbours = graph.adjacency()
    out = bytearray()
    head = ["% " + shown(c) for c in comments]
    head.append(f"{graph.n} {graph.m}")
    out += ("\n".join(head) + "\n").encode("utf-8")
    for start in range(0, graph.n, LAYOUT_PIECE):
        end = min(start + LAYOUT_PIECE, graph.n)
        first = int(offsets[start])
        ids = [str(i) for i in (neighbours[first:int(offsets[end])] + 1).tolist()]
        off = (offsets[start:end + 1] - first).tolist()
        lines = []
        for i, (x, y, z) in enumerate(positions[start:end].tolist()):
            a, b = off[i], off[i + 1]
            if b > a:
                lines.append(f"{x!r} {y!r} {z!r} " + " ".join(ids[a:b]))
            else:
                lines.append(f"{x!r} {y!r} {z!r}")
        out += ("\n".join(lines) + "\n").encode("utf-8")
    return out


def table_columns(graph):
    """[(header, {node: text})] of the attribute columns, after the four
    fixed ones and before degree and community."""
    used = set(FIXED)
    columns = []
    for name, values in graph.columns.items():
        if name in ("label", "community"):
            continue
        header = name
        while header in used:
            header = "attr:" + header
        used.add(header)
        columns.append((header, values))
    if graph.colour:
        columns.append(("colour", graph.colour))
    if graph.size:
        columns.append(("size", graph.size))
    return columns


def cut_to_field(value, cut):
    """The value, or its longest start of at most FIELD_BYTES bytes of
    UTF-8 that ends on a character's boundary; cut[0] counts the cuts."""
    if value is None or len(value) * 4 <= FIELD_BYTES:
        return value
    data = str(value).encode("utf-8", "surrogatepass")
    if len(data) <= FIELD_BYTES:
        return value
    end = FIELD_BYTES
    while end > 0 and data[end] & 0xC0 == 0x80:  # inside a character
        end -= 1
    cut[0] += 1
    return data[:end].decode("utf-8", "surrogatepass")


def _node_rows(graph, columns, nodes, degrees, communities, field):
    """The text of the node table's rows of the range nodes, a line each."""
    labels = graph.columns.get("label", {})
    own = graph.columns.get("community")
    degree = degrees[nodes.start:nodes.stop].tolist()
    community = communities[nodes.start:nodes.stop].tolist() if communities is not None else None
    lines = []
    for place, i in enumerate(nodes):
        row = [str(i), str(i + 1), field(graph.keys[i]), field(labels.get(i))]
        row += [field(values.get(i)) for _, values in columns]
        row.append(str(degree[place]))
        if own is not None:
            row.append(field(own.get(i)))
        else:
            row.append("" if community is None else str(community[place]))
        lines.append("\t".join(row))
    return "".join(map("%s\n".__mod__, lines))


def _node_text(graph, text, first, what):
    """The bytes of text, the node table's lines from node first on (-1:
    its header); a lone surrogate is refused naming its node."""
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError as error:
        row = first + text.count("\n", 0, error.start) if first >= 0 else -1
        node = shown(graph.keys[row]) if 0 <= row < graph.n else "?"
        raise Refusal(f"{what}: node {node} has text that is not Unicode "
                      f"({shown(error.object[error.start:error.end])}, a lone surrogate)")


def table_text(graph, fingerprint, layout_name, degrees, communities, what, notes=None):
    """The node table's bytes; a line for the user goes into notes. Made
    LAYOUT_PIECE nodes at a time, as the layout is."""
    cut = [0]

    def field(value):
        return table_field(cut_to_field(value, cut))
    columns = table_columns(graph)
    header = ["index", "id", "name", "label"] + [h for h, _ in columns] + ["degree", "community"]
    out = bytearray(_node_text(graph, f"# layout sha256:{fingerprint} {shown(layout_name)}\n"
                               + "\t".join(field(h) for h in header) + "\n", -1, what))
    for start in range(0, graph.n, LAYOUT_PIECE):
        nodes = range(start, min(start + LAYOUT_PIECE, graph.n))
        out += _node_text(graph, _node_rows(graph, columns, nodes, degrees, communities, field), start, what)
    if cut[0] and notes is not None:
        notes.append(f"{count(cut[0], 'value')} longer than {FIELD_BYTES} bytes cut to fit the node table")
    return out


def _unicode(text, what, thing):
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError as error:
        raise Refusal(f"{what}: {thing} has text that is not Unicode "
                      f"({shown(error.object[error.start:error.end])}, a lone surrogate)")


def _sum_text(value):
    """A summed weight as people write it: whole numbers without a point."""
    if value.is_integer() and abs(value) < 2**53:
        return str(int(value))
    return repr(value)


def _edge_columns(graph):
    """[(header, attribute name, {edge number: text})] of the edge table's
    attribute columns, in the file's order."""
    used = set(EDGE_FIXED)
    columns = []
    for name, values in graph.edge_columns.items():
        header = name
        while header in used:
            header = "attr:" + header
        used.add(header)
        columns.append((header, name, values))
    return columns


def _edge_rows(graph, columns, rows, summed_column, summed, cut):
    """The text of the edge table's rows in the slice rows, a line each."""
    start = rows.start
    firsts = graph.row_first[rows].tolist() if columns else []
    fields = [list(map(str, graph.row_source[rows].tolist())), list(map(str, graph.row_target[rows].tolist()))]
    counts = graph.row_count[rows]
    for _, name, values in columns:
        texts = ["" if t is None else cut_to_field(t, cut) for t in map(values.get, firsts)]
        joined = "".join(texts)
        if any(c in joined for c in "\t\n\r\\\0"):
            texts = [table_field(t) for t in texts]
        if name == summed_column and summed is not None:
            for r in (counts > 1).nonzero()[0].tolist():
                texts[r] = _sum_text(float(summed[start + r]))
        fields.append(texts)
    fields.append(list(map(str, counts.tolist())))
    return "".join(map("%s\n".__mod__, map("\t".join, zip(*fields))))


def edge_table_text(graph, fingerprint, layout_name, summed, summed_column, what, notes=None):
    """The edge table's bytes. summed: per row the sum of the column
    summed_column (None: no column is summed); a line for the user goes
    into notes. Made LAYOUT_PIECE rows at a time, as the layout is: the
    rows of a large graph as Python strings at once would cost several
    times the graph."""
    cut = [0]
    columns = _edge_columns(graph)
    header = ["source", "target"] + [h for h, _, _ in columns] + ["count"]
    kind = "directed" if graph.directed else "undirected"
    out = bytearray(_unicode(f"# {kind} layout sha256:{fingerprint} {shown(layout_name)}\n"
                             + "\t".join(table_field(h) for h in header) + "\n", what, "an edge"))
    total = len(graph.row_count)
    for start in range(0, total, LAYOUT_PIECE):
        rows = slice(start, min(start + LAYOUT_PIECE, total))
        out += _unicode(_edge_rows(graph, columns, rows, summed_column, summed, cut), what, "an edge")
    if cut[0] and notes is not None:
        notes.append(f"{count(cut[0], 'value')} longer than {FIELD_BYTES} bytes cut to fit the edge table")
    return out


def file_mode(path):
    """The mode the file gets: an old file's own, else 0666 less the umask
    (mkstemp's 0600 would hide the layout from everyone else)."""
    try:
        return os.stat(path).st_mode & 0o7777
    except OSError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask


def _write_temporary(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    try:
        with ending.held():
            fd, part = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
            ending.note_temporary(part)
    except OSError as error:
        raise Refusal(f"{shown(path)}: cannot write in the folder {shown(folder)}: {error.strerror}")
    try:
        with os.fdopen(fd, "wb") as f:
            os.fchmod(f.fileno(), file_mode(path))
            f.write(data)
            f.flush()
            # On the disk before it takes the old file's place, so that a
            # power loss leaves the old file or the whole new one.
            os.fdatasync(f.fileno())
    except OSError as error:
        raise Refusal(f"{shown(path)}: {error.strerror}")
    return part


def write_set(layout, layout_bytes, tables):
    """Writes the tables [(path, bytes)] and then the layout, as one set."""
    layout_part = _write_temporary(layout, layout_bytes)
    parts = [(path, _write_temporary(path, data)) for path, data in tables]
    if os.environ.get("VANTREL_LAYOUT_TEST_STOP") == "before-rename":
        # The tests' deterministic moment between the writing and the
        # renames: the run stops itself until it is sent SIGCONT.
        os.kill(os.getpid(), signal.SIGSTOP)
    with ending.held():
        done = []   # (path, backup or None, existed) of the tables renamed
        try:
            for path, part in parts:
                done.append(_replace_keeping_old(path, part))
            try:
                os.replace(layout_part, layout)
            except OSError as error:
                raise Refusal(f"{shown(layout)}: {error.strerror}")
        except Refusal:
            for path, backup, existed in reversed(done):
                if backup is not None:
                    os.replace(backup, path)
                    ending.forget_temporary(backup)
                elif not existed:
                    os.unlink(path)
            raise
        ending.forget_temporary(layout_part)
        for _, backup, _ in done:
            if backup is not None:
                ending.remove_temporary(backup)
    try:
        folder = os.open(os.path.dirname(os.path.abspath(layout)), os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(folder)  # the renames themselves
        finally:
            os.close(folder)
    except OSError:
        pass


def _replace_keeping_old(path, part):
    """Renames part over path, a hard link to the old file kept to put it
    back: (path, that link or None, whether path existed)."""
    backup = None
    existed = os.path.lexists(path)
    if existed:
        backup = part + ".old"
        try:
            os.link(path, backup)
            ending.note_temporary(backup)
        except OSError:
            backup = None
    try:
        os.replace(part, path)
    except OSError as error:
        if backup is not None:
            ending.remove_temporary(backup)
        raise Refusal(f"{shown(path)}: {error.strerror}")
    ending.forget_temporary(part)
    return path, backup, existed


def fingerprint(data):
    return hashlib.sha256(data).hexdigest()
