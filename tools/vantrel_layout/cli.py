"""The command line and the run: read, lay out, find communities, write
the pair, and for an output that is not a layout, run the converter on
it. Every failure is one line on standard error, beginning with
"vantrel-layout: ", and status 1; a wrong command line is one line and
status 2. No traceback reaches the user.
"""

import argparse
import os
import sys
import time
import warnings

from . import converter, ending, engines, heap
from .source import (UNPACKING_ERRORS, Refusal, default_unpacked_limit, describe, format_name, open_input, read_all,
                     unpacking_failed)
from .text import count, shown
from .version import VERSION

PROGRAM = "vantrel-layout"

GRAPH_FORMATS = {
    ".graphml": "graphml", ".gexf": "gexf", ".gml": "gml", ".json": "json",
    ".dot": "dot", ".gv": "dot",
    ".edges": "edges", ".edgelist": "edges", ".el": "edges", ".txt": "edges", ".tsv": "tsv",
    ".csv": "csv", ".net": "pajek", ".pajek": "pajek", ".lgl": "lgl", ".ncol": "ncol",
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
                      "use .graphml .gexf .gml .json .dot .gv .edges .edgelist .el .txt .tsv .csv .net .lgl .ncol "
                      "(each also .gz) or --format")
    return kind


def _identity(path):
    try:
        status = os.stat(path)
        return (status.st_dev, status.st_ino)
    except OSError:
        return None


def check_outputs(args, layout, table, output):
    """Refused before anything is read: an output that is a folder, a
    folder that cannot be written, an output that is the input."""
    from .outputs import edge_table_path
    edge_table = edge_table_path(layout) if layout is not None else None
    paths = [p for p in (layout, table, edge_table, output) if p is not None]
    for path in paths:
        if os.path.isdir(path):
            raise Refusal(f"{shown(path)}: is a folder")
    for path in (output, layout):
        if path is None:
            continue
        folder = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(folder):
            raise Refusal(f"{shown(path)}: no such folder")
        if not os.access(folder, os.W_OK | os.X_OK):
            raise Refusal(f"{shown(path)}: cannot write in the folder {shown(folder)}")
    if output is not None and layout is not None and os.path.realpath(output) in (
            os.path.realpath(layout), os.path.realpath(table)):
        raise Refusal(f"{shown(output)}: is the layout or its table; --layout names another file")
    if args.graph is None:  # a graph made in memory
        return
    if args.graph == "-":
        status = os.fstat(0)
        source = (status.st_dev, status.st_ino)
    else:
        source = _identity(args.graph)
    for path in paths:
        same = (source is not None and _identity(path) == source) or (
            args.graph != "-" and os.path.realpath(path) == os.path.realpath(args.graph))
        if same:
            raise Refusal(f"{shown(path)}: is the graph file being read; an output is never an input")


def plan_outputs(args):
    """(layout, table, converted output or None): the layout itself, or
    the converter's output with its layout beside it (OUT.uugxyz and
    OUT.names.tsv), where --layout says, or in a temporary folder removed
    at the end (--no-layout)."""
    from .outputs import table_path
    output = args.output
    if output == "-":
        raise CommandLine("the output cannot be standard output (-); name a file")
    kind = converter.output_format(output)
    if kind is None:
        if not output.endswith(".uugxyz"):
            raise Refusal(f"{shown(output)}: the output's name must end in .uugxyz, "
                          ".html, .glb, .gltf, .stl or .wrl")
        if args.layout is not None or args.no_layout:
            raise CommandLine("--layout and --no-layout go with an output of .html, .glb, .gltf, .stl or .wrl")
        return output, table_path(output), None
    if args.layout is not None and args.no_layout:
        raise CommandLine("--layout and --no-layout exclude each other")
    if args.layout is not None:
        if not args.layout.endswith(".uugxyz"):
            raise Refusal(f"{shown(args.layout)}: the layout's name must end in .uugxyz")
        layout = args.layout
    elif args.no_layout:
        return None, None, output
    else:
        layout = output[:len(output) - len(kind)] + ".uugxyz"
    return layout, table_path(layout), output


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
    graph = Graph(builder)
    graph.notes = getattr(builder, "notes", [])  # a reader's warnings, said once the pair is written
    return graph


