"""The layouts of the nodes without positions.

    spring   networkx's spring layout in 3D (Fruchterman-Reingold, seeded);
             its time and memory grow with the square of the node count
    native   vantrel-engine, the project's multilevel parallel 3D layout
    sfdp     Graphviz's multilevel layout, sfdp -Gdimen=3, on one core
    igraph   igraph's Fruchterman-Reingold, DrL above 1000 nodes

"auto" takes native whenever the engine is found (below 1,000 nodes it is
a full stress layout, as close to the graph's distances as Kamada-Kawai's
and much closer than the spring layout: bench/layout_quality.py --small),
else spring up to SPRING_LIMIT nodes, else sfdp, else igraph. The native engine keeps kept
positions itself; beside the others, large graphs with kept positions
place their free nodes by place_beside().

Every layout is an (n, 3) array of float64 in node order.
"""

import errno
import fcntl
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

from . import ending
from .graph import import_numpy
from .source import Refusal

SPRING_LIMIT = 1000

# The engine's files, as src/engine/engine_formats.h describes them (and
# docs/engine-formats.md): the same constants, which the tests compare.
GRAPH_MAGIC = b"VTGRAPH1"
GRAPH_WEIGHTED = 1
POSITIONS_MAGIC = b"VTPOSIT1"


def write_graph_input(path, graph, kept):
    """The engine's graph file: the pairs, their weights when the layout
    uses them, the kept flags and positions."""
    numpy = import_numpy()
    weights = getattr(graph, "pair_weight", None)
    pinned = numpy.zeros(graph.n, numpy.uint8)
    where = numpy.zeros((graph.n, 3), numpy.float64)
    for i, p in kept.items():
        pinned[i] = 1
        where[i] = p
    with open(path, "wb") as f:
        f.write(GRAPH_MAGIC)
        f.write(numpy.array([graph.n, 0 if weights is None else GRAPH_WEIGHTED], "<u4").tobytes())
        f.write(numpy.array([graph.m], "<u8").tobytes())
        pairs = numpy.empty((graph.m, 2), "<u4")
        pairs[:, 0], pairs[:, 1] = graph.u, graph.v
        f.write(pairs.tobytes())
        if weights is not None:
            f.write(numpy.asarray(weights, "<f8").tobytes())
        f.write(pinned.tobytes())
        f.write(where.astype("<f8").tobytes())


def read_positions(path, n):
    """The engine's positions of n nodes, None when the file is not that."""
    numpy = import_numpy()
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 16 + 24 * n or data[:8] != POSITIONS_MAGIC or int(numpy.frombuffer(data[8:12], "<u4")[0]) != n:
        return None
    return numpy.frombuffer(data[16:], "<f8").reshape(n, 3).astype(numpy.float64)


def find_native():
    """vantrel-engine: $VANTREL_ENGINE, else beside these modules' folder
    or the running program (a build folder), else ../lib/vantrel/ from
    there (an installation). None when none is there."""
    from .converter import program_folders
    given = os.environ.get("VANTREL_ENGINE")
    if given:
        return given if os.access(given, os.X_OK) and os.path.isfile(given) else None
    for folder in program_folders():
        for candidate in (os.path.join(folder, "vantrel-engine"),
                          os.path.join(folder, os.pardir, "lib", "vantrel", "vantrel-engine")):
            if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                return os.path.normpath(candidate)
    return None


def _have(module):
    try:
        __import__(module)
        return True
    except ImportError:
        return False


def choose(engine, count):
    if engine != "auto":
        return engine
    if find_native():
        return "native"
    if count <= SPRING_LIMIT and _have("numpy") and (count < 500 or _have("scipy")):
        return "spring"
    if shutil.which("sfdp"):
        return "sfdp"
    if _have("igraph"):
        return "igraph"
    return "spring"


# A run's temporary folder holds a file LOCK locked (flock) for as long as
# the run lives: a run killed outright (SIGKILL) leaves its folder, which a
# later run removes once nothing holds its lock, while a folder a live run
# holds stays. The lock is taken on a file of another name and renamed to
# LOCK, so that a folder's LOCK is always held while its run lives.
PREFIX = "vantrel-layout-"
LOCK = "lock"
_locks = {}  # folder -> the descriptor holding its lock


