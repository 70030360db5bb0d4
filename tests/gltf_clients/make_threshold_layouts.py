"""Writes two layouts at the two sides of the instancing threshold: one of
exactly THRESHOLD shapes (a glTF node per shape) and one of THRESHOLD + 1
(instanced). Nodes lie on a helix, each joined to the next, far enough apart
that every edge is drawn.

    python3 make_threshold_layouts.py THRESHOLD FOLDER
"""

import math
import sys


def write(path, nodes, chained):
    """`nodes` nodes, the first `chained` of them joined in a chain."""
    with open(path, "w") as out:
        out.write(f"% helix: {nodes} nodes, {chained - 1} edges\n{nodes} {chained - 1}\n")
        for i in range(nodes):
            a = i * 0.05
            words = [f"{30 * math.cos(a):.6f}", f"{0.001 * i:.6f}", f"{30 * math.sin(a):.6f}"]
            if 0 < i < chained:
                words.append(str(i))
            if i + 1 < chained:
                words.append(str(i + 2))
            out.write(" ".join(words) + "\n")


threshold, folder = int(sys.argv[1]), sys.argv[2]
half = threshold // 2
if threshold % 2 == 0:
    write(f"{folder}/at-threshold.uugxyz", half + 1, half)        # half + 1 spheres, half - 1 edges
    write(f"{folder}/past-threshold.uugxyz", half + 1, half + 1)  # half + 1 spheres, half edges
else:
    write(f"{folder}/at-threshold.uugxyz", half + 1, half + 1)    # half + 1 spheres, half edges
    write(f"{folder}/past-threshold.uugxyz", half + 2, half + 1)
