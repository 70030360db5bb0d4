#!/usr/bin/python3
"""vantrel-layout's side of the native engine: when "auto" takes it, the
GRAPH_IN it writes, the options it passes, the POSITIONS_OUT it reads,
the engine's failure as one line, an ending signal while it runs, and a
clear refusal when it is not there, and the temporary folders of ended
runs cleared, never a live one's. A stand-in (fake_engine.py) keeps the
engine's contract. The real vantrel-engine, when it is built beside the
tool, is RealEngine's, run on its own (also: the engine ends with a tool
killed outright):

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
from support import PYTHON, TOOL, ToolCase, main, read_layout, read_table  # noqa: E402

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
        # The same run finds the communities (the stand-in's: i % 3, which
        # their numbering by size, ties by first node, keeps).
        self.assertIn("--communities", arguments)
        _, _, table = read_table(self.path("out.names.tsv"))
        self.assertEqual([r["community"] for r in table], [str(i % 3) for i in range(1001)])
        self.no_leftovers()

    def test_communities_alone_when_another_engine_lays_out(self):
        # Every position kept: the engine runs for the communities alone.
        graph = self.write("ring.gml", "graph [\n" + "".join(
            f"node [ id {i} label \"n{i}\" graphics [ x {i} y {i % 9} z 1 ] ]\n" for i in range(1500)) + "".join(
            f"edge [ source {i} target {(i + 1) % 1500} ]\n" for i in range(1500)) + "]\n")
        result, seen = self.fake("--threads", "2", graph, self.path("out.uugxyz"))
        arguments = seen["arguments"]
        self.assertEqual(arguments[:4], ["--threads", "2", "--seed", "1"])
        self.assertEqual(arguments[-3], "--communities")
        _, _, table = read_table(self.path("out.names.tsv"))
        self.assertEqual([r["community"] for r in table], [str(i % 3) for i in range(1500)])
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

    def test_a_live_runs_folder_survives_a_later_run_and_an_ended_runs_does_not(self):
        """A later run clears the temporary folders of runs that have ended
        (their lock free), never a live run's, nor a folder without a lock."""
        graph = self.write("ring.edges", ring(5))
        log = self.path("engine.json")
        live = subprocess.Popen([PYTHON, TOOL, "--engine", "native", graph, self.path("a.uugxyz")],
                                stderr=subprocess.PIPE, env=dict(os.environ, TMPDIR=self.tmp, VANTREL_ENGINE=FAKE,
                                                                 FAKE_ENGINE_LOG=log, FAKE_ENGINE_SLEEP="60"))
        deadline = time.monotonic() + 30
        while not os.path.exists(log) and time.monotonic() < deadline:
            time.sleep(0.02)
        [held] = os.listdir(self.tmp)
        ended = os.path.join(self.tmp, "vantrel-layout-ended")
        os.mkdir(ended)
        for name in ("lock", "graph.vtgraph"):
            open(os.path.join(ended, name), "w").close()
        unlocked = os.path.join(self.tmp, "vantrel-layout-unlocked")
        os.mkdir(unlocked)
        self.tool("--engine", "native", graph, self.path("b.uugxyz"), status=0,
                  env=dict(VANTREL_ENGINE=FAKE, FAKE_ENGINE_LOG=self.path("b.json")))
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted([held, "vantrel-layout-unlocked"]))
        live.send_signal(signal.SIGTERM)
        live.communicate(timeout=30)
        os.rmdir(unlocked)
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

    def test_the_engine_ends_with_a_killed_tool(self):
        """SIGKILL to the tool while the engine runs: the engine stops, and
        the next run clears the folder the killed run left."""
        if not os.access(REAL, os.X_OK):
            self.skipTest(f"{REAL} is not built")
        graph = self.write("ring.edges", ring(300000))  # some seconds of layout on one thread
        run = subprocess.Popen([PYTHON, TOOL, "--engine", "native", "--threads", "1", graph, self.path("r.uugxyz")],
                               stderr=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=self.tmp, VANTREL_ENGINE=""))
        engine = None
        deadline = time.monotonic() + 120
        while engine is None and run.poll() is None and time.monotonic() < deadline:
            engine = next((pid for pid in children(run.pid) if command_of(pid) == "vantrel-engine"), None)
            time.sleep(0.01)
        self.assertIsNotNone(engine, "the engine never ran")
        run.kill()
        run.wait()
        deadline = time.monotonic() + 3
        while is_running(engine) and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(is_running(engine), "the engine outlived the tool")
        self.assertEqual(len(os.listdir(self.tmp)), 1, "the killed run's folder")
        small = self.write("g.edges", "a b\nb c\n")
        self.tool("--engine", "native", small, self.path("g.uugxyz"), status=0, env={"VANTREL_ENGINE": ""})
        self.no_leftovers()

    def test_weights_reach_the_real_engine(self):
        # The tool's graph file with weights, read by the engine itself: a
        # ring of 40 whose every fourth edge weighs 30 lays those edges
        # shorter, the same on every thread count; equal weights are the
        # bytes of none.
        if not os.access(REAL, os.X_OK):
            self.skipTest(f"{REAL} is not built")
        import math
        heavy = {i for i in range(40) if i % 4 == 0}

        def run(name, weights, *arguments):
            self.write(name, "".join(f"n{i} n{(i + 1) % 40} {weights(i)}\n" for i in range(40)))
            self.tool("--engine", "native", *arguments, self.path(name), self.path("out.uugxyz"), status=0,
                      env={"VANTREL_ENGINE": ""})
            with open(self.path("out.uugxyz"), "rb") as f:
                data = f.read()
            return data.split(b"\n", 2)[2], read_layout(self.path("out.uugxyz"))[1]
        plain, _ = run("g.ncol", lambda i: 2, "--weight", "none")
        self.assertEqual(run("g.ncol", lambda i: 2)[0], plain)
        laid = [run("w.ncol", lambda i: 30 if i in heavy else 1, "--threads", t) for t in ("1", "3")]
        self.assertEqual(laid[0][0], laid[1][0])
        self.assertNotEqual(laid[0][0], plain)
        rows = laid[0][1]
        length = [math.dist(rows[i][0], rows[(i + 1) % 40][0]) for i in range(40)]
        self.assertLess(sum(length[i] for i in heavy) / len(heavy),
                        0.7 * sum(length[i] for i in range(40) if i not in heavy) / (40 - len(heavy)))


def children(pid):
    """The processes whose parent is `pid`."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(name))
            except (OSError, ValueError, IndexError):
                pass
    return found


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def is_running(pid):
    """Alive and not a zombie waiting for its new parent to collect it."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


if __name__ == "__main__":
    main()