def _is_ended_run(folder):
    """Whether `folder` (in the temporary folder, the user's own) is one of
    a run that has ended: its LOCK, a regular file, can be locked."""
    try:
        fd = os.open(os.path.join(folder, LOCK), os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError:
        return False  # no lock: a run making its folder now, or none of ours
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return False
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except OSError as error:
        if error.errno not in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES):
            raise
        return False
    finally:
        os.close(fd)


def _clear_ended_runs():
    """Removes the folders that runs which have ended left behind."""
    base = tempfile.gettempdir()
    try:
        entries = list(os.scandir(base))
    except OSError:
        return
    for entry in entries:
        if not entry.name.startswith(PREFIX) or os.path.join(base, entry.name) in _locks:
            continue
        try:
            info = entry.stat(follow_symlinks=False)
        except OSError:
            continue
        if stat.S_ISDIR(info.st_mode) and info.st_uid == os.geteuid() and _is_ended_run(entry.path):
            shutil.rmtree(entry.path, ignore_errors=True)


def _temporary_folder():
    _clear_ended_runs()
    with ending.held():
        folder = tempfile.mkdtemp(prefix=PREFIX)
        ending.note_temporary(folder)
    fd, taken = tempfile.mkstemp(dir=folder, prefix=".lock-")
    fcntl.flock(fd, fcntl.LOCK_EX)
    os.rename(taken, os.path.join(folder, LOCK))
    _locks[folder] = fd
    return folder


def _remove_folder(folder):
    ending.remove_temporary(folder)
    fd = _locks.pop(folder, None)
    if fd is not None:
        os.close(fd)


def spring(graph, seed, kept):
    numpy = import_numpy()
    try:
        import networkx
    except ImportError:
        raise Refusal("the spring layout needs networkx (Debian: python3-networkx)")
    g = graph.to_networkx()
    if kept:
        laid = networkx.spring_layout(g, dim=3, seed=seed, pos={i: p for i, p in kept.items()}, fixed=list(kept))
    else:
        laid = networkx.spring_layout(g, dim=3, seed=seed)
    positions = numpy.array([laid[i] for i in range(graph.n)], dtype=numpy.float64).reshape(graph.n, 3)
    for i, p in kept.items():
        positions[i] = p
    return positions


def _run(command, what, stdout=None):
    """Runs a child, noted so that an ending signal stops it too."""
    with ending.held():
        child = subprocess.Popen(command, stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                 preexec_fn=ending.unblock_in_child)
        ending.note_child(child)
    try:
        out, err = child.communicate()
    finally:
        ending.forget_child(child)
    if child.returncode != 0:
        lines = err.decode("utf-8", "replace").strip().splitlines()
        raise Refusal(f"{what} failed: " + (" ".join(lines[-1].split()) if lines else f"status {child.returncode}"))
    return out


def sfdp(graph, seed):
    from . import dot
    numpy = import_numpy()
    if not shutil.which("sfdp"):
        raise Refusal("--engine sfdp: sfdp (package graphviz) is not installed")
    folder = _temporary_folder()
    source = os.path.join(folder, "graph.dot")
    with open(source, "w", encoding="ascii") as f:
        f.write("graph G {\n")
        f.write("".join(f"n{i};\n" for i in range(graph.n)))
        f.write("".join(f"n{u} -- n{v};\n" for u, v in zip(graph.u.tolist(), graph.v.tolist())))
        f.write("}\n")
    laid = _run(["sfdp", "-Gdimen=3", f"-Gstart={seed}", "-Tdot", os.path.abspath(source)], "sfdp",
                stdout=subprocess.PIPE)
    _remove_folder(folder)
    read = dot.read(laid, "sfdp's output")
    positions = numpy.zeros((graph.n, 3))
    found = 0
    for i, text in read.columns.get("pos", {}).items():
        name = read.keys[i]
        values = [float(w) for w in text.rstrip("!").split(",")]
        positions[int(name[1:])] = (values + [0.0, 0.0])[:3]
        found += 1
    if found != graph.n:
        raise Refusal(f"sfdp gave positions to {found} of {graph.n} nodes")
    return positions