def _read_builder(stream, kind, what):
    """The format's reader: the XML formats as a stream, the others from
    their whole text."""
    if kind == "graphml":
        from .xml_graphs import read_graphml
        return read_graphml(stream, what)
    if kind == "gexf":
        from .xml_graphs import read_gexf
        return read_gexf(stream, what)
    if kind in ("edges", "tsv", "csv"):
        from .edge_list import read
        return read(stream, what, kind)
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
    if kind in ("pajek", "lgl", "ncol"):
        from . import pajek
        return getattr(pajek, "read_" + kind)(data, what)
    raise Refusal(f"{what}: no reader for {kind}")


def place(args, graph, what, progress, native_communities=False):
    """The positions of every node: the graph's own where --ignore-positions
    is not given, the rest laid out by the engine chosen; with
    native_communities, the native engine finds the communities in the same
    run. Returns (positions, kept, flat, how, engine, seconds, the engine's
    communities or None)."""
    from .graph import import_numpy
    from .positions import kept_positions
    numpy = import_numpy()
    kept, flat = ({}, True) if args.ignore_positions else kept_positions(graph, what)
    free = graph.n - len(kept)
    laying = time.monotonic()
    engine = None
    found_by_engine = None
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
            if native_communities:
                positions, found_by_engine = engines.native(graph, args.seed, kept, args.threads, tty, args.quiet,
                                                            communities=True)
            else:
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
    return positions, kept, flat, how, engine, time.monotonic() - laying, found_by_engine


def _prepare_outputs(args):
    """(layout, table, output, converter program): the outputs' names,
    checked before anything is read; without a layout to keep, one in the
    run's temporary folder."""
    from .outputs import table_path
    layout, table, output = plan_outputs(args)
    check_outputs(args, layout, table, output)
    program = converter.find_converter()
    if output is not None and program is None:
        raise Refusal(f"{shown(output)}: the converter {converter.NOT_FOUND}")
    if layout is None:
        folder = engines._temporary_folder()
        layout = os.path.join(folder, "graph.uugxyz")
        table = table_path(layout)
    return layout, table, output, program


def _input_graph(args, progress, given, kind):
    """(graph, what it is, its source's name, the time it took to read)."""
    started = time.monotonic()
    if given is None:
        what = describe(args.graph)
        source = "standard input" if args.graph == "-" else os.path.basename(args.graph)
        progress.phase(f"reading {what}")
        graph = read_graph(args, kind, (args.unpacked_limit if args.unpacked_limit is not None
                                        else default_unpacked_limit()) << 20)
    else:
        graph, what = given
        source = what
    return graph, what, source, time.monotonic() - started


def _communities(args, graph, own_communities, native_communities, found_by_engine):
    """(each node's community or None, whose they are): the graph's own, the
    engine's (found with the layout, or now), or the Python search's."""
    from .communities import detect, from_engine
    if own_communities:
        return None, "the file's own"
    if native_communities:
        if found_by_engine is None:
            found_by_engine = engines.native_communities(graph, args.seed, args.threads)
        return from_engine(found_by_engine, graph.n), "vantrel-engine's"
    return detect(graph, args.seed)


def _write_layout_set(graph, positions, communities, weighting, names):
    """Writes the layout, its node table and its edge table; returns the
    notes the tables made. weighting: (per row its sum or None, the column
    summed); names: (layout, table, how it was laid out, source, what)."""
    from .outputs import edge_table_path, edge_table_text, fingerprint, layout_text, table_text, write_set
    layout, table, how, source, what = names
    summed, summed_column = weighting
    layout_bytes = layout_text(graph, positions, [
        how, f"from {source}; names in {os.path.basename(table)}"])
    notes = []
    table_bytes = table_text(graph, fingerprint(layout_bytes), os.path.basename(layout),
                             graph.degrees(), communities, what, notes)
    edges = edge_table_path(layout)
    edge_bytes = edge_table_text(graph, fingerprint(layout_bytes), os.path.basename(layout),
                                 summed, summed_column, what, notes)
    write_set(layout, layout_bytes, [(table, table_bytes), (edges, edge_bytes)])
    return notes


