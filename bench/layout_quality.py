#!/usr/bin/python3
"""Layout quality of vantrel-engine against sfdp -Gdimen=3 on the same graphs.

    bench/layout_quality.py [--engine build/vantrel-engine] [--sizes 10000,100000]
                            [--kinds grid,clusters,...] [--seeds 1,2,3] [--real] [--threads N]
                            [--shapes all|cycle-5000,path-20000,...] [--sfdp-cache FILE]
    bench/layout_quality.py --small [--seeds 1,2,3]
    bench/layout_quality.py --weighted ENGINE[,ENGINE...] [--seeds 1,2,3]

For each graph and seed both layouts are made (the engine through its file
contract, sfdp as vantrel-layout runs it) and measured:
  np      neighbourhood preservation: for each node of degree d, the share of its
          neighbours among its d nearest nodes in the layout, averaged (higher is better)
  stress  normalised stress over the pairs from 64 sampled sources to every node
          of the same component: mean of ((a x - d) / d)^2, with d the graph
          distance, x the layout distance and a the best scale (lower is better)
--shapes adds the chains, rings and sheets of engine_graphs.SHAPES at their own
sizes; --sfdp-cache keeps sfdp's figures per graph and seed in a JSON file, so that
runs comparing engine builds make each sfdp layout once. --small compares, on
karate, les miserables and celegans, the stress over every pair of the engine
(what vantrel-layout takes by default there), networkx's spring layout and
Kamada-Kawai in 3D. --weighted lays out les miserables (its co-appearance
counts as weights), a planted partition (heavy edges inside groups) and a
ring with a heavy quarter by each
engine given, with the weights and without, and gives the stress against the
weighted distances (edge lengths 1 / w scaled to a mean of 1) and the mean
drawn length of the heaviest quarter of the edges over the others'.
The table gives the median of the seeds, the wall time and peak memory of each run, and
"ok" where the engine's np is at least sfdp's less 5 % and its stress at most sfdp's
plus 5 % (or within 0.005 of sfdp's, where the figures are near 0).
"""
import argparse
import json
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import shortest_path
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_graphs import KINDS, SHAPES, read_positions, write_graph_in  # noqa: E402


def simple_csr(n, edges):
    e = np.asarray(edges, dtype=np.int64).reshape(-1, 2)
    e = e[e[:, 0] != e[:, 1]]
    a = csr_matrix((np.ones(2 * len(e)), (np.r_[e[:, 0], e[:, 1]], np.r_[e[:, 1], e[:, 0]])),
                   shape=(n, n))
    a.data[:] = 1
    a.sum_duplicates()
    a.data[:] = 1
    return a


def neighbourhood_preservation(adj, pos):
    tree = cKDTree(pos)
    deg = np.diff(adj.indptr)
    total, count = 0.0, 0
    for d in np.unique(deg):
        if d == 0:
            continue
        nodes = np.flatnonzero(deg == d)
        k = int(min(d + 1, len(pos)))
        _, near = tree.query(pos[nodes], k=k)
        near = near.reshape(len(nodes), k)
        n = len(pos)
        rows = np.repeat(nodes, d)
        nb = adj.indices[np.concatenate([np.arange(adj.indptr[u], adj.indptr[u + 1]) for u in nodes])]
        nbkeys = rows * n + nb
        nearkeys = (np.repeat(nodes, k) * n + near.ravel())
        selfmask = near.ravel() != np.repeat(nodes, k)
        hits = np.isin(nearkeys[selfmask], nbkeys)
        per = np.zeros(len(nodes))
        np.add.at(per, np.repeat(np.arange(len(nodes)), k)[selfmask], hits)
        total += float(np.sum(np.minimum(per, d) / d))
        count += len(nodes)
    return total / max(count, 1)


