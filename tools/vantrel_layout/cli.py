"""The command line and the run: read, lay out, find communities, write
the pair. Every failure is one line on standard error, beginning with
"vantrel-layout: ", and status 1; a wrong command line is one line and
status 2. No traceback reaches the user.
"""

import argparse
import os
import shlex
import sys
import time
import warnings

from . import ending, engines
from .source import UNPACKING_ERRORS, Refusal, describe, format_name, open_input, read_all, unpacking_failed
from .text import count, shown
from .version import VERSION

PROGRAM = "vantrel-layout"

GRAPH_FORMATS = {
    ".graphml": "graphml", ".gexf": "gexf", ".gml": "gml", ".json": "json",
    ".dot": "dot", ".gv": "dot",
    ".edges": "edges", ".edgelist": "edges", ".el": "edges", ".txt": "edges", ".tsv": "edges",
    ".csv": "csv",
}
ENGINES = ["auto", "spring", "native", "sfdp", "igraph"]
SEED_LIMIT = 2**32 - 1


class CommandLine(Exception):
    """A wrong command line: one line, status 2."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise CommandLine(message)


def whole_number(top):
    def read(text):
        try:
            value = int(text, 10)
        except ValueError:
            value = None
        if value is None or not 0 <= value <= top:
            raise argparse.ArgumentTypeError(f"{shown(text)!r} is not a whole number from 0 to {top}")
        return value
    return read


class Progress:
    """The phase of the run on standard error, redrawn on one line, when
    standard error is a terminal and --quiet is not given."""

    def __init__(self, enabled):
        self.enabled = enabled
        self.shown = False

    def phase(self, text):
        if self.enabled:
            sys.stderr.write(f"\r\033[K{PROGRAM}: {text}")
            sys.stderr.flush()
            self.shown = True

    def clear(self):
        if self.shown:
            sys.stderr.write("\r\033[K")
            sys.stderr.flush()
            self.shown = False


def note(args, text):
    if not args.quiet:
        print(f"{PROGRAM}: {text}", file=sys.stderr)


def graph_kind(args):
    if args.format:
        return args.format
    if args.graph == "-":
        raise CommandLine("standard input (-) needs --format")
    extension = os.path.splitext(format_name(args.graph))[1].lower()
    kind = GRAPH_FORMATS.get(extension)
    if kind is None:
        raise Refusal(f"{shown(args.graph)}: unknown graph format {shown(extension) or '(no extension)'}; "
                      "use .graphml .gexf .gml .json .dot .gv .edges .edgelist .el .txt .tsv .csv "
                      "(each also .gz) or --format")
    return kind


def _identity(path):
    try:
        status = os.stat(path)
        return (status.st_dev, status.st_ino)
    except OSError:
        return None


def check_outputs(args, table):
    """Refused before anything is read: an output that is a folder, a
    folder that cannot be written, an output that is the input."""
    for path in (args.layout, table):
        if os.path.isdir(path):
            raise Refusal(f"{shown(path)}: is a folder")
    folder = os.path.dirname(os.path.abspath(args.layout))
    if not os.path.isdir(folder):
        raise Refusal(f"{shown(args.layout)}: no such folder")
    if not os.access(folder, os.W_OK | os.X_OK):
        raise Refusal(f"{shown(args.layout)}: cannot write in its folder")
    if args.graph == "-":
        status = os.fstat(0)
        source = (status.st_dev, status.st_ino)
    else:
        source = _identity(args.graph)
    for path in (args.layout, table):
        same = (source is not None and _identity(path) == source) or (
            args.graph != "-" and os.path.realpath(path) == os.path.realpath(args.graph))
        if same:
            raise Refusal(f"{shown(path)}: is the graph file being read; an output is never an input")


def read_graph(args, kind, limit):
    from .graph import Graph
    what = describe(args.graph)
    stream = open_input(args.graph, limit)
    try:
        builder = _read_builder(stream, kind, what)
    except UNPACKING_ERRORS as error:  # from inside a reader, as it reads
        raise unpacking_failed(error, what)
    finally:
        if stream is not sys.stdin.buffer:
            stream.close()
    return Graph(builder)


def _read_builder(stream, kind, what):
    """The format's reader: the XML formats as a stream, the others from
    their whole text."""
    if kind == "graphml":
        from .xml_graphs import read_graphml
        return read_graphml(stream, what)
    if kind == "gexf":
        from .xml_graphs import read_gexf
        return read_gexf(stream, what)
    data = read_all(stream, what)
    if kind == "gml":
        from .gml import read
        return read(data, what)
    if kind == "json":
        from .node_link import read
        return read(data, what)
    if kind == "dot":
        from .dot import read
        return read(data, what)
    from .edge_list import read
    return read(data, what, commas=(kind == "csv"))


def run(args, progress):
    from .communities import detect
    from .graph import import_numpy
    from .outputs import fingerprint, layout_text, table_path, table_text, write_pair
    from .positions import kept_positions
    kind = graph_kind(args)
    if not args.layout.endswith(".uugxyz"):
        raise Refusal(f"{shown(args.layout)}: the layout's name must end in .uugxyz")
    table = table_path(args.layout)
    check_outputs(args, table)
    numpy = import_numpy()
    what = describe(args.graph)
    started = time.monotonic()
    progress.phase(f"reading {what}")
    graph = read_graph(args, kind, args.unpacked_limit << 20)
    read_time = time.monotonic() - started

    kept, flat = ({}, True) if args.ignore_positions else kept_positions(graph, what)
    free = graph.n - len(kept)
    laying = time.monotonic()
    engine = None
    if free == 0:
        positions = numpy.array([kept[i] for i in range(graph.n)], numpy.float64).reshape(graph.n, 3)
        how = "positions from the graph file"
    else:
        engine = engines.choose(args.engine, graph.n if kept else free)
        progress.phase(f"laying out {count(free, 'node')} ({engine})")
        tty = progress.enabled
        if engine == "native":
            if tty:
                progress.clear()
            positions = engines.native(graph, args.seed, kept, args.threads, tty, args.quiet)
        elif not kept:
            positions = engines.lay_out(graph, engine, args.seed)
        elif engine == "spring":
            positions = engines.spring(graph, args.seed, kept)
        else:
            positions = engines.place_beside(graph, kept, engine, args.seed)
        if kept:
            how = f"{len(kept)} positions from the graph file, {free} laid out ({engine}, seed {args.seed})"
        else:
            how = f"laid out by vantrel-layout ({engine}, seed {args.seed})"
    if not numpy.isfinite(positions).all():
        raise Refusal(f"the {engine} layout gave a position that is not finite")
    layout_time = time.monotonic() - laying

    progress.phase("finding communities")
    if "community" in graph.columns:
        communities, found_how = None, "the file's own"
    else:
        communities, found_how = detect(graph, args.seed)
    progress.phase(f"writing {shown(args.layout)}")
    layout_bytes = layout_text(graph, positions, [
        how, f"from {'standard input' if args.graph == '-' else os.path.basename(args.graph)}; "
             f"names in {os.path.basename(table)}"])
    table_bytes = table_text(graph, fingerprint(layout_bytes), os.path.basename(args.layout),
                             graph.degrees(), communities, what)
    write_pair(args.layout, layout_bytes, table, table_bytes)
    progress.clear()
    if kept and flat:
        note(args, "the graph's positions have no z (a flat layout); --ignore-positions lays it out anew")
    dropped = []
    if graph.repeated:
        dropped.append(count(graph.repeated, "repeated edge"))
    if graph.self_loops:
        dropped.append(count(graph.self_loops, "self loop"))
    if dropped:
        note(args, " and ".join(dropped) + " dropped")
    if communities is None and found_how != "the file's own":
        note(args, f"no communities found: {found_how}")
    note(args, f"{count(graph.n, 'node')}, {count(graph.m, 'edge')}: "
               f"{count(len(kept), 'position')} kept, "
               f"{free} laid out in {layout_time:.1f} s (read in {read_time:.1f} s); names in {shown(table)}")
    note(args, "then: " + converter_command(args.layout, table))


def converter_command(layout, table):
    """The vantrel command that makes a page of the layout with its table,
    each name quoted for a POSIX shell (shown escaped where it holds a
    control character, which no shell line can carry as typed)."""
    page = os.path.splitext(layout)[0] + ".html"

    def word(name):
        return shlex.quote(name) if name.isprintable() else shown(name)
    return " ".join(["vantrel", "-in", word(layout), "-nodes", word(table), "-out", word(page), "-showlabel", "true"])


def parser():
    p = Parser(prog=PROGRAM, description="Turn a graph file into a Vantrel layout (.uugxyz), "
                                         "keeping its own 3D positions.",
               epilog="Then: vantrel -in OUT.uugxyz -nodes OUT.names.tsv -out OUT.html")
    p.add_argument("graph", metavar="GRAPH", help="graph file, read by its extension (also .gz); - reads standard input")
    p.add_argument("layout", metavar="OUT.uugxyz", help="layout to write; the node table OUT.names.tsv is written beside it")
    p.add_argument("--format", choices=sorted(set(GRAPH_FORMATS.values())),
                   help="read GRAPH as this format whatever its extension")
    p.add_argument("--engine", choices=ENGINES, default="auto",
                   help="layout for nodes without positions: networkx's spring layout, vantrel-engine (native), "
                        "Graphviz sfdp, igraph; auto (the default) takes native when it is found, "
                        f"else spring up to {engines.SPRING_LIMIT} nodes, else sfdp")
    p.add_argument("--threads", type=whole_number(4096), default=0, metavar="N",
                   help="threads of the native engine (default 0: all cores)")
    p.add_argument("--seed", type=whole_number(SEED_LIMIT), default=1, metavar="N", help="seed of the layout (default 1)")
    p.add_argument("--ignore-positions", action="store_true", help="lay out every node, ignoring the file's positions")
    p.add_argument("--unpacked-limit", type=whole_number(1 << 40), default=4096, metavar="MIB",
                   help="refuse a gzip input that unpacks to more than this many MiB (default 4096)")
    p.add_argument("--quiet", action="store_true", help="no summary or progress on standard error")
    p.add_argument("--version", action="version", version=f"{PROGRAM} {VERSION}")
    return p


def main(argv=None):
    ending.install()
    # A library's warning (numpy's overflow, igraph's notes) is several
    # lines on standard error; what matters reaches the user as a refusal
    # or in the summary.
    warnings.simplefilter("ignore")
    try:
        sys.stderr.reconfigure(errors="backslashreplace")
        sys.stdout.reconfigure(errors="backslashreplace")
    except AttributeError:
        pass
    try:
        args = parser().parse_args(argv)
    except CommandLine as error:
        print(f"{PROGRAM}: {' '.join(str(error).split())} (--help lists the options)", file=sys.stderr)
        return 2
    progress = Progress(sys.stderr.isatty() and not args.quiet)
    try:
        run(args, progress)
        return 0
    except CommandLine as error:
        failure, status = str(error), 2
    except Refusal as refusal:
        failure, status = str(refusal), 1
    except MemoryError:
        failure, status = "out of memory", 1
    except OSError as error:
        name = error.filename if error.filename is not None else args.layout
        failure, status = f"{shown(name)}: {error.strerror or error}", 1
    except Exception as error:  # a fault of this program: still one line
        failure, status = f"internal error: {type(error).__name__}: {' '.join(str(error).split())}", 1
    ending.remove_everything()
    progress.clear()
    print(f"{PROGRAM}: {failure}", file=sys.stderr)
    return status
