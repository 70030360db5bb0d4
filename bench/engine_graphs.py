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


def write_graph_in(path, n, edges, kept=None):
    """kept: None, or (mask as n bytes 0/1, positions as an n x 3 array)."""
    edges = np.asarray(edges, dtype="<u4").reshape(-1, 2)
    with open(path, "wb") as f:
        f.write(b"VTGRAPH1" + struct.pack("<IIQ", n, 0, len(edges)))
        f.write(edges.tobytes())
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