def _graph_notes(args, graph, kept, flat):
    """The notes on what the graph file held: a flat layout, arcs, what was dropped."""
    if kept and flat:
        note(args, "the graph's positions have no z (a flat layout); --ignore-positions lays it out anew")
    if graph.directed:
        note(args, f"directed: {count(graph.arcs, 'arc')}, {count(graph.reciprocal, 'pair')} reciprocal, "
                   f"{graph.repeated_arcs} repeated")
    dropped = []
    if graph.repeated and not graph.directed:
        dropped.append(count(graph.repeated, "repeated edge"))
    if graph.self_loops:
        dropped.append(count(graph.self_loops, "self loop"))
    if dropped:
        note(args, " and ".join(dropped) + " dropped")


def _summary_notes(args, summary, program, files):
    """The run's last lines: what was written, and the command that makes
    the page again. files: (layout, table, output or None)."""
    layout, table, output = files
    if output is None:
        note(args, f"{summary}; names in {shown(table)}")
        page = os.path.splitext(layout)[0] + ".html"
        note(args, "then: " + converter.command_line(program, layout, table, page))
    elif args.no_layout:
        note(args, f"{summary}; wrote {shown(output)} (its layout not kept: --no-layout)")
    else:
        note(args, f"{summary}; wrote {shown(output)}, its layout {shown(layout)} and names {shown(table)}")
        note(args, "again from the layout: " + converter.command_line(program, layout, table, output))


def run(args, progress, given=None):
    """The whole run. given: (Graph, its description) of a graph made in
    memory (the vantrel module), read instead of args.graph."""
    from .communities import wants_native
    kind = graph_kind(args) if given is None else None
    layout, table, output, program = _prepare_outputs(args)
    graph, what, source, read_time = _input_graph(args, progress, given, kind)
    summed, summed_column, weighting = weights(args, graph, what)
    own_communities = "community" in graph.columns
    native_communities = not own_communities and wants_native(graph, engines.find_native() is not None)
    positions, kept, flat, how, engine, layout_time, found_by_engine = place(args, graph, what, progress,
                                                                            native_communities)
    progress.phase("finding communities")
    communities, found_how = _communities(args, graph, own_communities, native_communities, found_by_engine)
    progress.phase(f"writing {shown(layout)}")
    notes = _write_layout_set(graph, positions, communities, (summed, summed_column),
                              (layout, table, how, source, what))
    progress.clear()
    for text in getattr(graph, "notes", []) + notes:
        note(args, text)
    if output is not None:
        progress.phase(f"writing {shown(output)}")
        if progress.enabled:
            progress.clear()
        converter.convert(program, layout, table, output, progress.enabled, args.quiet)
        if args.no_layout:
            engines._remove_folder(os.path.dirname(layout))
    _graph_notes(args, graph, kept, flat)
    if weighting and engine is not None:
        note(args, weighting if engine is None or engine not in ("sfdp",)
             else f"{weighting}; sfdp takes no weights: they are ignored in its layout")
    if communities is None and found_how != "the file's own":
        note(args, f"no communities found: {found_how}")
    summary = (f"{count(graph.n, 'node')}, {count(graph.m, 'edge')}: "
               f"{count(len(kept), 'position')} kept, "
               f"{graph.n - len(kept)} laid out in {layout_time:.1f} s (read in {read_time:.1f} s)")
    _summary_notes(args, summary, program, (layout, table, output))


