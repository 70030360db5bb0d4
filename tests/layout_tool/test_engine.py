#!/usr/bin/python3
"""vantrel-layout's side of the native engine: when "auto" takes it, the
GRAPH_IN it writes, the options it passes, the POSITIONS_OUT it reads,
the engine's failure as one line, an ending signal while it runs, and a
clear refusal when it is not there. A stand-in (fake_engine.py) keeps the
engine's contract. The real vantrel-engine, when it is built beside the
tool, is RealEngine's, run on its own:

    test_engine.py TOOL VANTREL [real-engine]
"""

import json
import os
import pty
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import PYTHON, TOOL, ToolCase, main, read_layout  # noqa: E402

FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_engine.py")
REAL = os.path.join(os.path.dirname(os.path.realpath(TOOL)), "vantrel-engine")


def ring(n):
    """A ring of n nodes, each edge twice, and a self loop."""
    return "".join(f"{i} {(i + 1) % n}\n{(i + 1) % n} {i}\n" for i in range(n)) + "0 0\n"


class Engine(ToolCase):
    def fake(self, *arguments, status=0, **env):
        log = self.path("engine.json")
        result = self.tool(*arguments, env=dict(VANTREL_ENGINE=FAKE, FAKE_ENGINE_LOG=log, **env), status=status)
        with open(log) as f:
            return result, json.load(f)

    def test_auto_takes_the_engine_above_the_spring_limit(self):
        graph = self.write("ring.edges", ring(1001))
        result, seen = self.fake(graph, self.path("out.uugxyz"))
        arguments = seen["arguments"]
        self.assertEqual(arguments[:4], ["--threads", "0", "--seed", "1"])
        self.assertNotIn("--progress", arguments)  # standard error is not a terminal
        self.assertTrue(all(os.path.isabs(a) for a in arguments[-2:]), arguments)
        self.assertEqual((seen["n"], len(seen["edges"])), (1001, 1001))  # repeated edges and the loop dropped
        comments, rows = read_layout(self.path("out.uugxyz"))
        self.assertIn("% laid out by vantrel-layout (native, seed 1)", comments)
        self.assertEqual([r[0] for r in rows[:3]], [(0, 0, 0), (1, 1, 1), (2, 2, 2)])
        self.assertEqual(rows[1000][0], (1000.0, 1000 % 7, 1000 % 5))
        self.no_leftovers()

    def test_auto_takes_the_engine_for_small_graphs_too(self):
        # Below the spring limit the engine's stress layout is the default;
        # without the engine, the spring layout.
        graph = self.write("ring.edges", ring(12))
        _, seen = self.fake(graph, self.path("out.uugxyz"))
        self.assertEqual(seen["n"], 12)
        comments, _ = read_layout(self.path("out.uugxyz"))
        self.assertIn("% laid out by vantrel-layout (native, seed 1)", comments)
        self.tool(graph, self.path("out.uugxyz"), env={"VANTREL_ENGINE": self.path("none")}, status=0)
        comments, _ = read_layout(self.path("out.uugxyz"))
        self.assertIn("% laid out by vantrel-layout (spring, seed 1)", comments)

    def test_networkx_is_not_needed_above_the_spring_limit(self):
        # networkx never holds a large graph: hidden, the run is the same.
        hidden = self.path("hide")
        os.makedirs(os.path.join(hidden, "networkx"))
        with open(os.path.join(hidden, "networkx", "__init__.py"), "w") as f:
            f.write("raise ImportError('hidden by the test')\n")
        graph = self.write("ring.edges", ring(1001))
        self.fake(graph, self.path("out.uugxyz"), PYTHONPATH=hidden)
        _, rows = read_layout(self.path("out.uugxyz"))
        self.assertEqual(len(rows), 1001)

    def test_threads_seed_and_kept_positions_reach_the_engine(self):
        graph = self.write("g.json", '{"nodes": [{"id": "a", "x": 1.5, "y": -2, "z": 1e-3}, {"id": "b"}, {"id": "c"}],'
                                     ' "links": [{"source": "a", "target": "b"}, {"source": "b", "target": "c"}]}')
        result, seen = self.fake("--engine", "native", "--threads", "3", "--seed", "9", "--quiet", graph,
                                 self.path("out.uugxyz"))
        self.assertEqual(seen["arguments"][:5], ["--threads", "3", "--seed", "9", "--quiet"])
        self.assertEqual((seen["pinned"], seen["kept"], seen["edges"]), ([1, 0, 0], [[1.5, -2, 1e-3]], [[0, 1], [1, 2]]))
        _, rows = read_layout(self.path("out.uugxyz"))
        self.assertEqual([r[0] for r in rows], [(1.5, -2.0, 0.001), (1.0, 1.0, 1.0), (2.0, 2.0, 2.0)])
        self.assertEqual(result.stderr, b"")

    def test_a_failing_engine_is_one_line_and_touches_nothing(self):
        graph = self.write("ring.edges", ring(5))
        self.write("out.uugxyz", "old\n")
        result, _ = self.fake("--engine", "native", graph, self.path("out.uugxyz"), status=1,
                              FAKE_ENGINE_FAIL="GRAPH_IN: truncated file")
        self.refused(result, 1, "vantrel-layout: the layout engine failed: GRAPH_IN: truncated file")
        with open(self.path("out.uugxyz")) as f:
            self.assertEqual(f.read(), "old\n")

    def test_an_absent_engine(self):
        graph = self.write("ring.edges", ring(1001))
        env = {"VANTREL_ENGINE": self.path("none")}
        self.refused(self.tool("--engine", "native", graph, self.path("out.uugxyz"), env=env), 1,
                     "--engine native: vantrel-engine is not found ($VANTREL_ENGINE, beside vantrel-layout, "
                     "or ../lib/vantrel/ from its folder)")
        # auto goes on to the next engine.
        self.tool("--engine", "auto", graph, self.path("out.uugxyz"), env=env, status=0)
        comments, _ = read_layout(self.path("out.uugxyz"))
        self.assertRegex(comments[0], r"\((sfdp|igraph), seed 1\)")

    def test_an_ending_signal_while_the_engine_runs(self):
        graph = self.write("ring.edges", ring(5))
        log = self.path("engine.json")
        run = subprocess.Popen([PYTHON, TOOL, "--engine", "native", graph, self.path("out.uugxyz")],
                               stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=self.tmp, VANTREL_ENGINE=FAKE,
                                                                FAKE_ENGINE_LOG=log, FAKE_ENGINE_SLEEP="60"))
        deadline = time.monotonic() + 30
        while not os.path.exists(log) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(len(os.listdir(self.tmp)), 1, "the engine's folder")
        started = time.monotonic()
        run.send_signal(signal.SIGTERM)
        run.communicate(timeout=30)
        self.assertEqual(run.returncode, -signal.SIGTERM)
        self.assertLess(time.monotonic() - started, 20, "the engine was not stopped")
        with open(log + ".stopped") as f:  # by SIGTERM, which it did not have blocked
            self.assertEqual(f.read(), f"{int(signal.SIGTERM)}\n")
        self.assertFalse(os.path.exists(self.path("out.uugxyz")))
        self.no_leftovers()

    def test_progress_on_a_terminal(self):
        graph = self.write("ring.edges", ring(1001))
        log = self.path("engine.json")
        leader, follower = pty.openpty()
        run = subprocess.run([PYTHON, TOOL, graph, self.path("out.uugxyz")], stderr=follower,
                             env=dict(os.environ, TMPDIR=self.tmp, VANTREL_ENGINE=FAKE, FAKE_ENGINE_LOG=log))
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(leader)
        self.assertEqual(run.returncode, 0, shown)
        with open(log) as f:
            self.assertIn("--progress", json.load(f)["arguments"])
        self.assertIn(b"vantrel-layout: reading ", shown)
        self.assertIn(b"vantrel-engine: level 1, iteration 1", shown)
        self.assertIn(b"vantrel-layout: 1001 nodes, 1001 edges", shown)


class RealEngine(ToolCase):
    """The engine the build makes, when it is there (CI runs this class as
    a test of its own)."""

    def test_the_real_engine(self):
        if not os.access(REAL, os.X_OK):
            self.skipTest(f"{REAL} is not built")
        graph = self.write("g.json", '{"nodes": [{"id": "a", "x": 10, "y": 20, "z": 30}, {"id": "b"}, {"id": "c"}, '
                                     '{"id": "d"}], "links": [{"source": "a", "target": "b"}, {"source": "b", "target": "c"}]}')
        for threads in ("1", "4"):
            self.tool("--engine", "native", "--threads", threads, graph, self.path(f"t{threads}.uugxyz"), status=0,
                      env={"VANTREL_ENGINE": ""})
        _, rows = read_layout(self.path("t1.uugxyz"))
        self.assertEqual(read_layout(self.path("t4.uugxyz"))[1], rows)  # the same whatever the thread count
        self.assertEqual(rows[0][0], (10.0, 20.0, 30.0))
        self.converts(self.path("t1.uugxyz"), 4)


if __name__ == "__main__":
    main()
