"""Graphs for the layout engine's bench, and its file formats.

make_graph(kind, n, seed) -> (n, edges as a list of (u, v)); write_graph_in()
writes the engine's GRAPH_IN file, read_positions() reads its POSITIONS_OUT.
"""
import math
import random
import struct

import numpy as np


def grid3d(n, seed):
    side = max(2, round(n ** (1 / 3)))
    idx = np.arange(side ** 3).reshape(side, side, side)
    edges = []
    for axis in range(3):
        a = np.take(idx, range(side - 1), axis=axis).ravel()
        b = np.take(idx, range(1, side), axis=axis).ravel()
        edges.append(np.stack([a, b], 1))
    return side ** 3, np.concatenate(edges)


def clusters(n, seed, k=10, inside=8.0, between=0.05):
    """Ten planted clusters: average degree `inside` within, `between` across."""
    rng = np.random.default_rng(seed)
    label = np.arange(n) % k
    m_in = int(n * inside / 2)
    m_out = int(n * between / 2 * 10)
    members = [np.flatnonzero(label == c) for c in range(k)]
    out = []
    for c in range(k):
        mem = members[c]
        cnt = m_in // k
        out.append(np.stack([rng.choice(mem, cnt), rng.choice(mem, cnt)], 1))
    out.append(np.stack([rng.integers(0, n, m_out), rng.integers(0, n, m_out)], 1))
    return n, np.concatenate(out)


def power_law(n, seed, m=2):
    """Preferential attachment (Barabasi-Albert), m edges per new node."""
    rng = random.Random(seed)
    targets = list(range(m))
    repeated = []
    edges = []
    for v in range(m, n):
        chosen = set()
        while len(chosen) < m:
            chosen.add(rng.choice(repeated) if repeated else rng.choice(targets))
        for u in chosen:
            edges.append((u, v))
            repeated += [u, v]
    return n, np.array(edges, dtype=np.int64)


def tree(n, seed):
    rng = np.random.default_rng(seed)
    parents = (rng.random(n - 1) * np.arange(1, n)).astype(np.int64)
    return n, np.stack([parents, np.arange(1, n)], 1)


def geometric(n, seed, degree=8.0):
    """Points in the unit cube joined within the radius that gives `degree`."""
    from scipy.spatial import cKDTree
    rng = np.random.default_rng(seed)
    pts = rng.random((n, 3))
    r = (degree / (n * 4 / 3 * math.pi)) ** (1 / 3)
    return n, cKDTree(pts).query_pairs(r, output_type="ndarray")


def random_sparse(n, seed, degree=6.0):
    """Uniform random edges of the given average degree (u == v dropped by the engine)."""
    rng = np.random.default_rng(seed)
    m = int(n * degree / 2)
    return n, np.stack([rng.integers(0, n, m), rng.integers(0, n, m)], 1)


KINDS = {
    "grid": grid3d,
    "clusters": clusters,
    "powerlaw": power_law,
    "tree": tree,
    "geometric": geometric,
}


# Chains, rings and sheets, at the sizes the bench names them by; `n` is
# ignored where the shape fixes the size. The last three are graphs the
# engine is not tuned to: a triangulated sphere, a sparse random geometric
# graph, a chain with local contacts.
def cycle(n, seed):
    u = np.arange(n)
    return n, np.stack([u, (u + 1) % n], 1)


def path(n, seed):
    u = np.arange(n - 1)
    return n, np.stack([u, u + 1], 1)


def grid2d(n, seed):
    side = max(2, round(math.sqrt(n)))
    idx = np.arange(side * side).reshape(side, side)
    right = np.stack([idx[:, :-1].ravel(), idx[:, 1:].ravel()], 1)
    down = np.stack([idx[:-1, :].ravel(), idx[1:, :].ravel()], 1)
    return side * side, np.concatenate([right, down])


def binary_tree(n, seed):
    v = np.arange(1, n)
    return n, np.stack([(v - 1) // 2, v], 1)


def lollipop(n, seed, clique=50):
    """A clique of `clique` nodes and a tail of n nodes hanging from one of them."""
    a, b = np.triu_indices(clique, 1)
    tail = np.arange(clique - 1, clique + n - 1)
    return clique + n, np.concatenate([np.stack([a, b], 1), np.stack([tail, tail + 1], 1)])


def dumbbell(n, seed, hops=300, degree=20.0):
    """Two random clusters of n nodes each (average degree `degree`) joined by a
    path of `hops` edges."""
    rng = np.random.default_rng(seed)
    m = int(n * degree / 2)
    left = np.stack([rng.integers(0, n, m), rng.integers(0, n, m)], 1)
    right = left + n + hops - 1
    chain = np.arange(n - 1, n + hops)
    return 2 * n + hops - 1, np.concatenate([left, right, np.stack([chain[:-1], chain[1:]], 1)])


def sphere(n, seed):
    """A triangulated sphere: the convex hull of n points spread evenly over it."""
    from scipy.spatial import ConvexHull
    i = np.arange(n) + 0.5
    z = 1 - 2 * i / n
    phi = i * math.pi * (3 - math.sqrt(5))
    r = np.sqrt(1 - z * z)
    tri = ConvexHull(np.stack([r * np.cos(phi), r * np.sin(phi), z], 1)).simplices
    return n, np.concatenate([tri[:, [0, 1]], tri[:, [1, 2]], tri[:, [2, 0]]])


def sparse_geometric(n, seed):
    return geometric(n, seed, degree=3.0)


def contact_chain(n, seed, contacts=0.1):
    """A path of n nodes with a contact from a tenth of them to a node 3 to 12 further on."""
    rng = np.random.default_rng(seed)
    _, chain = path(n, seed)
    u = np.flatnonzero(rng.random(n) < contacts)
    v = u + rng.integers(3, 13, len(u))
    keep = v < n
    return n, np.concatenate([chain, np.stack([u[keep], v[keep]], 1)])


# name -> (make, size)
SHAPES = {
    "cycle-5000": (cycle, 5000),
    "path-20000": (path, 20000),
    "lollipop-5000": (lollipop, 5000),
    "dumbbell-300": (dumbbell, 1000),
    "grid2d-300x300": (grid2d, 90000),
    "bintree-2^15": (binary_tree, 2 ** 15 - 1),
    "sphere-20000": (sphere, 20000),
    "geometric3-20000": (sparse_geometric, 20000),
    "contactchain-20000": (contact_chain, 20000),
}


def write_graph_in(path, n, edges, kept=None, weights=None):
    """kept: None, or (mask as n bytes 0/1, positions as an n x 3 array);
    weights: None, or one number above 0 per edge."""
    edges = np.asarray(edges, dtype="<u4").reshape(-1, 2)
    with open(path, "wb") as f:
        f.write(b"VTGRAPH1" + struct.pack("<IIQ", n, 0 if weights is None else 1, len(edges)))
        f.write(edges.tobytes())
        if weights is not None:
            f.write(np.asarray(weights, dtype="<f8").tobytes())
        if kept is None:
            f.write(bytes(n))
            f.write(bytes(24 * n))
        else:
            mask, pos = kept
            f.write(np.asarray(mask, dtype=np.uint8).tobytes())
            f.write(np.asarray(pos, dtype="<f8").reshape(n, 3).tobytes())


def read_positions(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"VTPOSIT1", "not a positions file"
    n, _ = struct.unpack("<II", data[8:16])
    return np.frombuffer(data[16:], dtype="<f8").reshape(n, 3)
