#!/usr/bin/python3
"""Speed, memory and thread-count determinism of vantrel-engine.

    bench/engine_speed.py [--engine build/vantrel-engine] [--sizes 100000,1000000]
                          [--degree 6] [--threads 15] [--check-threads 1,3,8]

Random graphs of the given average degree (1M nodes, 3M edges at degree 6),
no positions. For each size: wall time and peak resident memory of one run on
--threads workers, then the same seed on each --check-threads count, whose
positions must equal the first run's byte for byte.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from engine_graphs import random_sparse, write_graph_in  # noqa: E402


def run(engine, threads, gin, pout):
    t = time.monotonic()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", engine, "--threads", str(threads), "--seed", "1",
                           gin, pout], capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit("engine failed: " + proc.stderr)
    return time.monotonic() - t, int(proc.stderr.strip().splitlines()[-1]) / 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default=os.path.join(here, "..", "build", "vantrel-engine"))
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--degree", type=float, default=6.0)
    ap.add_argument("--threads", type=int, default=15)
    ap.add_argument("--check-threads", default="1,3,8")
    args = ap.parse_args()
    print("| nodes | edges | threads | wall s | peak MB | same bytes on threads |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for n in [int(s) for s in args.sizes.split(",")]:
            _, edges = random_sparse(n, 1, args.degree)
            gin = os.path.join(work, "g.bin")
            write_graph_in(gin, n, edges)
            first = os.path.join(work, "first.pos")
            wall, mb = run(args.engine, args.threads, gin, first)
            same = []
            for t in [int(s) for s in args.check_threads.split(",") if s]:
                other = os.path.join(work, "other.pos")
                run(args.engine, t, gin, other)
                with open(first, "rb") as a, open(other, "rb") as b:
                    same.append(f"{t}: {'yes' if a.read() == b.read() else 'NO'}")
            print(f"| {n} | {len(edges)} | {args.threads} | {wall:.1f} | {mb:.0f} | {', '.join(same)} |",
                  flush=True)


if __name__ == "__main__":
    main()
