#!/usr/bin/python3
"""The Python module vantrel: a graph of networkx, igraph or pandas gives
the same layout and node table as vantrel-layout gives the same graph
written to a file; positions from pos= and from node attributes; the
calls' options read as the tool's, their refusals its messages; the engine
and the converter found from the module's own place whatever runs it.

    test_module.py MODULE_FOLDER VANTREL

Exit 77 (skipped) when a case needs something that is missing.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

MODULES, VANTREL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TOOL = os.path.join(os.path.dirname(VANTREL), "vantrel-layout")
sys.path.insert(0, MODULES)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "layout_tool"))
sys.argv[1:] = []  # support.py reads TOOL and VANTREL from here
sys.argv += [TOOL, VANTREL]
from support import read_layout, read_table  # noqa: E402


def have(name):
    try:
        __import__(name)
        return True
    except ImportError:
        return False


if not have("numpy"):
    print("numpy (python3-numpy) is not installed: the module not checked")
    sys.exit(77)
import vantrel  # noqa: E402


class ModuleCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)
        self.old_tmp = os.environ.get("TMPDIR")
        os.environ["TMPDIR"] = self.tmp
        tempfile.tempdir = None

    def tearDown(self):
        if self.old_tmp is None:
            os.environ.pop("TMPDIR", None)
        else:
            os.environ["TMPDIR"] = self.old_tmp
        tempfile.tempdir = None
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def tool(self, *arguments):
        result = subprocess.run([sys.executable, TOOL, "--quiet", *arguments], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


class SameAsTheTool(ModuleCase):
    """A graph handed over in memory is the graph the tool reads from a file."""

    def same(self, written, graph, **call):
        vantrel.write(graph, self.path("mem.uugxyz"), quiet=True, **call)
        self.tool(written, self.path("file.uugxyz"))
        _, mem_rows = read_layout(self.path("mem.uugxyz"))
        _, file_rows = read_layout(self.path("file.uugxyz"))
        self.assertEqual(mem_rows, file_rows)
        _, mem_header, mem_table = read_table(self.path("mem.names.tsv"))
        _, file_header, file_table = read_table(self.path("file.names.tsv"))
        # The columns in the order each declares them (a GraphML file's
        # keys are in the writer's order), the same values.
        self.assertEqual(sorted(mem_header), sorted(file_header))
        self.assertEqual(mem_table, file_table)
        return mem_header, mem_table

    def test_networkx_graphs(self):
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        cases = []
        g = nx.les_miserables_graph()
        for i, node in enumerate(g.nodes):
            g.nodes[node].update(rank=i, ratio=i / 7, title=f"Monsieur {node}")
        cases.append(("undirected, attributes of three types", g))
        d = nx.DiGraph([(1, 2), (2, 3), (3, 1), (3, 4), (4, 3)])
        cases.append(("directed, integer nodes, an edge both ways", d))
        p = nx.path_graph(5)
        for n in p.nodes:
            p.nodes[n].update(x=float(n), y=n * 0.5, z=-1.0)
        p.add_node("alone", x=9.0, y=9.0)
        cases.append(("every position as attributes x y z, one without z", p))
        for what, graph in cases:
            with self.subTest(what):
                nx.write_graphml(graph, self.path("g.graphml"))
                _, table = self.same(self.path("g.graphml"), graph)
                self.assertEqual([r["name"] for r in table], [str(n) for n in graph.nodes])

    def test_igraph_graph(self):
        # Its vertices are keyed by their names (a GraphML file of igraph's
        # keys them n0, n1, ... and carries the name as attr:name).
        if not have("igraph"):
            self.skipTest("igraph (python3-igraph) is not installed")
        import igraph
        g = igraph.Graph.Famous("Zachary")
        g.vs["name"] = [f"m{i}" for i in range(g.vcount())]
        g.vs["club"] = ["Mr Hi" if i < 17 else "Officer" for i in range(g.vcount())]
        g.es["weight"] = list(range(g.ecount()))
        vantrel.write(g, self.path("mem.uugxyz"), quiet=True)
        _, header, table = read_table(self.path("mem.names.tsv"))
        self.assertEqual(header, ["index", "id", "name", "label", "club", "degree", "community"])
        self.assertEqual([(r["name"], r["club"], r["degree"]) for r in table[:2]],
                         [("m0", "Mr Hi", "16"), ("m1", "Mr Hi", "9")])
        laid = vantrel.layout(g)
        self.assertEqual(list(laid)[:2], ["m0", "m1"])

    def test_pandas_tables(self):
        if not have("pandas"):
            self.skipTest("pandas (python3-pandas) is not installed")
        import pandas as pd
        edges = pd.DataFrame({"Source": ["a", "b", "c", "d"], "Target": ["b", "c", "a", "a"],
                              "weight": [1.5, 2.0, None, 4.0]})
        nodes = pd.DataFrame({"id": ["e", "a", "b", "c", "d"], "group": ["x", "y", "y", None, "x"]})
        with open(self.path("g.json"), "w") as f:
            json.dump({"nodes": [{"id": "e", "group": "x"}, {"id": "a", "group": "y"}, {"id": "b", "group": "y"},
                                 {"id": "c"}, {"id": "d", "group": "x"}],
                       "links": [dict({"source": s, "target": t}, **({} if pd.isna(w) else {"weight": w}))
                                 for s, t, w in zip(edges.Source, edges.Target, edges.weight)]}, f)
        _, table = self.same(self.path("g.json"), edges, nodes=nodes)
        self.assertEqual([(r["name"], r["group"], r["degree"]) for r in table],
                         [("e", "x", "0"), ("a", "y", "3"), ("b", "y", "2"), ("c", "", "2"), ("d", "x", "1")])
        # Without a node table, the nodes are the edges' ends in order.
        edges[["Source", "Target"]].to_csv(self.path("g.csv"), index=False)
        self.same(self.path("g.csv"), edges[["Source", "Target"]])


class Positions(ModuleCase):
    def graph(self):
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        return nx.cycle_graph(["a", "b", "c", "d"])

    def test_where_positions_come_from(self):
        g = self.graph()
        given = {"a": (1, 2, 3), "b": (4, 5, 6), "c": (7, 8, 9), "d": (0, 0, 1)}
        kept = vantrel.layout(g, pos=given)
        self.assertEqual({n: tuple(p) for n, p in kept.items()}, {n: tuple(map(float, p)) for n, p in given.items()})
        flat = self.graph()
        for n, p in {"a": (1, 2), "b": (3, 4), "c": (5, 6), "d": (7, 8)}.items():
            flat.nodes[n]["pos"] = p
        self.assertEqual(tuple(vantrel.layout(flat)["c"]), (5.0, 6.0, 0.0))
        # Some kept, the others laid out around them; or none kept at all.
        part = vantrel.layout(g, pos={"a": (1, 2, 3)}, seed=4)
        self.assertEqual(tuple(part["a"]), (1.0, 2.0, 3.0))
        anew = vantrel.layout(g, pos=given, ignore_positions=True, seed=4)
        self.assertNotEqual(tuple(anew["a"]), (1.0, 2.0, 3.0))
        # The same seed, the same layout; another seed, another.
        self.assertEqual({n: tuple(p) for n, p in vantrel.layout(g, seed=4).items()},
                         {n: tuple(p) for n, p in vantrel.layout(g, seed=4).items()})
        self.assertNotEqual(tuple(vantrel.layout(g, seed=4)["a"]), tuple(vantrel.layout(g, seed=5)["a"]))

    def test_the_native_engine(self):
        g = self.graph()
        laid = vantrel.layout(g, engine="native", threads=2, seed=9)
        self.assertEqual(sorted(laid), ["a", "b", "c", "d"])
        self.assertTrue(all(len(p) == 3 for p in laid.values()))


class Refusals(ModuleCase):
    def tool_message(self, *arguments):
        result = subprocess.run([sys.executable, TOOL, *arguments], capture_output=True, text=True)
        line = result.stderr.strip()
        self.assertTrue(line.startswith("vantrel-layout: "), line)
        return line[len("vantrel-layout: "):].replace(" (--help lists the options)", "")

    def test_refusals_are_the_tools_messages(self):
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        g = nx.path_graph(3)
        nx.write_edgelist(g, self.path("g.edges"), data=False)
        cases = [({"seed": -1}, ["--seed", "-1"], "g.uugxyz"),
                 ({"engine": "magic"}, ["--engine", "magic"], "g.uugxyz"),
                 ({"threads": "many"}, ["--threads", "many"], "g.uugxyz"),
                 ({}, [], "g.png"),
                 ({"layout": "x.uugxyz", "no_layout": True}, ["--layout", "x.uugxyz", "--no-layout"], "g.html")]
        for call, options, output in cases:
            with self.subTest(call=call, output=output):
                with self.assertRaises(vantrel.Error) as caught:
                    vantrel.write(g, self.path(output), **call)
                self.assertEqual(str(caught.exception), self.tool_message(*options, self.path("g.edges"),
                                                                          self.path(output)))
                self.assertEqual(sorted(os.listdir(self.dir)), ["g.edges", "tmp"])
                self.assertEqual(os.listdir(self.tmp), [])

    def test_what_python_itself_refuses(self):
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        g = nx.path_graph(3)
        cases = [(lambda: vantrel.write(g, self.path("g.html"), sed=3), TypeError, "unexpected keyword argument 'sed'"),
                 (lambda: vantrel.layout([(1, 2)]), TypeError, "not builtins.list"),
                 (lambda: vantrel.layout(g, dim=2), vantrel.Error, "dim=2"),
                 (lambda: vantrel.layout(g, pos={7: (1, 2, 3)}), vantrel.Error, "pos=: 7 is not a node"),
                 (lambda: vantrel.layout(g, pos={0: (1, "x", 3)}), vantrel.Error, "not two or three numbers"),
                 (lambda: vantrel.layout(nx.Graph([(1, "1")])), vantrel.Error, "two nodes are both shown as '1'")]
        for call, kind, message in cases:
            with self.subTest(message):
                with self.assertRaises(kind) as caught:
                    call()
                self.assertIn(message, str(caught.exception))
        self.assertEqual(os.listdir(self.tmp), [])


class Interrupted(ModuleCase):
    def test_an_interrupt_ends_the_engine_and_leaves_nothing(self):
        # As a notebook's stop button does: SIGINT, a KeyboardInterrupt in
        # the call, while the engine runs (a stand-in that would wait for
        # ever). The call ends at once, with the engine, and no temporary file.
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        fake = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "layout_tool", "fake_engine.py")
        log = self.path("engine.json")
        script = ("import vantrel, networkx as nx\n"
                  "try:\n"
                  "    vantrel.layout(nx.path_graph(2000), engine='native')\n"
                  "except KeyboardInterrupt:\n"
                  "    print('interrupted')\n")
        env = dict(os.environ, PYTHONPATH=MODULES, TMPDIR=self.tmp, VANTREL_ENGINE=fake, FAKE_ENGINE_LOG=log,
                   FAKE_ENGINE_SLEEP="100000")
        child = subprocess.Popen([sys.executable, "-c", script], env=env, stdout=subprocess.PIPE, text=True)
        engines = []
        try:
            while not os.path.exists(log) or os.path.getsize(log) == 0:
                self.assertIsNone(child.poll(), "the call ended before its engine started")
                time.sleep(0.05)
            engines = subprocess.run(["pgrep", "-f", "-P", str(child.pid), "fake_engine"], capture_output=True,
                                     text=True).stdout.split()
            self.assertTrue(engines, "no engine found running")
            child.send_signal(signal.SIGINT)
            out, _ = child.communicate(timeout=120)
            self.assertEqual(out, "interrupted\n")
            for pid in engines:
                self.assertFalse(os.path.exists(f"/proc/{pid}"), "the engine still runs")
            self.assertEqual(os.listdir(self.tmp), [])
        finally:  # a failed check leaves no process behind
            for pid in engines:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except OSError:
                    pass
            if child.poll() is None:
                child.kill()
                child.wait()


class Found(ModuleCase):
    def test_engine_and_converter_from_the_modules_place(self):
        # As under Jupyter: another program runs (sys.argv[0] is elsewhere),
        # in another folder, with neither program on PATH nor named by the
        # environment.
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        script = ("import sys; sys.argv[0] = '/nowhere/launcher.py'\n"
                  "import vantrel, networkx as nx\n"
                  "g = nx.grid_2d_graph(30, 40)\n"
                  "print(len(vantrel.layout(g, engine='native')))\n"
                  "print(vantrel.write(g, 'grid.html', engine='native', quiet=True))\n")
        env = {k: v for k, v in os.environ.items() if k not in ("VANTREL_ENGINE", "VANTREL_CONVERTER")}
        env.update(PATH="/usr/bin:/bin", PYTHONPATH=MODULES, TMPDIR=self.tmp)
        result = subprocess.run([sys.executable, "-c", script], cwd=self.dir, env=env, capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, "1200\ngrid.html\n"), result.stderr)
        with open(self.path("grid.html"), "rb") as f:
            self.assertTrue(f.read(15) == b"<!DOCTYPE html>")
        self.assertTrue(os.path.exists(self.path("grid.uugxyz")))

    def test_show_in_a_notebook_inside_the_cell_or_through_a_file(self):
        # Under a kernel (stood in for here): a page up to the limit goes
        # into the cell, a larger one (or one given file=) into a file the
        # cell's frame points at; nothing else is left.
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        from vantrel import notebook
        shown = []
        saved = notebook.in_notebook, notebook.page_view, notebook.INLINE_LIMIT
        notebook.in_notebook = lambda: True
        notebook.page_view = lambda data=None, path=None, height=600: shown.append((data, path, height))
        old = os.getcwd()
        os.chdir(self.dir)
        try:
            self.assertIsNone(vantrel.show(nx.path_graph(4), height=300))
            notebook.INLINE_LIMIT = len(shown[0][0]) - 1
            vantrel.show(nx.path_graph(4))
            notebook.INLINE_LIMIT = 1 << 30
            vantrel.show(nx.path_graph(4), file="given.html")
        finally:
            os.chdir(old)
            notebook.in_notebook, notebook.page_view, notebook.INLINE_LIMIT = saved
        (inline, no_path, height), (no_data, path, _), (_, given, _) = shown
        self.assertTrue(inline.startswith(b"<!DOCTYPE html>") and no_path is None and height == 300)
        self.assertIsNone(no_data)
        with open(self.path(path), "rb") as f:
            self.assertEqual(f.read(), inline)
        self.assertEqual(given, "given.html")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([path, "given.html", "tmp"]))
        self.assertEqual(os.listdir(self.tmp), [])

    def test_show_outside_a_notebook_writes_a_file(self):
        if not have("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        import networkx as nx
        old = os.getcwd()
        os.chdir(self.dir)
        try:
            name = vantrel.show(nx.path_graph(4))
            again = vantrel.show(nx.path_graph(4))
            other = vantrel.show(nx.path_graph(5), file="five.html")
        finally:
            os.chdir(old)
        self.assertEqual(name, again)
        self.assertTrue(name.startswith("vantrel-") and name.endswith(".html"), name)
        self.assertEqual(other, "five.html")
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([name, "five.html", "tmp"]))
        self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        print("skipped: " + "; ".join(f"{t.id().split('.')[-1]}: {why}" for t, why in result.skipped))
        sys.exit(77)
