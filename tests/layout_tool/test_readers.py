#!/usr/bin/python3
"""vantrel-layout reads the files people have: repeated edges and self
loops dropped, GraphML's typed values with blanks, DOT in the charsets
Graphviz accepts, edge tables with a header, every format packed with
gzip (and a limit on the unpacked size), standard input, --version; and
the real files are test_real_files.py's.

    test_readers.py TOOL VANTREL

Exit 77 (skipped) when a case needs something that is missing.
"""

import gzip
import io
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import PYTHON, TOOL, ToolCase, main, module, read_layout, read_table  # noqa: E402

sys.path.insert(0, os.path.dirname(TOOL))
from vantrel_layout import edge_list  # noqa: E402  the tool's own reader, as the build folder holds it


# One small graph in every format, with positions so that every read
# gives the same layout: a triangle a-b-c and a node d hanging from c,
# with a repeated edge and a self loop in each.
SAME_GRAPH = {
    "g.graphml": '<?xml version="1.0"?><graphml>'
                 '<key id="x" for="node" attr.name="x" attr.type="double"/><key id="y" for="node" attr.name="y" attr.type="double"/>'
                 '<key id="z" for="node" attr.name="z" attr.type="double"/><graph edgedefault="undirected">'
                 + "".join(f'<node id="{n}"><data key="x">{i}</data><data key="y">{i * 2}</data><data key="z">1</data></node>'
                           for i, n in enumerate("abcd"))
                 + '<edge source="a" target="b"/><edge source="b" target="c"/><edge source="c" target="a"/>'
                   '<edge source="c" target="d"/><edge source="b" target="a"/><edge source="d" target="d"/></graph></graphml>',
    "g.gexf": '<?xml version="1.0"?><gexf xmlns:viz="viz" version="1.3">'
              '<graph defaultedgetype="undirected"><nodes>'
              + "".join(f'<node id="{n}"><viz:position x="{i}" y="{i * 2}" z="1"/></node>' for i, n in enumerate("abcd"))
              + '</nodes><edges><edge id="0" source="a" target="b"/><edge id="1" source="b" target="c"/>'
                '<edge id="2" source="c" target="a"/><edge id="3" source="c" target="d"/>'
                '<edge id="4" source="a" target="b"/><edge id="5" source="d" target="d"/></edges></graph></gexf>',
    "g.gml": "graph [\n" + "".join(f' node [ id {n} graphics [ x {i} y {i * 2} z 1 ] ]\n' for i, n in enumerate("abcd"))
             + " edge [ source a target b ] edge [ source b target c ] edge [ source c target a ]\n"
               " edge [ source c target d ] edge [ source a target b ] edge [ source d target d ]\n]\n",
    "g.json": '{"nodes": [' + ", ".join(f'{{"id": "{n}", "x": {i}, "y": {i * 2}, "z": 1}}' for i, n in enumerate("abcd"))
              + '], "links": [{"source": "a", "target": "b"}, {"source": "b", "target": "c"}, {"source": "c", "target": "a"},'
                ' {"source": "c", "target": "d"}, {"source": "b", "target": "a"}, {"source": "d", "target": "d"}]}',
    "g.dot": "graph {\n" + "".join(f' {n} [pos="{i},{i * 2},1"];\n' for i, n in enumerate("abcd"))
             + " a -- b -- c -- a; c -- d; a -- b; d -- d;\n}\n",
}
SAME_ROWS = [((0.0, 0.0, 1.0), [2, 3]), ((1.0, 2.0, 1.0), [1, 3]), ((2.0, 4.0, 1.0), [2, 1, 4]), ((3.0, 6.0, 1.0), [3])]


def gzipped(data):
    return gzip.compress(data.encode("utf-8") if isinstance(data, str) else data, mtime=0)