def stress(adj, pos, seed, sources=64):
    n = adj.shape[0]
    rng = np.random.default_rng(seed + 7)
    src = rng.choice(n, size=min(sources, n), replace=False)
    dist = shortest_path(adj, unweighted=True, directed=False, indices=src)
    xs, ds = [], []
    for row, s in enumerate(src):
        d = dist[row]
        ok = np.isfinite(d) & (d > 0)
        x = np.linalg.norm(pos[ok] - pos[s], axis=1)
        xs.append(x)
        ds.append(d[ok])
    x = np.concatenate(xs)
    d = np.concatenate(ds)
    if len(d) == 0:
        return 0.0
    a = np.sum(x / d) / max(np.sum((x / d) ** 2), 1e-300)
    return float(np.mean(((a * x - d) / d) ** 2))


def peak_child_kib():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def run_engine(engine, n, edges, seed, threads, work, weights=None):
    gin = os.path.join(work, "g.bin")
    pout = os.path.join(work, "p.bin")
    write_graph_in(gin, n, edges, weights=weights)
    t = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", engine, "--threads", str(threads),
                           "--seed", str(seed), gin, pout], capture_output=True, text=True)
    wall = time.monotonic() - t
    if proc.returncode != 0:
        raise RuntimeError("engine failed: " + proc.stderr)
    rss = int(proc.stderr.strip().splitlines()[-1])
    return read_positions(pout), wall, rss


def run_sfdp(n, edges, seed, work):
    src = os.path.join(work, "g.dot")
    with open(src, "w") as f:
        f.write("graph G {\n")
        f.write("".join(f"n{i};\n" for i in range(n)))
        f.write("".join(f"n{u} -- n{v};\n" for u, v in np.asarray(edges).reshape(-1, 2) if u != v))
        f.write("}\n")
    t = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "sfdp", "-Gdimen=3", f"-Gstart={seed}",
                           "-Tdot", src], capture_output=True, text=True)
    wall = time.monotonic() - t
    if proc.returncode != 0:
        raise RuntimeError("sfdp failed: " + proc.stderr[-500:])
    rss = int(proc.stderr.strip().splitlines()[-1])
    pos = np.zeros((n, 3))
    seen = 0
    text = proc.stdout.replace("\\\n", "")
    for m in re.finditer(r'^\s*n(\d+)\s+\[[^\]]*?\bpos="([^"]+)"', text, re.M):
        vals = [float(v) for v in m.group(2).split(",")[:3]]
        pos[int(m.group(1)), :len(vals)] = vals
        seen += 1
    if seen != n:
        raise RuntimeError(f"sfdp gave {seen} of {n} positions")
    return pos, wall, rss


def run_pivot_mds(n, edges, seed, pivots=50):
    """PivotMDS (Brandes and Pich 2006) in 3D, the anchor of the stress-based
    methods, for comparison only: max-min pivots, double-centred squared graph
    distances to them, the three leading singular vectors. Distances across
    components are taken as one more than the longest."""
    adj = simple_csr(n, edges)
    rng = np.random.default_rng(seed)
    chosen = [int(rng.integers(n))]
    least = np.full(n, np.inf)
    rows = []
    t = time.monotonic()
    for _ in range(min(pivots, n)):
        d = shortest_path(adj, unweighted=True, directed=False, indices=[chosen[-1]])[0]
        rows.append(d)
        least = np.minimum(least, d)
        far = np.where(np.isfinite(least), least, -1)
        chosen.append(int(np.argmax(np.where(np.isinf(least), np.inf, far))))
    d = np.array(rows).T
    finite = np.isfinite(d)
    d[~finite] = d[finite].max() + 1 if finite.any() else 1
    d2 = d ** 2
    b = -0.5 * (d2 - d2.mean(axis=0) - d2.mean(axis=1)[:, None] + d2.mean())
    u, sv, _ = np.linalg.svd(b, full_matrices=False)
    pos = u[:, :3] * sv[:3]
    return pos, time.monotonic() - t, 0


