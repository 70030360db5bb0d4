#!/usr/bin/env python3
"""Writes the example layouts of this folder. Run it from anywhere:
python3 examples/make_examples.py. Every edge stands on the lines of both
of its ends, as layout programs write it."""

import itertools
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, comment, points, edges):
    neighbours = [[] for _ in points]
    for a, b in edges:
        neighbours[a].append(b)
        neighbours[b].append(a)
    lines = ["% " + line for line in comment]
    lines.append(f"{len(points)} {len(edges)}")
    for p, ns in zip(points, neighbours):
        coords = " ".join(f"{c:.6g}" for c in p)
        lines.append(" ".join([coords] + [str(n + 1) for n in sorted(ns)]))
    with open(os.path.join(HERE, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def edges_at_distance(points, distance):
    return [(a, b) for a, b in itertools.combinations(range(len(points)), 2)
            if abs(math.dist(points[a], points[b]) - distance) < 1e-6]


def tetrahedron():
    points = [(1, 1, 1), (1, -1, -1), (-1, 1, -1), (-1, -1, 1)]
    write("tetrahedron.uugxyz", ["tetrahedron: 4 nodes, 6 edges"], points,
          list(itertools.combinations(range(4), 2)))


def cube():
    points = list(itertools.product((0, 1), repeat=3))
    write("cube.uugxyz", ["cube: 8 nodes, 12 edges"], points, edges_at_distance(points, 1))


def c60():
    # Truncated icosahedron: the even permutations of (0, +-1, +-3f),
    # (+-1, +-(2+f), +-2f) and (+-f, +-2, +-(2f+1)); edges have length 2.
    f = (1 + math.sqrt(5)) / 2
    even = [(0, 1, 2), (1, 2, 0), (2, 0, 1)]
    points = set()
    for base in [(0, 1, 3 * f), (1, 2 + f, 2 * f), (f, 2, 2 * f + 1)]:
        for signs in itertools.product((1, -1), repeat=3):
            signed = tuple(c * s for c, s in zip(base, signs))
            for perm in even:
                points.add(tuple(round(signed[i], 9) + 0.0 for i in perm))
    points = sorted(points)
    edges = edges_at_distance(points, 2)
    assert len(points) == 60 and len(edges) == 90
    write("c60.uugxyz", ["C60-style cage (truncated icosahedron): 60 nodes, 90 edges"],
          points, edges)


def grid(name, n, comment):
    points = list(itertools.product(range(n), repeat=3))
    write(name, [comment], points, edges_at_distance(points, 1))


def random_graph():
    # A random geometric graph in a unit cube: a few thousand nodes, each
    # joined to its near neighbours, the kind of layout a 3D force-directed
    # program produces for a sparse graph.
    rng = random.Random(20261222)
    n = 3000
    points = [(rng.random(), rng.random(), rng.random()) for _ in range(n)]
    cell = 0.08
    buckets = {}
    for i, p in enumerate(points):
        buckets.setdefault(tuple(int(c / cell) for c in p), []).append(i)
    edges = []
    for i, p in enumerate(points):
        key = tuple(int(c / cell) for c in p)
        for d in itertools.product((-1, 0, 1), repeat=3):
            for j in buckets.get(tuple(k + o for k, o in zip(key, d)), []):
                if j > i and math.dist(p, points[j]) < cell:
                    edges.append((i, j))
    write("random3000.uugxyz",
          [f"random geometric graph: {n} nodes, {len(edges)} edges, seed 20261222"],
          points, edges)


if __name__ == "__main__":
    tetrahedron()
    cube()
    c60()
    grid("grid5.uugxyz", 5, "3D grid 5 x 5 x 5: 125 nodes, 300 edges")
    random_graph()
