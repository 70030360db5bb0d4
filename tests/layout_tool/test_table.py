#!/usr/bin/python3
"""The node table vantrel-layout writes beside the layout: its fingerprint
line, the fixed columns, a column per node attribute (clashes as
attr:NAME), GEXF's colour and size, degree and community; escapes; a
file's own community kept; communities seeded, deterministic, and coarse
enough that the 20 largest hold 80 % of a clustered graph's nodes, with
igraph and (igraph hidden) with networkx's Louvain.

    test_table.py TOOL VANTREL
"""

import hashlib
import json
import os
import random
import subprocess
import sys
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import VANTREL, ToolCase, main, module, read_table  # noqa: E402


def positioned_json(n, edges, extra=None):
    """Node-link JSON with a position for every node (no layout to wait
    for) and the given attributes."""
    nodes = [dict({"id": f"v{i}", "x": i, "y": i % 10, "z": i % 3}, **(extra(i) if extra else {})) for i in range(n)]
    return json.dumps({"nodes": nodes, "links": [{"source": f"v{u}", "target": f"v{v}"} for u, v in edges]})


def planted(clusters, size, seed):
    """Clusters of dense random edges, a few edges between them."""
    rng = random.Random(seed)
    edges = []
    for c in range(clusters):
        base = c * size
        edges += [(base + rng.randrange(size), base + rng.randrange(size)) for _ in range(size * 4)]
    edges += [(rng.randrange(clusters * size), rng.randrange(clusters * size)) for _ in range(clusters * 3)]
    return edges


def cliques(count, size):
    """A ring of small cliques, each tied to the next by one edge: many
    small communities at modularity's own resolution."""
    edges = []
    for c in range(count):
        base = c * size
        edges += [(base + a, base + b) for a in range(size) for b in range(a + 1, size)]
        edges.append((base, ((c + 1) % count) * size + 1))
    return edges


