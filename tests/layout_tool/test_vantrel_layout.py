#!/usr/bin/python3
"""vantrel-layout on real files that networkx writes (write_graphml,
write_gexf, node_link_data, write_gml), with and without 3D positions, on
DOT with pos, on edge lists, and on graphs with isolated nodes; every layout
is then converted by the built vantrel.

    test_vantrel_layout.py TOOL VANTREL

Exit 77 (skipped) when networkx is missing, or when a case that needs
Graphviz or numpy was skipped (the others still run).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, VANTREL = sys.argv[1], sys.argv[2]
try:
    import networkx as nx
except ImportError:
    print("cannot import networkx (package python3-networkx): vantrel-layout not checked")
    sys.exit(77)
try:
    import numpy  # noqa: F401
    HAVE_NUMPY = True
except ImportError:
    HAVE_NUMPY = False
HAVE_GRAPHVIZ = shutil.which("sfdp") is not None


def read_layout(path):
    """The node lines of a layout: [(x, y, z), [ids]] in file order."""
    with open(path, encoding="ascii") as f:
        lines = [line.split() for line in f if not line.startswith("%")]
    nodes, edges = int(lines[0][0]), int(lines[0][1])
    rows = [((float(w[0]), float(w[1]), float(w[2])), [int(i) for i in w[3:]]) for w in lines[1:]]
    assert len(rows) == nodes, f"{len(rows)} node lines, header says {nodes}"
    assert sum(len(ids) for _, ids in rows) == 2 * edges, "every edge stands on both ends' lines"
    return rows


def read_names(path):
    with open(path, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f]
    assert lines[0][0].startswith("# layout sha256:"), lines[0]
    assert lines[1][:4] == ["index", "id", "name", "label"], lines[1]
    assert lines[1][-2:] == ["degree", "community"], lines[1]
    return lines[2:]


def positioned(graph, seed=7):
    """The graph with x y z node attributes from a layout of its own."""
    layout = {node: (i * 1.5, (i * 7) % 5 - 2.25, (i * 3) % 11 / 4.0) for i, node in enumerate(graph)}
    copy = graph.copy()
    for node, (x, y, z) in layout.items():
        copy.nodes[node].update(x=x, y=y, z=z)
    return copy, layout


class VantrelLayout(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        # The karate club with two isolated nodes, one named with a blank.
        self.graph = nx.karate_club_graph()
        self.graph.add_node(100)
        self.graph.add_node("lone node")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tool(self, graph_file, *options, status=0):
        layout = self.path("out.uugxyz")
        result = subprocess.run([sys.executable, TOOL, *options, self.path(graph_file), layout],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, status, result.stderr)
        return result, layout

    def convert(self, layout, count):
        world = self.path("out.html")
        result = subprocess.run([VANTREL, "-in", layout, "-out", world], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        wrl = subprocess.run([VANTREL, "-in", layout, "-out", self.path("out.wrl")], capture_output=True, text=True)
        self.assertEqual(wrl.returncode, 0, wrl.stdout)
        with open(self.path("out.wrl"), encoding="ascii") as f:
            self.assertEqual(f.read().count("geometry Sphere"), count)

    def check(self, layout, graph, positions=None):
        """The layout has the graph's nodes in its order, each edge once on
        both ends, the names table maps index to node, and, when given,
        every position is the graph's own, exactly."""
        rows = read_layout(layout)
        names = read_names(layout[:-len(".uugxyz")] + ".names.tsv")
        nodes = [str(node) for node in graph]
        self.assertEqual([n[2] for n in names], nodes)
        self.assertEqual([n[0] for n in names], [str(i) for i in range(len(nodes))])
        self.assertEqual([n[1] for n in names], [str(i + 1) for i in range(len(nodes))])
        index = {str(node): i for i, node in enumerate(graph)}
        for u, v in graph.edges():
            self.assertIn(index[str(v)] + 1, rows[index[str(u)]][1])
            self.assertIn(index[str(u)] + 1, rows[index[str(v)]][1])
        if positions is not None:
            for node, p in positions.items():
                self.assertEqual(rows[index[str(node)]][0], tuple(float(c) for c in p), node)
        else:
            spread = [max(r[0][a] for r in rows) - min(r[0][a] for r in rows) for a in range(3)]
            if len(rows) > 3:
                self.assertTrue(all(s > max(spread) / 10 for s in spread), f"not three-dimensional: {spread}")
            else:
                # Three nodes are a line or a triangle, flat in any layout
                # that keeps their distances; they must still be apart.
                self.assertGreater(max(spread), 0)
        self.convert(layout, len(rows))
        return rows, names

    def test_graphml_with_positions_is_kept(self):
        graph, layout = positioned(self.graph)
        nx.write_graphml(graph, self.path("g.graphml"))
        result, out = self.run_tool("g.graphml")
        self.check(out, graph, layout)
        self.assertIn("36 positions kept, 0 laid out", result.stderr)

    def test_written_files_take_the_umask_or_the_old_mode(self):
        graph, _ = positioned(self.graph)
        nx.write_graphml(graph, self.path("g.graphml"))
        old = os.umask(0o027)
        try:
            _, out = self.run_tool("g.graphml")
        finally:
            os.umask(old)
        names = out[:-len(".uugxyz")] + ".names.tsv"
        for written in (out, names):
            self.assertEqual(os.stat(written).st_mode & 0o777, 0o640, written)
        os.chmod(out, 0o604)
        self.run_tool("g.graphml")
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o604)

    @unittest.skipUnless(HAVE_NUMPY, "numpy (python3-numpy) is missing: no spring layout")
    def test_graphml_without_positions_is_laid_out(self):
        nx.write_graphml(self.graph, self.path("g.graphml"))
        result, out = self.run_tool("g.graphml")
        self.check(out, self.graph)
        # Seeded: the same layout twice.
        with open(out) as f:
            first = f.read()
        self.run_tool("g.graphml")
        with open(out) as f:
            self.assertEqual(f.read(), first)

    def test_gexf_viz_positions_are_kept(self):
        graph = nx.relabel_nodes(self.graph, {n: f"n{n}" for n in self.graph})
        layout = {}
        for i, node in enumerate(graph):
            layout[node] = (float(i), float(-i), i / 8.0)
            graph.nodes[node]["viz"] = {"position": dict(zip("xyz", layout[node]))}
            graph.nodes[node]["label"] = f"Member {i}"
        nx.write_gexf(graph, self.path("g.gexf"))
        _, out = self.run_tool("g.gexf")
        _, names = self.check(out, graph, layout)
        self.assertEqual(names[9][2:4], ["n9", "Member 9"])  # label 9 is node n9
        # The same file in GEXF 1.3, as Gephi 0.9.3 and later write it.
        with open(self.path("g.gexf"), encoding="utf-8") as f:
            text = f.read()
        text = text.replace("http://www.gexf.net/1.2draft", "http://gexf.net/1.3").replace('version="1.2"', 'version="1.3"')
        self.assertIn("http://gexf.net/1.3/viz", text)
        with open(self.path("g13.gexf"), "w", encoding="utf-8") as f:
            f.write(text)
        _, out = self.run_tool("g13.gexf")
        self.check(out, graph, layout)

    @unittest.skipUnless(HAVE_NUMPY, "numpy (python3-numpy) is missing: no spring layout")
    def test_gexf_without_positions(self):
        nx.write_gexf(self.graph, self.path("g.gexf"))
        _, out = self.run_tool("g.gexf")
        self.check(out, self.graph)

    def test_node_link_json_with_positions(self):
        graph, layout = positioned(self.graph)
        with open(self.path("g.json"), "w") as f:
            json.dump(nx.node_link_data(graph), f)
        _, out = self.run_tool("g.json")
        self.check(out, graph, layout)

    def test_d3_json_with_node_objects_and_edges_key(self):
        # The form 3d-force-graph keeps after its simulation: links whose ends are node objects.
        nodes = [{"id": "a", "x": 1, "y": 2, "z": 3}, {"id": "b", "x": 4, "y": 5, "z": 6}, {"id": "c", "x": 0, "y": 0, "z": 1}]
        links = [{"source": nodes[0], "target": nodes[1]}, {"source": "b", "target": "c"}]
        with open(self.path("g.json"), "w") as f:
            json.dump({"nodes": nodes, "edges": links}, f)
        _, out = self.run_tool("g.json")
        graph = nx.Graph([("a", "b"), ("b", "c")])
        self.check(out, graph, {"a": (1, 2, 3), "b": (4, 5, 6), "c": (0, 0, 1)})

    @unittest.skipUnless(HAVE_NUMPY, "numpy (python3-numpy) is missing: no spring layout")
    def test_json_without_positions_and_gml(self):
        with open(self.path("g.json"), "w") as f:
            json.dump(nx.node_link_data(self.graph), f)
        _, out = self.run_tool("g.json")
        self.check(out, self.graph)
        graph, layout = positioned(nx.convert_node_labels_to_integers(self.graph))
        nx.write_gml(graph, self.path("g.gml"))
        _, out = self.run_tool("g.gml")
        self.check(out, graph, layout)

    @unittest.skipUnless(HAVE_GRAPHVIZ, "Graphviz (package graphviz) is missing")
    def test_dot_positions_kept_and_the_rest_laid_out(self):
        with open(self.path("g.dot"), "w") as f:
            f.write('graph G {\n  a [pos="1,2,3"]; b [pos="4.5,5,-6!", label="Bee"]; "c d" [pos="7,8,9"];\n'
                    '  a -- b -- "c d"; "c d" -- a; a -- a; a -- b; free -- a; isolated;\n}\n')
        result, out = self.run_tool("g.dot")
        graph = nx.Graph()
        graph.add_nodes_from(["a", "b", "c d", "free", "isolated"])
        graph.add_edges_from([("a", "b"), ("b", "c d"), ("c d", "a"), ("free", "a")])
        rows, names = self.check(out, graph, {"a": (1, 2, 3), "b": (4.5, 5, -6), "c d": (7, 8, 9)})
        self.assertEqual(names[1][3], "Bee")
        self.assertIn("3 positions kept, 2 laid out", result.stderr)
        # The pinned layout puts the free nodes somewhere finite and apart.
        self.assertNotEqual(rows[3][0], rows[4][0])

    @unittest.skipUnless(HAVE_GRAPHVIZ, "Graphviz (package graphviz) is missing")
    def test_sfdp_and_the_placement_beside_kept_positions(self):
        grid = nx.convert_node_labels_to_integers(nx.grid_graph(dim=[4, 4, 4]))
        nx.write_edgelist(grid, self.path("g.edges"), data=False)
        _, out = self.run_tool("g.edges", "--engine", "sfdp")
        self.check(out, nx.read_edgelist(self.path("g.edges")))
        # Part of a graph kept, part attached to it, part on its own.
        graph, layout = positioned(nx.path_graph(6))
        for node in (3, 4, 5):
            for key in "xyz":
                del graph.nodes[node][key]
        graph.add_edge(10, 11)
        nx.write_graphml(graph, self.path("p.graphml"))
        _, out = self.run_tool("p.graphml", "--engine", "sfdp")
        self.check(out, graph, {n: layout[n] for n in (0, 1, 2)})

    def test_edge_lists_and_refusals(self):
        with open(self.path("g.csv"), "w") as f:
            f.write("# a comment\na,b\nb,c\nc,a\n")
        with open(self.path("g.edges"), "w") as f:
            f.write("a b\nb c 3.5\n")
        if HAVE_NUMPY:
            _, out = self.run_tool("g.csv")
            self.check(out, nx.Graph([("a", "b"), ("b", "c"), ("c", "a")]))
            _, out = self.run_tool("g.edges")
            self.check(out, nx.Graph([("a", "b"), ("b", "c")]))
        with open(self.path("g.xyz"), "w") as f:
            f.write("a b\n")
        with open(self.path("bad.graphml"), "w") as f:
            f.write("not xml\n")
        for graph_file, options, message in [
                ("g.xyz", [], "g.xyz: unknown graph format .xyz; use "),
                ("bad.graphml", [], "bad.graphml:1: cannot read as graphml: "),
                ("none.gexf", [], "none.gexf: no such file"),
        ]:
            if os.path.exists(self.path("out.uugxyz")):
                os.unlink(self.path("out.uugxyz"))
            result, out = self.run_tool(graph_file, *options, status=1)
            self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
            self.assertTrue(result.stderr.startswith("vantrel-layout: ") and message in result.stderr, result.stderr)
            self.assertFalse(os.path.exists(out))
        result = subprocess.run([sys.executable, TOOL, self.path("g.csv"), self.path("out.txt")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("must end in .uugxyz", result.stderr)


if __name__ == "__main__":
    # A case skipped for a missing tool makes the whole check a skip, never a pass.
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        print("skipped: " + "; ".join(f"{test.id().split('.')[-1]}: {why}" for test, why in result.skipped))
        sys.exit(77)