class Readers(ToolCase):
    def laid(self, *arguments, status=0, **kwargs):
        result = self.tool(*arguments, self.path("out.uugxyz"), status=status, **kwargs)
        return result, read_layout(self.path("out.uugxyz"))[1], read_table(self.path("out.names.tsv"))[2]

    def test_every_format_plain_packed_and_from_standard_input(self):
        for name, text in SAME_GRAPH.items():
            kind = name.split(".")[1]
            for how in ("plain", "gzip", "gzip named plainly", "standard input", "packed standard input"):
                with self.subTest(name=name, how=how):
                    data = gzipped(text) if "gzip" in how or "packed" in how else text.encode()
                    graph = self.write(name + (".gz" if how == "gzip" else ""), data)
                    if "standard input" in how:
                        with open(graph, "rb") as source:
                            result, rows, table = self.laid("--format", kind, "-", stdin=source)
                        self.assertIn("% from standard input; names in out.names.tsv",
                                      read_layout(self.path("out.uugxyz"))[0])
                    else:
                        result, rows, table = self.laid(graph)
                    self.assertEqual([(p, sorted(ids)) for p, ids in rows], [(p, sorted(ids)) for p, ids in SAME_ROWS])
                    self.assertEqual([r["name"] for r in table], list("abcd"))
                    self.assertEqual([r["degree"] for r in table], ["2", "2", "3", "1"])
                    self.assertIn(b"1 repeated edge and 1 self loop dropped", result.stderr)
                    os.unlink(graph)
        self.no_leftovers()

    def test_a_gzip_that_unpacks_past_the_limit_is_refused(self):
        padding = b" " * (3 << 20)
        for name, data in (("big.edges.gz", b"a b\n" + padding), ("big.edges", b"a b\n" + padding),
                           ("big.graphml.gz", b"<graphml>" + padding + b"</graphml>"),
                           ("big.dot.gz", b"graph {" + padding + b"}")):
            with self.subTest(name=name):
                graph = self.write(name, gzipped(data))
                self.refused(self.tool("--unpacked-limit", "2", graph, self.path("out.uugxyz")), 1,
                             f"{name}: unpacks to more than 2 MiB (--unpacked-limit); refused")
                self.assertFalse(os.path.exists(self.path("out.uugxyz")))
        # The default limit follows the memory the run may use: a 64th of
        # 4 GiB is 64 MiB, however large the machine.
        graph = self.write("bomb.edges.gz", gzipped(b"a b\n" + (b"#" + b"x" * 1023 + b"\n") * (100 << 10)))
        result = subprocess.run(["sh", "-c", 'ulimit -v 4194304 && exec "$@"', "sh", PYTHON, TOOL, graph,
                                 self.path("out.uugxyz")], capture_output=True,
                                env=dict(os.environ, TMPDIR=self.tmp, OPENBLAS_NUM_THREADS="1"))
        self.refused(result, 1, "bomb.edges.gz: unpacks to more than 64 MiB (--unpacked-limit); refused")
        packed = gzipped(b"a b\n" * 1000)
        damaged = packed[:12] + bytes(b ^ 0x55 for b in packed[12:30]) + packed[30:]
        for name, data in (("cut.edges.gz", packed[:40]), ("damaged.edges.gz", damaged),
                           ("cut.graphml.gz", gzipped(b"<graphml>" + b" " * 10000 + b"</graphml>")[:40])):
            with self.subTest(name=name):
                self.refused(self.tool(self.write(name, data), self.path("out.uugxyz")), 1, f"{name}: cannot unpack: ")

    def test_graphml_typed_values_read_as_the_schema_says(self):
        head = ('<graphml><key id="k" for="node" attr.name="flag" '
                'attr.type="boolean"><default>  false </default></key><key id="n" for="node" attr.name="count" '
                'attr.type="int"/><key id="s" for="node" attr.name="note" attr.type="string"/><graph>')
        good = head + ('<node id="a"><data key="k">  true   </data><data key="n">\n 7\t</data>'
                       '<data key="s">  kept  as  is </data></node><node id="b"/><edge source="a" target="b"/></graph></graphml>')
        _, _, table = self.laid(self.write("g.graphml", good))
        self.assertEqual([(r["flag"], r["count"], r["note"]) for r in table],
                         [("true", "7", "  kept  as  is "), ("false", "", "")])
        for value, kind in (("yes", "boolean"), ("7.5", "int")):
            with self.subTest(value=value):
                key = "k" if kind == "boolean" else "n"
                bad = head + f'<node id="a"><data key="{key}">{value}</data></node></graph></graphml>'
                self.refused(self.tool(self.write("bad.graphml", bad), self.path("bad.uugxyz")), 1,
                             f"bad.graphml:1: node a: {'flag' if key == 'k' else 'count'} '{value}' is not of type {kind}")

    def test_dot_in_the_charsets_graphviz_accepts(self):
        latin = 'graph { graph [charset=latin1]; "caf\xe9" -- "na\xefve"; }\n'.encode("latin-1")
        utf8 = 'graph { "café" -- "naïve"; }\n'.encode("utf-8")
        undeclared = 'graph { "caf\xe9" -- b; }\n'.encode("latin-1")
        for name, data, names in [("latin.dot", latin, ["café", "naïve"]), ("utf8.dot", utf8, ["café", "naïve"]),
                                  ("undeclared.gv", undeclared, ["café", "b"])]:
            with self.subTest(name=name):
                _, _, table = self.laid(self.write(name, data))
                self.assertEqual([r["name"] for r in table], names)

    def test_dot_is_read_whole_or_refused(self):
        chain = " -- ".join(f"n{i}" for i in range(2000))
        _, rows, table = self.laid(self.write("chain.dot", f"graph {{ {chain} }}"))
        self.assertEqual((len(rows), sum(len(ids) for _, ids in rows) // 2), (2000, 1999))
        _, _, table = self.laid(self.write("html.dot", 'digraph { a [label=<<b>Big</b> &amp; <i>bold</i><br/>two>]; '
                                                       'b [label="<b>x</b>"]; a -> b; }'))
        self.assertEqual([r["label"] for r in table], ["Big & bold\ntwo", "<b>x</b>"])
        cases = [
            ("long.dot", "graph { " + " -- ".join(f"n{i}" for i in range(3000)) + " }",
             "long.dot: cannot read as dot: memory exhausted in line 1 near '--' (Graphviz's parser runs out"),
            ("nested.dot", "graph { " + "{" * 5000 + "a -- b" + "}" * 5000 + " }",
             "nested.dot: cannot read as dot: memory exhausted in line 1 near '{'"),
            ("two.dot", 'graph A { a -- b [label="}{"]; c [label=<<b>{</b>>] } /* { */\n// {\n'
                        '# {\ndigraph B { c -> d }\n',
             "two.dot:4: cannot read as dot: a second graph; one graph a file is read"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                self.write("out.uugxyz", "old layout\n")
                self.refused(self.tool(self.write(name, text), self.path("out.uugxyz")), 1, message)
                with open(self.path("out.uugxyz")) as f:
                    self.assertEqual(f.read(), "old layout\n")

    def test_edge_tables_with_a_header(self):
        cases = [
            ("gephi.csv", "Source,Target,Type,Id,Weight\n1,2,Undirected,0,1.0\n2,3,Undirected,1,2.5\n", ["1", "2", "3"]),
            ("quoted.csv", '"Source","Target"\n"a b","c"\n"c","d"\n', ["a b", "c", "d"]),
            ("words.edges", "node_a node_b\n5 6\n6 7\n", ["5", "6", "7"]),
            ("from.tsv", "from\tto\nx\ty\n", ["x", "y"]),
            ("names.edges", "alice bob\ncarol dave\n", ["alice", "bob", "carol", "dave"]),
            ("comments.edges", "# made by hand\n1 2 # first\n\n2 3\n4\n", ["1", "2", "3", "4"]),
        ]
        for name, text, names in cases:
            with self.subTest(name=name):
                _, _, table = self.laid(self.write(name, text))
                self.assertEqual([r["name"] for r in table], names)

    def test_edge_list_fields_are_kept_as_edge_attributes(self):
        # (kind, text, node keys, edges, edge attributes by edge number)
        cases = [
            ("edges", "a b 2.5\nb c\nc a -1e3\n", "abc", [(0, 1), (1, 2), (2, 0)],
             {"weight": {0: "2.5", 2: "-1e3"}}),
            ("edges", "a b {'weight': 2.5, 'colour': 'red #1'}\nb c {}\n# note\nc a # it\n", "abc",
             [(0, 1), (1, 2), (2, 0)], {"weight": {0: "2.5"}, "colour": {0: "red #1"}}),
            ("edges", "a b {'w': [1, 2], 'ok': True, 'no': None}\n", "ab", [(0, 1)],
             {"w": {0: "[1, 2]"}, "ok": {0: "true"}, "no": {0: ""}}),
            ("tsv", "Evelyn Jefferson\tE 1\t{'weight': 1}\nLaura\tE 1\t{}\r\n", ["Evelyn Jefferson", "E 1", "Laura"],
             [(0, 1), (2, 1)], {"weight": {0: "1"}}),
            ("tsv", "a\tb\t3\n#c\td\na\t\n", "ab", [(0, 1)], {"weight": {0: "3"}}),
            ("csv", "a,b,{'weight': 1, 'c': 'x, y'}\n", "ab", [(0, 1)], {"weight": {0: "1"}, "c": {0: "x, y"}}),
            ("csv", ",source,target,weight\n0,a,b,1.5\n1,b,c,2\n", "abc", [(0, 1), (1, 2)],
             {"weight": {0: "1.5", 1: "2"}}),
            ("tsv", "\tsource\ttarget\tkind\n0\ta\tb\tx\n", "ab", [(0, 1)], {"kind": {0: "x"}}),
            ("csv", "Source,Target,Type,Id,Weight\n1,2,Undirected,0,1.0\n2,3,,1\n", "123", [(0, 1), (1, 2)],
             {"Type": {0: "Undirected"}, "Id": {0: "0", 1: "1"}, "Weight": {0: "1.0"}}),
            ("csv", 'u,v\n"New\nYork",b\u2028c\n"x\fy","a, b"\n', ["New\nYork", "b\u2028c", "x\fy", "a, b"],
             [(0, 1), (2, 3)], {}),
            ("edges", "from to w\nn\u00a0o p 1\n", ["n\u00a0o", "p"], [(0, 1)], {"w": {0: "1"}}),
            ("edges", "% sym unweighted\n% 2 2 3\n1 2\n2 3\n", ["1", "2", "3"], [(0, 1), (1, 2)], {}),
        ]
        for kind, text, keys, edges, attributes in cases:
            with self.subTest(kind=kind, text=text):
                builder = edge_list.read(io.BufferedReader(io.BytesIO(text.encode())), "f", kind)
                self.assertEqual(builder.keys, list(keys))
                ends = builder.ends.tolist()
                self.assertEqual(list(zip(ends[0::2], ends[1::2])), edges)
                self.assertEqual(builder.edge_columns, attributes)

    def test_edge_list_lines_that_are_not_two_names_and_fields_are_refused(self):
        cases = [
            ("three.edges", "a b\nEvelyn Jefferson E1 {}\n", "three.edges:2: cannot read as an edge list: after the two "
                                                           "names, 'E1 {}' is not a weight"),
            ("words.edges", "a b c\n", "words.edges:1: cannot read as an edge list: after the two names, 'c'"),
            ("two.edges", "a b 1 2\n", "two.edges:1: cannot read as an edge list: after the two names, '1 2'"),
            ("commas.txt", "a,b\nb,c\n", "commas.txt:1: cannot read as an edge list: one name, 'a,b', that holds a comma"),
            ("blanks.tsv", "a b\nc d\n", "blanks.tsv:1: cannot read as an edge list: one name, 'a b', that holds a blank"),
            ("code.edges", "a b {'x': __import__('os')}\n", "code.edges:1: cannot read as an edge list: the {...} of "
                                                            "attributes is not a Python dictionary of plain values"),
            ("open.edges", "a b {'x': 1\n", "open.edges:1: cannot read as an edge list: the {...} of attributes is not"),
            ("keys.edges", "a b {1: 2}\n", "keys.edges:1: cannot read as an edge list: the {...} of attributes is not "
                                           "a dictionary with text keys"),
            ("long.edges", "a b {'x': '" + "y" * 70000 + "'}\n", "long.edges:1: cannot read as an edge list: a {...} "
                                                                "of attributes longer than 65536 characters"),
            ("wide.csv", "source,target,w\na,b,1,2\n", "wide.csv:2: cannot read as an edge list: 4 fields, the header "
                                                        "names 3"),
            ("empty.csv", "a,b\n,c\n", "empty.csv:2: cannot read as an edge list: an empty node name"),
            ("pajek.net", "*Vertices 2\n1 \"a\"\n2 \"b\"\n*Edges\n1 2\n",
             "pajek.net:1: cannot read as an edge list: '*Vertices' begins a Pajek network, not an edge list"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                graph = self.write(name, text)
                arguments = ["--format", "edges"] if name.endswith(".net") else []
                self.refused(self.tool(*arguments, graph, self.path("out.uugxyz")), 1, message)
                self.assertFalse(os.path.exists(self.path("out.uugxyz")))

    def test_edge_lists_as_networkx_and_pandas_write_them(self):
        if not module("networkx") or not module("pandas"):
            self.skipTest("networkx or pandas is not installed")
        import networkx
        women = networkx.davis_southern_women_graph()
        misérables = networkx.les_miserables_graph()
        networkx.write_edgelist(women, self.path("women.tsv"), delimiter="\t")
        networkx.to_pandas_edgelist(misérables).to_csv(self.path("miserables.csv"))
        networkx.write_weighted_edgelist(misérables, self.path("weighted.edges"))
        for name, graph in (("women.tsv", women), ("miserables.csv", misérables), ("weighted.edges", misérables)):
            with self.subTest(name=name):
                _, rows, table = self.laid(self.path(name))
                edges = {frozenset((table[i]["name"], table[j - 1]["name"])) for i, (_, ids) in enumerate(rows) for j in ids}
                self.assertEqual(edges, {frozenset(map(str, e)) for e in graph.edges()})
        # Names with blanks between blanks cannot be told from their fields.
        networkx.write_edgelist(women, self.path("women.edges"))
        self.refused(self.tool(self.path("women.edges"), self.path("out.uugxyz")), 1,
                     "women.edges:1: cannot read as an edge list: after the two names")

    def test_networkx_pos_lists_are_kept(self):
        # As networkx writes a node's pos=[x, y] or (x, y, z): a JSON list,
        # or the key repeated in GML.
        cases = [
            ("pos.json", '{"nodes": [{"pos": [0.5, -2], "id": 1}, {"pos": [1, 2, 3], "tags": ["a", "b"], "id": 2}], '
                         '"links": [{"source": 1, "target": 2}]}'),
            ("pos.gml", 'graph [\n node [\n id 0\n label "1"\n pos 0.5\n pos -2\n ]\n node [\n id 1\n label "2"\n'
                        ' pos 1\n pos 2\n pos 3\n tags "a"\n tags "b"\n ]\n edge [\n source 0\n target 1\n ]\n]\n'),
        ]
        for name, text in cases:
            with self.subTest(name=name):
                result, rows, table = self.laid(self.write(name, text))
                self.assertEqual([p for p, _ in rows], [(0.5, -2.0, 0.0), (1.0, 2.0, 3.0)])
                self.assertIn(b"2 positions kept, 0 laid out", result.stderr)
                self.assertEqual(table[1]["tags"], '["a", "b"]')

    def test_nesting_long_integers_and_ids_of_two_types_are_refused(self):
        deep = "[" * 100000 + "]" * 100000
        cases = [
            ("deep.json", '{"nodes":\n[{"id": "a", "x": ' + deep + "}]}",
             "deep.json:2: cannot read as json: nested 100003 deep, deeper than this reader goes"),
            ("shallow.json", '{"nodes": [{"id": "a", "v": ' + "[" * 5000 + "]" * 5000 + "}]}",
             "shallow.json:1: cannot read as json: nested 5003 deep"),
            ("digits.json", '{"nodes": [\n{"id": ' + "7" * 5000 + "}]}",
             "digits.json:2: cannot read as json: an integer of 5000 digits (at most 4000)"),
            ("types.json", '{"nodes": [{"id": 1}, {"id": "1"}], "links": []}',
             "types.json: node 1: the id '1' is text here and a number elsewhere: two nodes of one name; refused"),
            ("truth.json", '{"nodes": [{"id": true}], "links": [{"source": "true", "target": true}]}',
             "truth.json: link 0: the id 'true' is text here and a boolean elsewhere"),
            ("deep.gml", "graph [\n node [ id 1 x " + "[ a " * 100000 + "]" * 100000 + " ] ]",
             "deep.gml:2: cannot read as gml: lists nested more than 200 deep"),
            ("outside.gml", "Creator [ " * 5000 + "]" * 5000 + "\ngraph [ ]",
             "outside.gml:1: cannot read as gml: lists nested more than 200 deep"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name):
                self.refused(self.tool(self.write(name, text), self.path("out.uugxyz")), 1, message)

    def test_gml_edges_before_their_nodes(self):
        _, rows, table = self.laid(self.write("late.gml", 'graph [ edge [ source 2 target 1 ] node [ id 1 label "one" ]'
                                                          ' node [ id 2 ] ]'))
        self.assertEqual([(r["name"], r["label"]) for r in table], [("1", "one"), ("2", "")])
        self.assertEqual([ids for _, ids in rows], [[2], [1]])
        self.refused(self.tool(self.write("lost.gml", "graph [\n node [ id 1 ]\n edge [ source 1 target 9 ]\n]\n"),
                               self.path("lost.uugxyz")), 1,
                     "lost.gml:3: cannot read as gml: an edge to the node 9, which is not in the graph")

    def test_version(self):
        result = self.tool("--version", status=0)
        self.assertRegex(result.stdout.decode(), r"^vantrel-layout \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    main()