class Table(ToolCase):
    def table(self, name, text, *options, env=None):
        graph = self.write(name, text)
        self.tool(*options, graph, self.path("out.uugxyz"), status=0, env=env)
        return read_table(self.path("out.names.tsv"))

    def test_columns_of_a_gephi_file(self):
        gexf = ('<?xml version="1.0" encoding="UTF-8"?><gexf xmlns:viz="viz" '
                'version="1.3"><graph defaultedgetype="undirected"><attributes class="node">'
                '<attribute id="0" title="name" type="string"/><attribute id="1" title="weight" type="double">'
                '<default>1.5</default></attribute><attribute id="2" title="degree" type="integer"/></attributes><nodes>'
                '<node id="n0" label="Valjean"><attvalues><attvalue for="0" value="Jean"/><attvalue for="2" value=" 9 "/>'
                '</attvalues><viz:color r="255" g="128" b="0"/><viz:size value="12.5"/><viz:position x="0" y="0" z="0"/></node>'
                '<node id="n1" label="Javert"><attvalues><attvalue for="1" value="2"/></attvalues>'
                '<viz:color r="0" g="0" b="255" a="0.5"/><viz:position x="1" y="0" z="0"/></node>'
                '<node id="n2"><viz:position x="0" y="1" z="0"/></node></nodes>'
                '<edges><edge source="n0" target="n1"/><edge source="n0" target="n2"/></edges></graph></gexf>')
        first, header, rows = self.table("les.gexf", gexf)
        with open(self.path("out.uugxyz"), "rb") as f:
            self.assertEqual(first, f"# layout sha256:{hashlib.sha256(f.read()).hexdigest()} out.uugxyz")
        self.assertEqual(header, ["index", "id", "name", "label", "attr:name", "weight", "attr:degree", "colour", "size",
                                  "degree", "community"])
        self.assertEqual([[r[h] for h in header[:-1]] for r in rows], [
            ["0", "1", "n0", "Valjean", "Jean", "1.5", "9", "#ff8000", "12.5", "2"],
            ["1", "2", "n1", "Javert", "", "2", "", "#0000ff", "", "1"],
            ["2", "3", "n2", "", "", "1.5", "", "", "", "1"]])
        self.assertEqual([r["community"] for r in rows], ["0", "0", "0"])

    def test_igraph_name_attribute_and_escapes(self):
        graphml = ('<graphml><key id="v_name" for="node" attr.name="name" '
                   'attr.type="string"/><key id="v_x" for="node" attr.name="x" attr.type="double"/>'
                   '<key id="v_y" for="node" attr.name="y" attr.type="double"/><graph edgedefault="undirected">'
                   '<node id="n0"><data key="v_name">tab\there&#10;line \\ back</data><data key="v_x">0</data>'
                   '<data key="v_y">1</data></node><node id="n1"><data key="v_name">plain</data><data key="v_x">1</data>'
                   '<data key="v_y">0</data></node><edge source="n0" target="n1"/></graph></graphml>')
        _, header, rows = self.table("ig.graphml", graphml)
        self.assertEqual(header[4:7], ["attr:name", "x", "y"])
        self.assertEqual(rows[0]["attr:name"], "tab\there\nline \\ back")
        with open(self.path("out.names.tsv"), encoding="utf-8") as f:
            self.assertIn("\ttab\\there\\nline \\\\ back\t", f.read())
        nul = json.dumps({"nodes": [{"id": "a\tb", "note": "zero\0byte", "x": 0, "y": 0}, {"id": "c", "x": 1, "y": 1}],
                          "links": []})
        _, _, rows = self.table("nul.json", nul)
        self.assertEqual((rows[0]["name"], rows[0]["note"]), ("a\tb", "zero\0byte"))
        with open(self.path("out.names.tsv"), encoding="utf-8") as f:
            self.assertIn("a\\tb", f.read())

    def test_yed_drawing_keys_are_not_values(self):
        yed = ('<graphml xmlns:y="yfiles">'
               '<key for="node" id="d5" attr.name="description" attr.type="string"/>'
               '<key for="node" id="d6" yfiles.type="nodegraphics"/><graph edgedefault="directed">'
               '<node id="n0"><data key="d5">first</data><data key="d6"><y:ShapeNode><y:NodeLabel>A</y:NodeLabel>'
               '</y:ShapeNode></data></node><node id="n1"/><edge source="n0" target="n1"/></graph></graphml>')
        _, header, rows = self.table("yed.graphml", yed)
        self.assertEqual(header, ["index", "id", "name", "label", "description", "degree", "community"])
        self.assertEqual([r["description"] for r in rows], ["first", ""])

    def test_keys_of_one_name_get_a_column_each(self):
        graphml = ('<graphml><key id="k1" for="node" attr.name="a (k3)"/><key id="k2" for="node" attr.name="a"/>'
                   '<key id="k3" for="node" attr.name="a"/><key id="k4" for="node" attr.name="a"/><graph>'
                   '<node id="n"><data key="k1">1</data><data key="k2">2</data><data key="k3">3</data>'
                   '<data key="k4">4</data></node></graph></graphml>')
        gexf = ('<gexf version="1.3"><graph><attributes class="node"><attribute id="k1" title="a (k3)"/>'
                '<attribute id="k2" title="a"/><attribute id="k3" title="a"/><attribute id="k4" title="a"/></attributes>'
                '<nodes><node id="n"><attvalues><attvalue for="k1" value="1"/><attvalue for="k2" value="2"/>'
                '<attvalue for="k3" value="3"/><attvalue for="k4" value="4"/></attvalues></node></nodes></graph></gexf>')
        for name, text in (("keys.graphml", graphml), ("keys.gexf", gexf)):
            with self.subTest(name=name):
                _, header, rows = self.table(name, text)
                self.assertEqual(header[4:8], ["a (k3)", "a", "a (k3 2)", "a (k4)"])
                self.assertEqual([rows[0][h] for h in header[4:8]], ["1", "2", "3", "4"])

    def test_values_longer_than_a_field_are_cut_for_the_converter(self):
        # The converter reads a field of up to 4096 bytes (unescaped); the
        # table the tool writes is one it reads, cut at characters.
        cases = [  # (value, what the table holds)
            ("é" * 2500, "é" * 2048),
            ("a" + "😀" * 1100, "a" + "😀" * 1023),
            ("\t" * 4096, "\t" * 4096),
            ("b" * 4096, "b" * 4096),
        ]
        nodes = [{"id": f"v{i}", "x": i, "y": 0, "label": value} for i, (value, _) in enumerate(cases)]
        nodes.append({"id": "n" * 5000, "x": 9, "y": 0})
        result = self.tool(self.write("long.json", json.dumps({"nodes": nodes, "links": []})), self.path("out.uugxyz"),
                           status=0)
        self.assertIn(b"vantrel-layout: 3 values longer than 4096 bytes cut to fit the node table\n", result.stderr)
        _, _, rows = read_table(self.path("out.names.tsv"))
        self.assertEqual([r["label"] for r in rows[:-1]], [kept for _, kept in cases])
        self.assertEqual(rows[-1]["name"], "n" * 4096)
        page = subprocess.run([VANTREL, "-in", self.path("out.uugxyz"), "-nodes", self.path("out.names.tsv"),
                               "-out", self.path("out.wrl")], capture_output=True, text=True)
        self.assertEqual((page.returncode, page.stdout, page.stderr), (0, "", ""))

    def test_a_files_own_community_is_kept(self):
        text = positioned_json(4, [(0, 1), (2, 3)], lambda i: {"community": "left" if i < 2 else "right"})
        _, header, rows = self.table("own.json", text)
        self.assertEqual(header.count("community"), 1)
        self.assertEqual([r["community"] for r in rows], ["left", "left", "right", "right"])

    def communities(self, name, n, edges, env=None, seed="1", threads="3"):
        _, _, rows = self.table(name, positioned_json(n, edges), "--seed", seed, "--threads", threads, env=env)
        return [r["community"] for r in rows]

    def check_groups(self, env):
        # Ten planted clusters: each is (almost all) one community, and the
        # 20 largest communities hold at least 80 % of the nodes.
        found = self.communities("planted.json", 1000, planted(10, 100, 4), env)
        self.assertEqual(found, self.communities("planted.json", 1000, planted(10, 100, 4), env))
        sizes = Counter(found)
        self.assertGreaterEqual(sum(s for _, s in sizes.most_common(20)), 800, sizes)
        for c in range(10):
            self.assertGreaterEqual(Counter(found[c * 100:(c + 1) * 100]).most_common(1)[0][1], 90)
        # Numbered by size, largest first.
        self.assertEqual([int(c) for c, _ in sizes.most_common()],
                         sorted(int(c) for c in sizes), sizes)
        # 240 cliques of five: coarser than modularity's own resolution.
        found = self.communities("cliques.json", 1200, cliques(240, 5), env)
        sizes = Counter(found)
        self.assertGreaterEqual(sum(s for _, s in sizes.most_common(20)), 960, f"{len(sizes)} communities")
        return found

    def test_communities_with_igraph(self):
        if not module("igraph"):
            self.skipTest("python3-igraph is missing")
        self.check_groups(None)

    def test_communities_of_the_native_engine(self):
        # Above 1,000 nodes the engine's own: planted clusters found, the
        # same on one thread and on three, numbered by size.
        edges = planted(12, 150, 4)
        found = self.communities("planted.json", 1800, edges, seed="3")
        self.assertEqual(found, self.communities("planted.json", 1800, edges, seed="3", threads="1"))
        sizes = Counter(found)
        self.assertEqual([int(c) for c, _ in sizes.most_common()], sorted(int(c) for c in sizes), sizes)
        for c in range(12):
            self.assertGreaterEqual(Counter(found[c * 150:(c + 1) * 150]).most_common(1)[0][1], 140)
        self.assertEqual(len({Counter(found[c * 150:(c + 1) * 150]).most_common(1)[0][0] for c in range(12)}), 12)

    def test_communities_with_networkx_louvain(self):
        if not module("networkx"):
            self.skipTest("python3-networkx is missing")
        hidden = self.path("hide")
        os.makedirs(os.path.join(hidden, "igraph"))
        with open(os.path.join(hidden, "igraph", "__init__.py"), "w") as f:
            f.write("raise ImportError('hidden by the test')\n")
        self.check_groups({"PYTHONPATH": hidden})


if __name__ == "__main__":
    main()
