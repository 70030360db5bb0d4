#!/usr/bin/python3
"""vantrel-layout on real files that nobody here wrote: Graphviz's sample
graphs (package graphviz-doc), igraph's example files (libigraph-doc).
A missing file is a skip with a message.

    test_real_files.py TOOL VANTREL [CASE]

CASE (graphviz or igraph) runs one of them; CI runs each as its own test,
so that a missing package skips only its own.
"""

import gzip
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import ToolCase, main, read_layout, read_table  # noqa: E402

GRAPHVIZ_EXAMPLES = "/usr/share/doc/graphviz/examples/graphs"
IGRAPH_EXAMPLES = [folder for folder in ("/usr/share/doc/libigraph-dev/examples/simple",
                                         "/usr/share/doc/libigraph-examples/examples/simple")
                   if os.path.isdir(folder)]


class RealFiles(ToolCase):
    def laid(self, *arguments, status=0):
        result = self.tool(*arguments, self.path("out.uugxyz"), status=status)
        return result, read_layout(self.path("out.uugxyz"))[1], read_table(self.path("out.names.tsv"))[2]

    def test_graphviz_sample_graphs(self):
        # Graphviz's own sample graphs, read as Graphviz reads them: the
        # node and edge counts of its gc, without repeated edges or loops.
        if not os.path.isdir(GRAPHVIZ_EXAMPLES):
            self.skipTest(f"{GRAPHVIZ_EXAMPLES} is missing (package graphviz-doc)")
        if shutil.which("gc") is None:
            self.skipTest("gc (package graphviz) is missing")
        names = ["directed/Latin1.gv", "directed/russian.gv", "directed/japanese.gv", "directed/clust4.gv",
                 "directed/crazy.gv.gz", "undirected/Heawood.gv", "undirected/process.gv", "directed/unix.gv"]
        for name in names:
            with self.subTest(name=name):
                path = os.path.join(GRAPHVIZ_EXAMPLES, name)
                if not os.path.exists(path):
                    self.skipTest(f"{path} is missing")
                with (gzip.open(path) if path.endswith(".gz") else open(path, "rb")) as f:
                    data = f.read()
                nodes = subprocess.run(["gc", "-n"], input=data, capture_output=True).stdout.split()[0]
                _, rows, table = self.laid("--seed", "3", path)
                self.assertEqual(len(rows), int(nodes))
                if name.endswith("Latin1.gv"):
                    self.assertEqual(table[0]["label"], bytes(range(0xE1, 0xF7)).decode("latin-1")
                                     + bytes(range(0xF8, 0xFD)).decode("latin-1"))
                self.converts(self.path("out.uugxyz"), len(rows))

    def test_igraph_example_files(self):
        if not IGRAPH_EXAMPLES:
            self.skipTest("igraph's example files (celegansneural.gml, test.graphml) are not installed")
        # celegansneural.gml repeats edges; test.graphml writes booleans
        # with blanks around them and in mixed case, and gives a node a
        # value of a key declared for the graph, which igraph passes over
        # with a warning.
        for name, nodes in (("celegansneural.gml", 297), ("test.graphml", 6)):
            with self.subTest(name=name):
                path = os.path.join(IGRAPH_EXAMPLES[0], name)
                if not os.path.exists(path):
                    self.skipTest(f"{path} is missing")
                result, rows, table = self.laid(path)
                self.assertEqual(len(rows), nodes)
                if name == "test.graphml":
                    self.assertIn(": 1 node value of a key not declared for nodes passed over (d3)\n",
                                  result.stderr.decode())
                    self.assertEqual([(r["color"], r["gender"]) for r in table],
                                     [("green", "true"), ("yellow", "1"), ("blue", "0"), ('red "with entities"', "1"),
                                      ("", "false"), ("turquoise", "false")])
                    self.assertEqual(sum(len(ids) for _, ids in rows), 14)
                self.converts(self.path("out.uugxyz"), len(rows))


if __name__ == "__main__":
    main()