def real_graphs():
    """networkx's and igraph's bundled graphs, Graphviz's sample graphs (undirected, >= 20 nodes)."""
    import networkx as nx
    out = []
    for name in ["karate_club_graph", "les_miserables_graph", "florentine_families_graph",
                 "davis_southern_women_graph"]:
        g = nx.convert_node_labels_to_integers(getattr(nx, name)())
        out.append(("nx:" + name.replace("_graph", ""), g.number_of_nodes(), list(g.edges())))
    try:
        import igraph
        for name in ["Zachary", "Coxeter", "Dodecahedron", "Meredith", "Zachary", "Walther"]:
            g = igraph.Graph.Famous(name)
            if ("igraph:" + name) in [o[0] for o in out]:
                continue
            out.append(("igraph:" + name, g.vcount(), g.get_edgelist()))
    except ImportError:
        pass
    root = "/usr/share/doc/graphviz/examples/graphs"
    for folder in ["undirected", "directed"]:
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith(".gv"):
                continue
            proc = subprocess.run(["gvpr", r'N { printf("N\t%s\n", $.name); } '
                                   r'E { printf("E\t%s\t%s\n", $.tail.name, $.head.name); }',
                                   os.path.join(path, name)], capture_output=True, text=True, errors="replace")
            if proc.returncode != 0:
                continue
            index = {}
            edges = []
            for line in proc.stdout.split("\n"):
                parts = line.split("\t")
                if parts[0] == "N" and len(parts) == 2:
                    index.setdefault(parts[1], len(index))
                elif parts[0] == "E" and len(parts) == 3:
                    edges.append((index.setdefault(parts[1], len(index)),
                                  index.setdefault(parts[2], len(index))))
            n = len(index)
            if n >= 20 and edges:
                out.append(("gv:" + name[:-3], n, edges))
    return out


def small_graphs():
    """The small graphs of the default-layout comparison: karate, les miserables, celegans."""
    import networkx as nx
    out = []
    for name in ["karate_club_graph", "les_miserables_graph"]:
        g = nx.convert_node_labels_to_integers(getattr(nx, name)())
        out.append((name.replace("_graph", ""), g.number_of_nodes(), list(g.edges())))
    path = "/usr/share/doc/libigraph-dev/examples/simple/celegansneural.gml"
    if os.path.exists(path):
        import igraph
        g = igraph.Graph.Read_GML(path).as_undirected()
        g.simplify()
        out.append(("celegans", g.vcount(), g.get_edgelist()))
    return out