def weights(args, graph, what):
    """The weight column: (per row its sum or None, the column summed,
    a line for the summary or None). The pairs of the layout take their
    weights here (graph.use_weights)."""
    chosen = args.weight
    if chosen is None:
        chosen = next((name for name in ("weight", "value") if name in graph.edge_columns), None)
    elif chosen == "none":
        chosen = None
    elif chosen not in graph.edge_columns:
        names = ", ".join(shown(name) for name in graph.edge_columns) or "none"
        raise Refusal(f"--weight {shown(chosen)}: the graph's edges have no such attribute (they have: {names})")
    table_column = chosen or ("weight" if "weight" in graph.edge_columns else None)
    if table_column is None:
        return None, None, None
    summed, edge, text = graph.row_weights(table_column)
    if summed is None:
        if chosen is None:
            return None, None, None
        raise Refusal(f"{what}: edge {edge}: {shown(chosen)} {shown(text)!r} is not a number "
                      "(--weight none lays the graph out without weights)")
    if chosen is None:
        return summed, table_column, None
    used = graph.use_weights(summed)
    if used == "not positive":
        return summed, table_column, f"{shown(chosen)}: weights that are not all positive; the layout ignores them"
    if used == "equal":
        return summed, table_column, None
    return summed, table_column, f"the layout pulls by {shown(chosen)}"


def parser():
    p = Parser(prog=PROGRAM, description="Turn a graph file into a web page, a glTF, STL or VRML world, "
                                         "or a Vantrel layout (.uugxyz), keeping its own 3D positions.",
               epilog="Example: vantrel-layout graph.gexf graph.html")
    p.add_argument("graph", metavar="GRAPH", help="graph file, read by its extension (also .gz); - reads standard input")
    p.add_argument("output", metavar="OUT",
                   help="OUT.uugxyz: the layout, with its node table OUT.names.tsv beside it; "
                        "OUT.html, .glb, .gltf, .stl or .wrl: that file, made by vantrel from the layout "
                        "kept beside it as OUT.uugxyz and OUT.names.tsv")
    p.add_argument("--format", choices=sorted(set(GRAPH_FORMATS.values())),
                   help="read GRAPH as this format whatever its extension")
    p.add_argument("--engine", choices=ENGINES, default="auto",
                   help="layout for nodes without positions: networkx's spring layout, vantrel-engine (native), "
                        "Graphviz sfdp, igraph; auto (the default) takes native when it is found, "
                        f"else spring up to {engines.SPRING_LIMIT} nodes, else sfdp")
    p.add_argument("--weight", metavar="COLUMN",
                   help="edge attribute whose heavier edges pull harder in the layout and the communities "
                        "(default: weight, else value, when the edges have it); none: no weights")
    p.add_argument("--threads", type=whole_number(4096), default=0, metavar="N",
                   help="threads of the native engine (default 0: all cores)")
    p.add_argument("--seed", type=whole_number(SEED_LIMIT), default=1, metavar="N", help="seed of the layout (default 1)")
    p.add_argument("--ignore-positions", action="store_true", help="lay out every node, ignoring the file's positions")
    p.add_argument("--layout", metavar="FILE.uugxyz",
                   help="with an OUT that is not a layout: keep the layout there (its table beside it) "
                        "instead of beside OUT")
    p.add_argument("--no-layout", action="store_true",
                   help="with an OUT that is not a layout: keep neither the layout nor its table")
    p.add_argument("--unpacked-limit", type=whole_number(1 << 40), default=None, metavar="MIB",
                   help="refuse a gzip input that unpacks to more than this many MiB (default: a 64th of the "
                        f"memory, at most 4096; {default_unpacked_limit()} here)")
    p.add_argument("--quiet", action="store_true", help="no summary or progress on standard error")
    p.add_argument("--version", action="version", version=f"{PROGRAM} {VERSION}")
    return p


def main(argv=None):
    heap.give_back_large_blocks()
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
        name = error.filename if error.filename is not None else args.output
        failure, status = f"{shown(name)}: {error.strerror or error}", 1
    except Exception as error:  # a fault of this program: still one line
        failure, status = f"internal error: {type(error).__name__}: {' '.join(str(error).split())}", 1
    ending.remove_everything()
    progress.clear()
    print(f"{PROGRAM}: {failure}", file=sys.stderr)
    return status
