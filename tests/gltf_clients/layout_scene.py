"""The scene of a layout, recomputed here for the glTF checks by a route of
its own: this reader, fit and edge rule are written again in Python from the
documented rules, sharing no code with the converter.

- Positions are shifted so that each axis starts at 0, scaled by
  20 / (largest axis extent), then centred on their mean.
- Each node's sphere has radius 0.2 * sqrt(list length), the list counting
  the node itself and every neighbour entry.
- An edge is drawn for every neighbour entry n of node j with n > j, unless
  the two centres lie no more than 0.4 apart or the cylinder's height
  (length - 0.4) would be 5e-7 or less; its cylinder runs on the segment,
  from 0.2 past one centre to 0.2 short of the other.

The VRML world holds the same scene with six decimals, which puts the ends
of a cylinder lying almost along x up to about 1e-4 away from it (8.7e-5
among the 300,000 edges of the 100,000-node bench layout); these exact
values are what the glTF worlds are checked against.

    python3 layout_scene.py LAYOUT.uugxyz EXPECTED.bin [--no-edges]

writes the scene for the three.js check as little-endian binary: the sphere
and edge counts (two 64-bit integers), then x y z r of every sphere and
ax ay az bx by bz of every edge (64-bit floats), in the world's order.
The layouts read here are plain ones (the examples and generated layouts).
"""

import math
import re
import struct
import sys
from array import array

EXTENT = 20.0
RADIUS_UNIT = 0.2
LARGEST_HIDDEN_HEIGHT = 5e-7


def read_layout(text):
    lines = [line for line in text.split("\n")]
    at = 0
    while lines[at].startswith("%"):
        at += 1
    nodes = int(lines[at].split()[0])
    positions, lists = [], []
    for line in lines[at + 1:at + 1 + nodes]:
        words = [w for w in re.split(r"[ \t,]+", line.strip()) if w]
        positions.append([float(w) for w in words[:3]])
        lists.append([int(w) - 1 for w in words[3:]])
    return positions, lists


def fit(positions):
    if not positions:
        return positions
    low = [min(p[a] for p in positions) for a in range(3)]
    high = [max(p[a] for p in positions) for a in range(3)]
    divisor = max(high[a] - low[a] for a in range(3))
    if divisor == 0:
        scaled = [[0.0, 0.0, 0.0] for _ in positions]
    else:
        scaled = [[EXTENT * (p[a] - low[a]) / divisor for a in range(3)] for p in positions]
    means = [sum(p[a] for p in scaled) / len(scaled) for a in range(3)]
    return [[p[a] - means[a] for a in range(3)] for p in scaled]


def scene(text, show_edges=True):
    """{"spheres": [[x, y, z, r], ...], "edges": [[ax, ay, az, bx, by, bz], ...]}"""
    positions, lists = read_layout(text)
    centres = fit(positions)
    spheres = [c + [math.sqrt(1 + len(lists[i])) * RADIUS_UNIT] for i, c in enumerate(centres)]
    edges = []
    for j, neighbours in enumerate(lists if show_edges else []):
        for n in neighbours:
            if n <= j:
                continue
            a, b = centres[j], centres[n]
            dx, dy, dz = b[0] - a[0], b[1] - a[1], b[2] - a[2]
            length = math.sqrt(dz * dz + dy * dy + dx * dx)
            if not length > 2 * RADIUS_UNIT or not length - 2 * RADIUS_UNIT > LARGEST_HIDDEN_HEIGHT:
                continue
            u = [dx / length, dy / length, dz / length]
            edges.append([a[i] + RADIUS_UNIT * u[i] for i in range(3)] +
                         [b[i] - RADIUS_UNIT * u[i] for i in range(3)])
    return {"spheres": spheres, "edges": edges}


if __name__ == "__main__":
    with open(sys.argv[1]) as layout:
        found = scene(layout.read(), "--no-edges" not in sys.argv[3:])
    values = array("d")
    for shape in found["spheres"] + found["edges"]:
        values.extend(shape)
    if sys.byteorder != "little":
        values.byteswap()
    with open(sys.argv[2], "wb") as out:
        out.write(struct.pack("<qq", len(found["spheres"]), len(found["edges"])))
        values.tofile(out)
