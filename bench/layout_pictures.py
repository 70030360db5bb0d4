#!/usr/bin/python3
"""Pictures of chains, rings and sheets as vantrel-engine and sfdp lay them out.

    bench/layout_pictures.py [--engine build/vantrel-engine] [--out docs/images] [--seed 1]
                             [--shapes cycle-5000,...]

For a cycle of 5,000 nodes, a path of 20,000, the 300 x 300 grid, the
dumbbell and the chain with local contacts (engine_graphs.SHAPES), both layouts are made (as layout_quality.py
makes them), turned onto their principal axes and drawn side by side, seen
from 60 degrees above their first two axes, in OUT/shape-NAME.png. Each panel's title gives the normalised
stress and the thickness: the smallest principal spread over the largest
(0 for a flat sheet or a straight line).
"""
import argparse
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_graphs import SHAPES  # noqa: E402
from layout_quality import run_engine, run_sfdp, simple_csr, stress  # noqa: E402

PICTURED = ["cycle-5000", "path-20000", "grid2d-300x300", "dumbbell-300", "contactchain-20000"]


def principal(pos):
    centred = pos - pos.mean(axis=0)
    _, sv, vt = np.linalg.svd(centred, full_matrices=False)
    return centred @ vt.T, sv / max(sv[0], 1e-300)


def draw(ax, pos, edges, title):
    from mpl_toolkits.mplot3d.art3d import Line3DCollection
    segments = pos[np.asarray(edges).reshape(-1, 2)]
    width = 0.15 if len(segments) > 50000 else 0.4
    ax.add_collection(Line3DCollection(segments, linewidths=width, colors="#1f4e79"))
    low, high = pos.min(axis=0), pos.max(axis=0)
    middle, half = (low + high) / 2, (high - low).max() / 2
    for set_limits, m in zip((ax.set_xlim, ax.set_ylim, ax.set_zlim), middle):
        set_limits(m - half, m + half)
    ax.set_box_aspect((1, 1, 1))
    ax.view_init(elev=60, azim=-60)
    ax.set_axis_off()
    ax.set_title(title, fontsize=9)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default=os.path.join(here, "..", "build", "vantrel-engine"))
    ap.add_argument("--out", default=os.path.join(here, "..", "docs", "images"))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--threads", type=int, default=8)
    ap.add_argument("--shapes", default=",".join(PICTURED), help="a list of engine_graphs.SHAPES names")
    args = ap.parse_args()
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    with tempfile.TemporaryDirectory() as work:
        for name in args.shapes.split(","):
            make, size = SHAPES[name]
            n, edges = make(size, 1000 + args.seed)
            adj = simple_csr(n, edges)
            fig = plt.figure(figsize=(8, 4), dpi=110)
            for column, (who, run) in enumerate([
                    ("vantrel-engine", lambda: run_engine(args.engine, n, edges, args.seed, args.threads, work)),
                    ("sfdp -Gdimen=3", lambda: run_sfdp(n, edges, args.seed, work))]):
                pos, _, _ = run()
                turned, spread = principal(pos)
                ax = fig.add_subplot(1, 2, column + 1, projection="3d")
                draw(ax, turned, edges, f"{who}\nstress {stress(adj, pos, args.seed):.3f}, "
                                        f"thickness {spread[2]:.2f}")
            fig.suptitle(name, fontsize=10)
            fig.tight_layout()
            path = os.path.join(args.out, f"shape-{name.split('-')[0]}.png")
            fig.savefig(path)
            plt.close(fig)
            print(path, flush=True)


if __name__ == "__main__":
    main()
