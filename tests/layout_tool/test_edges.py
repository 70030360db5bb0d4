#!/usr/bin/python3
"""vantrel-layout's edge table and weights: the same directed and
undirected graph, with a reciprocal pair, a repeated edge and a self
loop, read from every format into the same rows; edge attributes with
their names, GEXF's viz, escaping; weights that pull the layout, equal
weights that do not change a byte, weights that are refused; the engine's
file constants as its header states them. RealIgraphFormats reads what
python3-igraph writes (Pajek, LGL, NCOL) and igraph's links.net:

    test_edges.py TOOL VANTREL [RealIgraphFormats]
"""

import hashlib
import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from support import ToolCase, main, module, read_layout, read_table  # noqa: E402

sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tools"))
from vantrel_layout import engines  # noqa: E402

FAKE = os.path.join(HERE, "fake_engine.py")
HAVE_CGRAPH = module("ctypes") and __import__("ctypes.util").util.find_library("cgraph") is not None

# a->b 1, b->a 2, a->b 4, b->c 3, c->c 5: in file order.
EDGES = [("a", "b", 1), ("b", "a", 2), ("a", "b", 4), ("b", "c", 3), ("c", "c", 5)]


def graphml(directed):
    return ('<graphml><key id="w" for="edge" attr.name="weight" attr.type="double"/>'
            f'<graph edgedefault="{"directed" if directed else "undirected"}">'
            + "".join(f'<node id="{n}"/>' for n in "abc")
            + "".join(f'<edge source="{u}" target="{v}"><data key="w">{w}</data></edge>' for u, v, w in EDGES)
            + "</graph></graphml>")


def gexf(directed):
    return (f'<gexf version="1.3"><graph defaultedgetype="{"directed" if directed else "undirected"}"><nodes>'
            + "".join(f'<node id="{n}"/>' for n in "abc") + "</nodes><edges>"
            + "".join(f'<edge id="{i}" source="{u}" target="{v}" weight="{w}"/>' for i, (u, v, w) in enumerate(EDGES))
            + "</edges></graph></gexf>")


def gml(directed):
    return (f"graph [ directed {int(directed)}\n" + "".join(f" node [ id {n} ]\n" for n in "abc")
            + "".join(f" edge [ source {u} target {v} weight {w} ]\n" for u, v, w in EDGES) + "]\n")


def node_link(directed):
    return json.dumps({"directed": directed, "nodes": [{"id": n} for n in "abc"],
                       "links": [{"source": u, "target": v, "weight": w} for u, v, w in EDGES]})


def dot(directed):
    arrow = "->" if directed else "--"
    return (("digraph" if directed else "graph") + " { a; b; c;\n"
            + "".join(f" {u} {arrow} {v} [weight={w}];\n" for u, v, w in EDGES) + "}\n")


def pajek(directed):
    number = {"a": 1, "b": 2, "c": 3}
    return ("% written by hand\n*Vertices 3\n1 \"a\"\n2 \"b\"\n3 \"c\"\n" + ("*Arcs\n" if directed else "*Edges\n")
            + "".join(f"{number[u]} {number[v]} {w}\n" for u, v, w in EDGES))


def lgl(directed):
    return "".join(f"# {u}\n{v} {w}\n" for u, v, w in EDGES)


def ncol(directed):
    return "".join(f"{u} {v} {w}\n" for u, v, w in EDGES)


# (file name, writer, whether the format can say "directed")
FORMATS = [("g.graphml", graphml, True), ("g.gexf", gexf, True), ("g.gml", gml, True), ("g.json", node_link, True),
           ("g.dot", dot, True), ("g.net", pajek, True), ("g.lgl", lgl, False), ("g.ncol", ncol, False)]

# (directed, rows as (source, target, weight, count), the summary's line)
EXPECTED = [
    (False, [("0", "1", "7", "3"), ("1", "2", "3", "1")], "2 repeated edges and 1 self loop dropped"),
    (True, [("0", "1", "5", "2"), ("1", "0", "2", "1"), ("1", "2", "3", "1")],
     "directed: 4 arcs, 1 pair reciprocal, 1 repeated"),
]