def small_comparison(engine, seeds, threads):
    """Stress over every pair (all sources) on graphs under 1,000 nodes: the
    native engine (its full stress majorisation), networkx's spring layout
    (the tool's default before) and Kamada-Kawai in 3D, the stress layout to match."""
    import networkx as nx
    print("| graph | nodes | edges | native stress | spring stress | Kamada-Kawai stress | native / KK | verdict |")
    print("|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name, n, edges in small_graphs():
            adj = simple_csr(n, edges)
            g = nx.Graph()
            g.add_nodes_from(range(n))
            g.add_edges_from(edges)
            figures = {"native": [], "spring": [], "kk": []}
            for seed in seeds:
                pos, _, _ = run_engine(engine, n, edges, seed, threads, work)
                figures["native"].append(stress(adj, pos, seed, sources=n))
                laid = nx.spring_layout(g, dim=3, seed=seed)
                figures["spring"].append(stress(adj, np.array([laid[i] for i in range(n)]), seed, sources=n))
                start = nx.random_layout(g, dim=3, seed=seed)
                laid = nx.kamada_kawai_layout(g, dim=3, pos=start)
                figures["kk"].append(stress(adj, np.array([laid[i] for i in range(n)]), seed, sources=n))
            med = {k: float(np.median(v)) for k, v in figures.items()}
            ratio = med["native"] / med["kk"]
            print(f"| {name} | {n} | {adj.nnz // 2} | {med['native']:.4f} | {med['spring']:.4f} | {med['kk']:.4f} | "
                  f"{ratio:.3f} | {'ok' if ratio <= 1.05 else 'WORSE'} |", flush=True)


def weighted_graphs():
    """les miserables with its co-appearance counts; a planted partition of
    40 groups of 25 nodes, a ring and chords inside each group weighing 10,
    as many edges of weight 1 between random nodes; a ring whose first
    quarter of edges weighs 4."""
    import networkx as nx
    g = nx.convert_node_labels_to_integers(nx.les_miserables_graph())
    edges = [(u, v) for u, v in g.edges()]
    out = [("les miserables", g.number_of_nodes(), edges, [g[u][v]["weight"] for u, v in edges])]
    rng = np.random.default_rng(3)
    groups, size = 40, 25
    edges, weights = [], []
    for k in range(groups):
        for i in range(size):
            u = k * size + i
            for v in (k * size + (i + 1) % size, k * size + int(rng.integers(size))):
                if u != v:
                    edges.append((u, v))
                    weights.append(10.0)
    for _ in range(len(edges)):
        u, v = (int(x) for x in rng.integers(groups * size, size=2))
        if u != v:
            edges.append((u, v))
            weights.append(1.0)
    out.append(("planted, 40 x 25", groups * size, edges, weights))
    n = 3000
    out.append(("ring of 3,000, a quarter weighing 4", n, [(u, (u + 1) % n) for u in range(n)],
                [4.0 if u < n // 4 else 1.0 for u in range(n)]))
    return out


def weighted_stress(n, edges, weights, pos, seed):
    """Normalised stress against shortest paths over edge lengths 1 / w
    scaled to a mean of 1 (the engine's weighted distances), and the mean
    layout length of the heaviest quarter of the edges over the others'."""
    e = np.asarray(edges)
    w = np.asarray(weights, float)
    length = (1 / w) / np.mean(1 / w)
    adj = csr_matrix((np.r_[length, length], (np.r_[e[:, 0], e[:, 1]], np.r_[e[:, 1], e[:, 0]])),
                     shape=(n, n))
    rng = np.random.default_rng(seed + 7)
    src = rng.choice(n, size=min(64, n), replace=False)
    dist = shortest_path(adj, directed=False, indices=src)
    x = np.linalg.norm(pos[None, :, :] - pos[src][:, None, :], axis=2)
    ok = np.isfinite(dist) & (dist > 0)
    x, d = x[ok], dist[ok]
    a = np.sum(x / d) / max(np.sum((x / d) ** 2), 1e-300)
    drawn = np.linalg.norm(pos[e[:, 0]] - pos[e[:, 1]], axis=1)
    heavy = w >= np.quantile(w, 0.75)
    if heavy.all():
        heavy = w >= w.max()
    ratio = drawn[heavy].mean() / drawn[~heavy].mean() if (~heavy).any() else 1.0
    return float(np.mean(((a * x - d) / d) ** 2)), float(ratio)


def weighted_comparison(engines, seeds, threads):
    """Each engine with the weights and without: weighted stress and how long
    the heavy edges are drawn against the light ones (medians of the seeds)."""
    print("| graph | engine | weights | weighted stress | heavy / light edge length |")
    print("|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name, n, edges, weights in weighted_graphs():
            for engine in engines:
                for use in (True, False):
                    figures = [weighted_stress(n, edges, weights, run_engine(
                        engine, n, edges, seed, threads, work, weights if use else None)[0], seed)
                        for seed in seeds]
                    med = np.median(np.array(figures), axis=0)
                    print(f"| {name} | {engine} | {'yes' if use else 'no'} | {med[0]:.4f} | {med[1]:.3f} |",
                          flush=True)


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--engine", default=os.path.join(here, "..", "build", "vantrel-engine"))
    ap.add_argument("--sizes", default="10000,100000")
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--seeds", default="1,2,3")
    ap.add_argument("--real", action="store_true", help="also the bundled real graphs")
    ap.add_argument("--no-sfdp", action="store_true")
    ap.add_argument("--pivot-mds", action="store_true",
                    help="PivotMDS in the sfdp columns instead of sfdp (for the choice of method)")
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--shapes", default="", help="'all' or a list of engine_graphs.SHAPES names")
    ap.add_argument("--sfdp-cache", default="", help="a JSON file of sfdp's figures, read and extended")
    ap.add_argument("--small", action="store_true",
                    help="only the small graphs against Kamada-Kawai and the spring layout")
    ap.add_argument("--weighted", default="",
                    help="engines (comma-separated) to compare on weighted graphs, with and without weights")
    args = ap.parse_args()
    if args.weighted:
        weighted_comparison(args.weighted.split(","), [int(s) for s in args.seeds.split(",")], args.threads)
        return
    if args.small:
        small_comparison(args.engine, [int(s) for s in args.seeds.split(",")], args.threads)
        return
    cache = {}
    if args.sfdp_cache and os.path.exists(args.sfdp_cache):
        with open(args.sfdp_cache) as f:
            cache = json.load(f)
    seeds = [int(s) for s in args.seeds.split(",")]
    cases = []
    for size in [int(s) for s in args.sizes.split(",") if s]:
        for kind in [k for k in args.kinds.split(",") if k]:
            cases.append((f"{kind}-{size}", lambda kind=kind, size=size, s=0: KINDS[kind](size, 1000 + s)))
    shapes = list(SHAPES) if args.shapes == "all" else [s for s in args.shapes.split(",") if s]
    for shape in shapes:
        make_shape, size = SHAPES[shape]
        cases.append((shape, lambda make_shape=make_shape, size=size, s=0: make_shape(size, 1000 + s)))
    if args.real:
        for name, n, edges in real_graphs():
            cases.append((name, lambda n=n, edges=edges, s=0: (n, np.asarray(edges))))
    print("| graph | nodes | edges | engine np | sfdp np | engine stress | sfdp stress | engine s | sfdp s | engine MB | sfdp MB | verdict |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for name, make in cases:
            rows = {"engine": [], "sfdp": []}
            for seed in seeds:
                n, edges = make(s=seed)
                adj = simple_csr(n, edges)
                runs = [("engine", lambda: run_engine(args.engine, n, edges, seed, args.threads, work))]
                if args.pivot_mds:
                    runs.append(("sfdp", lambda: run_pivot_mds(n, edges, seed)))
                elif not args.no_sfdp:
                    runs.append(("sfdp", lambda: run_sfdp(n, edges, seed, work)))
                for who, fn in runs:
                    key = f"{name}/{seed}"
                    if who == "sfdp" and not args.pivot_mds and key in cache:
                        rows[who].append(tuple(cache[key]))
                        continue
                    pos, wall, rss = fn()
                    assert np.all(np.isfinite(pos))
                    rows[who].append((neighbourhood_preservation(adj, pos), stress(adj, pos, seed), wall, rss / 1024))
                    if who == "sfdp" and not args.pivot_mds and args.sfdp_cache:
                        cache[key] = rows[who][-1]
                        with open(args.sfdp_cache, "w") as f:
                            json.dump(cache, f)
            med = {w: np.median(np.array(r), axis=0) if r else [float("nan")] * 4 for w, r in rows.items()}
            e, s = med["engine"], med["sfdp"]
            # Within 5 % of sfdp's figure, or within 0.005 of it where the
            # figures themselves are near 0 (5 % of nothing is no margin).
            ok = (e[0] >= s[0] - max(0.05 * s[0], 0.005) and e[1] <= s[1] + max(0.05 * s[1], 0.005)
                  ) if rows["sfdp"] else None
            verdict = "-" if ok is None else ("ok" if ok else "WORSE")
            print(f"| {name} | {n} | {adj.nnz // 2} | {e[0]:.4f} | {s[0]:.4f} | {e[1]:.4f} | {s[1]:.4f} | "
                  f"{e[2]:.2f} | {s[2]:.2f} | {e[3]:.0f} | {s[3]:.0f} | {verdict} |", flush=True)


if __name__ == "__main__":
    main()