def igraph_layout(graph, seed):
    try:
        import igraph
    except ImportError:
        raise Refusal("the igraph layout needs python-igraph (Debian: python3-igraph)")
    numpy = import_numpy()
    import random
    random.seed(seed)  # igraph draws from Python's generator
    g = graph.to_igraph()
    weights = graph.igraph_weights() if hasattr(graph, "igraph_weights") else None
    coords = g.layout_drl(dim=3, weights=weights) if graph.n > 1000 else \
        g.layout_fruchterman_reingold(dim=3, weights=weights)
    return numpy.array(coords.coords, dtype=numpy.float64).reshape(graph.n, 3)


def native(graph, seed, kept, threads, progress, quiet, communities=False):
    """The native engine through its files: GRAPH_IN written here, the
    engine run, POSITIONS_OUT read and checked. With communities, the
    engine also finds them: (positions, the communities file's bytes)."""
    engine = _native_engine("--engine native")
    folder = _temporary_folder()
    graph_in = _write_graph_in(folder, graph, kept)
    positions_out = os.path.join(folder, "positions.vtposit")
    communities_out = os.path.join(folder, "communities.vtcomms")
    command = [engine, "--threads", str(threads), "--seed", str(seed)]
    if progress:
        command.append("--progress")
    if quiet:
        command.append("--quiet")
    if communities:
        command += ["--communities", communities_out]
    command += [graph_in, os.path.abspath(positions_out)]
    _run_engine(command, progress)
    positions = read_positions(positions_out, graph.n)
    found = None
    if communities:
        with open(communities_out, "rb") as f:
            found = f.read()
    _remove_folder(folder)
    if positions is None:
        raise Refusal("vantrel-engine wrote positions that are not of this graph")
    for i, p in kept.items():
        if tuple(positions[i]) != p:
            raise Refusal("vantrel-engine moved a kept node")
    return (positions, found) if communities else positions


def native_communities(graph, seed, threads):
    """The communities file's bytes from the native engine run on the
    graph for its communities alone."""
    engine = _native_engine("the communities")
    folder = _temporary_folder()
    graph_in = _write_graph_in(folder, graph, {})
    communities_out = os.path.join(folder, "communities.vtcomms")
    _run_engine([engine, "--threads", str(threads), "--seed", str(seed), "--quiet",
                 "--communities", communities_out, graph_in], False)
    with open(communities_out, "rb") as f:
        found = f.read()
    _remove_folder(folder)
    return found


def _native_engine(what):
    engine = find_native()
    if engine is None:
        raise Refusal(f"{what}: vantrel-engine is not found ($VANTREL_ENGINE, beside vantrel-layout, "
                      "or ../lib/vantrel/ from its folder)")
    return engine


def _write_graph_in(folder, graph, kept):
    """The engine's GRAPH_IN in the folder, its path."""
    if graph.n > 0xFFFFFFFF or graph.m > 0xFFFFFFFF * 4:
        raise Refusal("the graph is too large for the layout engine (over 2^32 nodes)")
    graph_in = os.path.join(folder, "graph.vtgraph")
    write_graph_input(graph_in, graph, kept)
    return os.path.abspath(graph_in)


def _run_engine(command, progress):
    """Runs the engine with its standard error read as it comes: with
    --progress its progress goes on to ours; its one-line message
    ("vantrel-engine: ...") becomes ours. The engine ends when this thread
    (which starts it) or the process ends, however: it is told our process
    id, to check that we are still there as it starts."""
    with ending.held():
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 preexec_fn=ending.unblock_in_child,
                                 env=dict(os.environ, VANTREL_ENGINE_PARENT=str(os.getpid())))
        ending.note_child(child)
    messages = []

    def forward():
        pending = b""
        while True:
            chunk = child.stderr.read1(65536)
            if not chunk:
                break
            pending += chunk
            while b"\n" in pending:
                line, _, pending = pending.partition(b"\n")
                if line.lstrip(b"\r").startswith(b"vantrel-engine:"):
                    messages.append(line.lstrip(b"\r").decode("utf-8", "replace"))
                elif progress:
                    sys.stderr.buffer.write(line + b"\n")
            if pending and not pending.startswith(b"vantrel-engine:"):
                if progress:
                    sys.stderr.buffer.write(pending)
                pending = b""
            sys.stderr.buffer.flush()
    reader = threading.Thread(target=forward, daemon=True)
    reader.start()
    try:
        child.wait()
    finally:
        if child.poll() is None:  # an exception here (a notebook's interrupt): the engine ends with it
            child.kill()
            child.wait()
        reader.join()
        ending.forget_child(child)
    if child.returncode != 0:
        text = messages[-1][len("vantrel-engine:"):].strip() if messages else f"status {child.returncode}"
        raise Refusal(f"the layout engine failed: {' '.join(text.split())}")