class EdgeTable(ToolCase):
    def laid(self, *arguments, env=None, status=0):
        result = self.tool(*arguments, self.path("out.uugxyz"), env=env, status=status)
        return result, read_table(self.path("out.edges.tsv"))

    def test_every_reader_gives_the_same_rows_directed_or_not(self):
        for name, writer, says_direction in FORMATS:
            for directed, rows, line in EXPECTED:
                if directed and not says_direction:
                    continue
                with self.subTest(name=name, directed=directed):
                    if name.endswith(".dot") and not HAVE_CGRAPH and not module("pydot"):
                        self.skipTest("neither libcgraph nor pydot is installed")
                    result, (first, header, table) = self.laid(self.write(name, writer(directed)))
                    with open(self.path("out.uugxyz"), "rb") as f:
                        digest = hashlib.sha256(f.read()).hexdigest()
                    kind = "directed" if directed else "undirected"
                    self.assertEqual(first, f"# {kind} layout sha256:{digest} out.uugxyz")
                    self.assertEqual(header, ["source", "target", "weight", "count"])
                    self.assertEqual([tuple(r[h] for h in header) for r in table], rows)
                    self.assertIn(line, result.stderr.decode())
                    # Every row is a pair of the layout, and every pair has its rows.
                    _, laid = read_layout(self.path("out.uugxyz"))
                    pairs = {frozenset((i, j - 1)) for i, (_, ids) in enumerate(laid) for j in ids}
                    self.assertEqual({frozenset((int(r["source"]), int(r["target"]))) for r in table}, pairs)
                    os.unlink(self.path(name))
        self.no_leftovers()

    def test_attributes_keep_their_names_and_gexf_its_viz(self):
        data = ('<gexf xmlns:viz="http://gexf.net/1.3/viz" version="1.3"><graph defaultedgetype="undirected">'
                '<attributes class="edge"><attribute id="0" title="type" type="string"/>'
                '<attribute id="1" title="source" type="integer"><default>7</default></attribute></attributes>'
                '<nodes><node id="a"/><node id="b"/><node id="c"/></nodes><edges>'
                '<edge id="e0" source="a" target="b" label="one&#9;tab"><attvalues><attvalue for="0" value="road"/>'
                '<attvalue for="1" value=" 3 "/></attvalues><viz:color r="255" g="128" b="0"/>'
                '<viz:thickness value="2.5"/></edge>'
                '<edge id="e1" source="b" target="c"/></edges></graph></gexf>')
        _, (_, header, table) = self.laid(self.write("g.gexf", data))
        self.assertEqual(header, ["source", "target", "type", "attr:source", "label", "colour", "width", "count"])
        self.assertEqual(table[0], {"source": "0", "target": "1", "type": "road", "attr:source": "3",
                                    "label": "one\ttab", "colour": "#ff8000", "width": "2.5", "count": "1"})
        self.assertEqual(table[1], {"source": "1", "target": "2", "type": "", "attr:source": "7", "label": "",
                                    "colour": "", "width": "", "count": "1"})

    def test_weights_that_are_no_numbers_are_refused_unless_unused(self):
        graph = self.write("g.json", json.dumps({"nodes": [{"id": n} for n in "abc"], "links": [
            {"source": "a", "target": "b", "weight": 2}, {"source": "b", "target": "c", "weight": "heavy"}]}))
        self.refused(self.tool(graph, self.path("out.uugxyz")), 1,
                     "g.json: edge 1: weight 'heavy' is not a number (--weight none lays the graph out without weights)")
        self.assertFalse(os.path.exists(self.path("out.uugxyz")))
        _, (_, _, table) = self.laid("--weight", "none", graph)
        self.assertEqual([r["weight"] for r in table], ["2", "heavy"])

    def ring(self, weights, name="ring.ncol"):
        """A ring of 12 and three chords, weighed as given."""
        edges = [(i, (i + 1) % 12) for i in range(12)] + [(0, 6), (3, 9), (2, 7)]
        return self.write(name, "".join(f"n{u} n{v} {w}\n" for (u, v), w in zip(edges, weights))), edges

    def lengths(self, edges, heavy):
        _, rows = read_layout(self.path("out.uugxyz"))
        ring = [math.dist(rows[u][0], rows[v][0]) for (u, v) in edges[:12]]
        return sum(ring[i] for i in heavy) / len(heavy), sum(ring) / len(ring)

    def test_weights_pull_the_spring_layout_and_equal_weights_change_no_byte(self):
        graph, _ = self.ring([1] * 15)
        self.laid("--weight", "none", graph)
        with open(self.path("out.uugxyz"), "rb") as f:
            plain = f.read()
        for weights in ([2.5] * 15, [1] * 15):
            graph, _ = self.ring(weights)
            self.laid(graph)
            with open(self.path("out.uugxyz"), "rb") as f:
                self.assertEqual(f.read(), plain, weights)
        heavy = [0, 1, 2, 6, 7, 8]
        graph, edges = self.ring([20 if i in heavy else 1 for i in range(12)] + [1, 1, 1])
        result, _ = self.laid(graph)
        self.assertIn("the layout pulls by weight", result.stderr.decode())
        with open(self.path("out.uugxyz"), "rb") as f:
            self.assertNotEqual(f.read(), plain)
        mean_heavy, mean_all = self.lengths(edges, heavy)
        self.assertLess(mean_heavy, 0.8 * mean_all)
        self.laid("--weight", "none", graph)
        with open(self.path("out.uugxyz"), "rb") as f:
            self.assertEqual(f.read(), plain)

    def test_the_engine_gets_the_pairs_summed_weights_or_none(self):
        log = self.path("engine.json")
        env = dict(VANTREL_ENGINE=FAKE, FAKE_ENGINE_LOG=log)
        cases = [("a b 2\nb a 3\nb c 1\n", [], [5.0, 1.0]), ("a b 2\nb c 2\nc a 2\n", [], None),
                 ("a b 2\nb c 5\n", ["--weight", "none"], None)]
        for text, arguments, weights in cases:
            with self.subTest(text=text):
                self.laid("--engine", "native", *arguments, self.write("g.ncol", text), env=env)
                with open(log) as f:
                    self.assertEqual(json.load(f)["weights"], weights)

    def test_the_engines_file_constants_are_its_headers(self):
        header = os.path.join(HERE, os.pardir, os.pardir, "src", "engine", "engine_formats.h")
        with open(header) as f:
            text = f.read()
        strings = dict(re.findall(r'constexpr char (\w+)\[\] = "(\w+)";', text))
        numbers = dict((k, int(v)) for k, v in re.findall(r"constexpr uint32_t (\w+) = (\d+);", text))
        self.assertEqual((strings["kGraphMagic"].encode(), strings["kPositionsMagic"].encode(),
                          numbers["kGraphWeighted"]),
                         (engines.GRAPH_MAGIC, engines.POSITIONS_MAGIC, engines.GRAPH_WEIGHTED))


