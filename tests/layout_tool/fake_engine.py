#!/usr/bin/python3
"""A stand-in for vantrel-engine that keeps its file contract, for the
tests of vantrel-layout's side of it: it checks GRAPH_IN, notes its
command line and the graph it read (with its weights, or null) in
$FAKE_ENGINE_LOG (JSON), and writes
POSITIONS_OUT: kept nodes where they were kept, node i elsewhere at
(i, i % 7, i % 5); with --communities FILE, node i in community i % 3
(POSITIONS_OUT then may be left out). $FAKE_ENGINE_FAIL makes it fail with that message,
$FAKE_ENGINE_SLEEP makes it wait that many seconds first; SIGTERM
meanwhile is noted in $FAKE_ENGINE_LOG.stopped."""

import json
import os
import signal
import struct
import sys
import time

arguments = sys.argv[1:]
communities_out = arguments[arguments.index("--communities") + 1] if "--communities" in arguments else None
if communities_out is not None and arguments[-2] == communities_out:
    graph_in, positions_out = arguments[-1], None
else:
    graph_in, positions_out = arguments[-2], arguments[-1]
with open(graph_in, "rb") as f:
    data = f.read()
magic, n, flags, m = struct.unpack_from("<8sIIQ", data, 0)
assert magic == b"VTGRAPH1" and flags in (0, 1), "bad header"
edge_bytes = 16 if flags else 8
assert len(data) == 24 + edge_bytes * m + n + 24 * n, "bad size"
edges = [struct.unpack_from("<II", data, 24 + 8 * i) for i in range(m)]
weights = list(struct.unpack_from(f"<{m}d", data, 24 + 8 * m)) if flags else None
after = 24 + edge_bytes * m
pinned = list(data[after:after + n])
kept = [struct.unpack_from("<3d", data, after + n + 24 * i) for i in range(n)]
with open(os.environ["FAKE_ENGINE_LOG"], "w") as f:
    json.dump({"arguments": arguments, "n": n, "edges": edges, "weights": weights, "pinned": pinned,
               "kept": [list(k) for i, k in enumerate(kept) if pinned[i]]}, f)
def stopped(signum, frame):
    # The run that started this engine stopped it: it must be able to.
    with open(os.environ["FAKE_ENGINE_LOG"] + ".stopped", "w") as f:
        f.write(f"{signum}\n")
    sys.exit(1)


signal.signal(signal.SIGTERM, stopped)
time.sleep(float(os.environ.get("FAKE_ENGINE_SLEEP", "0")))
if os.environ.get("FAKE_ENGINE_FAIL"):
    sys.stderr.write("\rlevel 1 of 3\n")  # progress that comes first
    sys.stderr.write(f"vantrel-engine: {os.environ['FAKE_ENGINE_FAIL']}\n")
    sys.exit(1)
if "--progress" in arguments:
    sys.stderr.write("\rvantrel-engine: level 1, iteration 1")
if communities_out is not None:
    with open(communities_out, "wb") as f:
        f.write(struct.pack("<8sII", b"VTCOMMS1", n, min(n, 3)))
        f.write(b"".join(struct.pack("<I", i % 3) for i in range(n)))
if positions_out is None:
    sys.exit(0)
out = [kept[i] if pinned[i] else (float(i), float(i % 7), float(i % 5)) for i in range(n)]
part = positions_out + ".part"
with open(part, "wb") as f:
    f.write(struct.pack("<8sII", b"VTPOSIT1", n, 0))
    f.write(b"".join(struct.pack("<3d", *p) for p in out))
os.replace(part, positions_out)