def lay_out(graph, engine, seed):
    if engine == "spring":
        return spring(graph, seed, {})
    if engine == "sfdp":
        return sfdp(graph, seed)
    return igraph_layout(graph, seed)


def components(graph):
    """The component of every node, numbered from 0."""
    numpy = import_numpy()
    try:
        from scipy.sparse import coo_matrix
        from scipy.sparse.csgraph import connected_components
        matrix = coo_matrix((numpy.ones(graph.m, numpy.int8), (graph.u, graph.v)), shape=(graph.n, graph.n))
        return connected_components(matrix, directed=False)[1]
    except ImportError:
        pass
    parent = numpy.arange(graph.n)

    def root(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    for u, v in zip(graph.u.tolist(), graph.v.tolist()):
        a, b = root(u), root(v)
        if a != b:
            parent[max(a, b)] = min(a, b)
    return numpy.array([root(x) for x in range(graph.n)])


def place_beside(graph, kept, engine, seed):
    """Positions for the free nodes when others are kept and the graph is
    too large for the pinned spring layout: a free node connected to kept
    ones is moved, sweep after sweep, to the mean of its placed neighbours;
    the parts of the graph with no kept node are laid out on their own,
    scaled to the kept layout's size and set beside it along x."""
    numpy = import_numpy()
    positions = numpy.zeros((graph.n, 3))
    is_kept = numpy.zeros(graph.n, bool)
    for i, p in kept.items():
        positions[i] = p
        is_kept[i] = True
    low, high = positions[is_kept].min(axis=0), positions[is_kept].max(axis=0)
    size = float((high - low).max()) or 1.0
    part = components(graph)
    attached_parts = numpy.unique(part[is_kept])
    attached = numpy.isin(part, attached_parts) & ~is_kept
    positions[attached] = (low + high) / 2
    placed = is_kept.copy()
    ends = numpy.concatenate([graph.u, graph.v])
    others = numpy.concatenate([graph.v, graph.u])
    for _ in range(30):
        sums = numpy.zeros((graph.n, 3))
        counts = numpy.zeros(graph.n)
        use = placed[others]
        numpy.add.at(sums, ends[use], positions[others[use]])
        numpy.add.at(counts, ends[use], 1)
        move = attached & (counts > 0)
        positions[move] = sums[move] / counts[move][:, None]
        placed = placed | move
    alone = numpy.flatnonzero(~numpy.isin(part, attached_parts))
    if len(alone):
        sub = _subgraph(graph, alone)
        laid = lay_out(sub, engine if len(alone) > SPRING_LIMIT else "spring", seed)
        plow, phigh = laid.min(axis=0), laid.max(axis=0)
        scale = size / (float((phigh - plow).max()) or 1.0)
        offset = numpy.array([high[0] + size * 0.2, low[1], low[2]])
        positions[alone] = offset + (laid - plow) * scale
    return positions


class _Sub:
    pass


def _subgraph(graph, nodes):
    numpy = import_numpy()
    new = numpy.full(graph.n, -1, numpy.int64)
    new[nodes] = numpy.arange(len(nodes))
    keep = (new[graph.u] >= 0) & (new[graph.v] >= 0)
    sub = _Sub()
    sub.n, sub.u, sub.v = len(nodes), new[graph.u[keep]], new[graph.v[keep]]
    sub.m = len(sub.u)
    weights = getattr(graph, "pair_weight", None)
    sub.pair_weight = None if weights is None else weights[keep]
    sub.igraph_weights = graph.__class__.igraph_weights.__get__(sub)
    sub.to_networkx = graph.__class__.to_networkx.__get__(sub)
    sub.to_igraph = graph.__class__.to_igraph.__get__(sub)
    return sub
