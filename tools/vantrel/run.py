"""show(), write() and layout(): the keyword arguments read as
vantrel-layout reads its long options (the same parser, so the same
defaults, checks and messages), the graph handed to the tool's run as a
graph made in memory, and every refusal raised as Error.

Nothing is left behind by a call that fails or is interrupted: its
temporary files go and a running engine or converter is ended.
"""

import contextlib
import os
import sys
import tempfile
import warnings

from vantrel_layout import cli, ending
from vantrel_layout.graph import Graph
from vantrel_layout.source import Refusal

from .inputs import builder_of

# The tool's long options each call takes, as keyword arguments.
OPTIONS = ("engine", "threads", "seed", "ignore_positions", "quiet")
WRITE_OPTIONS = OPTIONS + ("layout", "no_layout")
FLAGS = ("ignore_positions", "quiet", "no_layout")


class Error(Exception):
    """A refusal: vantrel-layout's own one-line message."""


def _arguments(call, output, options, allowed):
    words = []
    for name, value in options.items():
        if name not in allowed:
            raise TypeError(f"{call}() got an unexpected keyword argument {name!r}")
        option = "--" + name.replace("_", "-")
        if name in FLAGS:
            if value:
                words.append(option)
        elif value is not None:
            words += [option, os.fspath(value) if isinstance(value, os.PathLike) else str(value)]
    try:
        args = cli.parser().parse_args(words + ["--", "-", os.fspath(output)])
    except cli.CommandLine as error:
        raise Error(" ".join(str(error).split())) from None
    args.graph = None
    return args


@contextlib.contextmanager
def _run():
    """Refusals as Error; on any failure, no temporary file and no child left."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            yield
    except (Refusal, cli.CommandLine) as error:
        ending.remove_everything()
        raise Error(str(error)) from None
    except BaseException:
        ending.stop_children()
        ending.remove_everything()
        raise


def _graph(graph, nodes, pos):
    builder, keys = builder_of(graph, nodes, pos)
    return Graph(builder), keys


def _what(graph):
    return f"a {type(graph).__module__.split('.')[0]} graph"


def write(graph, path, *, nodes=None, pos=None, **options):
    """Writes the graph as the file's extension says: .html (a page),
    .glb, .gltf, .stl, .wrl, or .uugxyz (the layout, with its node table
    beside it). Beside any other output, its layout and node table are kept
    as vantrel-layout keeps them (layout=, no_layout=True). Returns path."""
    with _run():
        args = _arguments("write", path, options, WRITE_OPTIONS)
        built, _ = _graph(graph, nodes, pos)
        cli.run(args, cli.Progress(sys.stderr.isatty() and not args.quiet), given=(built, _what(graph)))
    return path


def layout(graph, dim=3, *, nodes=None, pos=None, **options):
    """{node: numpy array([x, y, z])}: the graph's own positions where it
    has them (unless ignore_positions=True), the others laid out as
    vantrel-layout lays them out (engine=, seed=, threads=)."""
    if dim != 3:
        raise Error(f"dim={dim!r}: Vantrel lays graphs out in three dimensions; dim=3")
    with _run():
        args = _arguments("layout", "positions.uugxyz", options, OPTIONS)
        built, keys = _graph(graph, nodes, pos)
        progress = cli.Progress(sys.stderr.isatty() and not args.quiet)
        positions = cli.place(args, built, _what(graph), progress)[0]
        progress.clear()
    return dict(zip(keys, positions))


def show(graph, *, nodes=None, pos=None, file=None, height=600, **options):
    """The graph as a page: in a Jupyter cell, shown in it (inside the
    notebook up to INLINE_LIMIT bytes, else written to file, by default
    vantrel-HASH.html in the current folder, which the cell shows); outside
    Jupyter, written to file and its name returned. Unlike the other
    calls, quiet is True unless given."""
    from .notebook import INLINE_LIMIT, in_notebook, page_view, page_file
    # The run's summary would name the temporary page; quiet=False shows it.
    options.setdefault("quiet", True)
    with tempfile.TemporaryDirectory(prefix="vantrel-show-") as folder:
        page = os.path.join(folder, "graph.html")
        write(graph, page, nodes=nodes, pos=pos, no_layout=True, **options)
        with open(page, "rb") as f:
            data = f.read()
    if in_notebook():
        if file is None and len(data) <= INLINE_LIMIT:
            page_view(data=data, height=height)
        else:
            page_view(path=page_file(data, file), height=height)
        return None
    return page_file(data, file)