class RealIgraphFormats(ToolCase):
    """What python3-igraph writes, read back with its weights; igraph's
    own links.net (package libigraph-doc or libigraph-dev)."""

    def test_igraph_writes_and_the_tool_reads(self):
        if not module("igraph"):
            self.skipTest("python3-igraph is not installed")
        import igraph
        for name in ("Zachary", "Petersen", "Krackhardt_Kite", "Frucht"):
            graph = igraph.Graph.Famous(name)
            graph.es["weight"] = [0.5 * (i % 4 + 1) for i in range(graph.ecount())]
            expected = [(str(e.source), str(e.target), repr(e["weight"])) for e in graph.es]
            for kind, extension in (("pajek", "net"), ("lgl", "lgl"), ("ncol", "ncol")):
                with self.subTest(graph=name, format=kind):
                    path = self.path(f"g.{extension}")
                    graph.save(path, format=kind)
                    self.tool(path, self.path("out.uugxyz"), status=0)
                    _, header, rows = read_table(self.path("out.edges.tsv"))
                    names = [r["name"] for r in read_table(self.path("out.names.tsv"))[2]]
                    # Pajek numbers nodes from 1; LGL and NCOL name them by igraph's indices.
                    index = {key: str(int(key) - 1 if kind == "pajek" else int(key)) for key in names}
                    got = sorted(tuple(sorted((index[names[int(r["source"])]], index[names[int(r["target"])]])))
                                 + (repr(float(r["weight"])),) for r in rows)
                    self.assertEqual(got, sorted(tuple(sorted(e[:2])) + (e[2],) for e in expected))
                    self.assertEqual(header, ["source", "target", "weight", "count"])

    def test_igraphs_links_net(self):
        found = [p for p in ("/usr/share/doc/libigraph-dev/examples/simple/links.net",
                             "/usr/share/doc/libigraph-doc/examples/simple/links.net") if os.path.exists(p)]
        if not found:
            self.skipTest("igraph's links.net is not installed (package libigraph-doc)")
        result = self.tool(found[0], self.path("out.uugxyz"), status=0)
        first, header, rows = read_table(self.path("out.edges.tsv"))
        self.assertTrue(first.startswith("# directed layout"), first)
        self.assertEqual([(r["source"], r["target"], r["weight"], r["l"]) for r in rows][:3],
                         [("1", "0", "1", "Bezier arc"), ("0", "1", "1", "Bezier arc"), ("3", "1", "-1", "Circular arc")])
        self.assertEqual(len(rows), 5)  # 7 arcs less 2 loops
        err = result.stderr.decode()
        self.assertIn("directed: 5 arcs, 1 pair reciprocal, 0 repeated", err)
        self.assertEqual([r["label"] for r in read_table(self.path("out.names.tsv"))[2]], ["1", "2", "3", "4"])


if __name__ == "__main__":
    main()
