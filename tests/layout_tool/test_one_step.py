#!/usr/bin/python3
"""vantrel-layout GRAPH OUT.html (.glb, .gltf, .stl, .wrl): the layout and
the conversion in one run, with the layout kept beside the output,
elsewhere (--layout) or not at all (--no-layout); the converter found
beside the tool; its failures and the refusals as one line, with nothing
left behind.

    test_one_step.py TOOL VANTREL
"""

import os
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import VANTREL, ToolCase, main, module, read_layout, read_table  # noqa: E402

TRIANGLE = "a b\nb c\nc a\nc d\n"
# The first bytes of each format as the converter writes it.
STARTS = {".html": b"<!DOCTYPE html>", ".glb": b"glTF", ".gltf": b"{", ".stl": None, ".wrl": b"#VRML V2.0 utf8"}


class OneStep(ToolCase):
    def setUp(self):
        super().setUp()
        if not module("numpy"):
            self.skipTest("numpy (python3-numpy) is not installed")
        self.graph = self.write("g.edges", TRIANGLE)

    def converted(self, output):
        """What the converter itself writes from the layout kept beside."""
        base = os.path.splitext(output)[0]
        again = self.path("again" + os.path.splitext(output)[1])
        run = subprocess.run([VANTREL, "-in", base + ".uugxyz", "-nodes", base + ".names.tsv",
                              "-edges", base + ".edges.tsv", "-out", again]
                             + (["-showlabel", "true"] if output.lower().endswith(".html") else []),
                             capture_output=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        with open(again, "rb") as f:
            data = f.read()
        os.unlink(again)
        return data

    def test_every_format_in_one_run(self):
        # The output is what the converter makes of the layout kept beside
        # it, byte for byte; the name's extension chooses, in any case.
        for extension, start in STARTS.items():
            for spelled in (extension, extension.upper()):
                with self.subTest(output=spelled):
                    output = self.path("g" + spelled)
                    self.tool(self.graph, output, status=0)
                    with open(output, "rb") as f:
                        data = f.read()
                    if start is not None:
                        self.assertTrue(data.startswith(start), data[:40])
                    self.assertEqual(data, self.converted(output))
                    _, rows = read_layout(self.path("g.uugxyz"))
                    self.assertEqual(len(rows), 4)
                    _, _, table = read_table(self.path("g.names.tsv"))
                    self.assertEqual([r["name"] for r in table], ["a", "b", "c", "d"])
                    self.no_leftovers()
                    os.unlink(output)

    def test_a_page_carries_the_edges_weights_and_directions(self):
        # A directed, weighted graph's page holds its edge table: the
        # converter is given it with the node table.
        graph = self.write("d.gml", "graph [ directed 1\n"
                           "node [ id 1 ] node [ id 2 ] node [ id 3 ]\n"
                           "edge [ source 1 target 2 weight 5 ] edge [ source 2 target 3 weight 1 ]\n"
                           "edge [ source 3 target 1 weight 2 ] ]\n")
        output = self.path("d.html")
        result = self.tool(graph, output, status=0)
        with open(output, "rb") as f:
            data = f.read()
        self.assertIn(b'class="vantrel-edge-table"', data)
        self.assertIn(b'"directed":true', data)
        self.assertIn(b'"weight"', data)
        self.assertEqual(data, self.converted(output))
        self.assertIn("-edges " + shlex.quote(self.path("d.edges.tsv")), result.stderr.decode().splitlines()[-1])

    def test_where_the_layout_is_kept(self):
        # Beside the output, where --layout says, or nowhere; the last line
        # says which, and where kept, it is the command that remakes the output.
        os.mkdir(self.path("kept"))
        cases = [([], "g.uugxyz", "again from the layout: "),
                 (["--layout", self.path("kept/x.uugxyz")], "kept/x.uugxyz", "again from the layout: "),
                 (["--no-layout"], None, "(its layout not kept: --no-layout)")]
        for options, layout, last_words in cases:
            with self.subTest(options=options):
                result = self.tool(*options, self.graph, self.path("g.html"), status=0)
                last = result.stderr.decode().splitlines()[-1]
                self.assertIn(last_words, last)
                names = sorted(os.listdir(self.dir))
                if layout is None:
                    self.assertEqual(names, ["g.edges", "g.html", "kept", "tmp"])
                    self.assertEqual(os.listdir(self.path("kept")), [])
                else:
                    table = layout[:-len(".uugxyz")] + ".names.tsv"
                    edges = layout[:-len(".uugxyz")] + ".edges.tsv"
                    self.assertTrue(os.path.exists(self.path(layout)) and os.path.exists(self.path(table))
                                    and os.path.exists(self.path(edges)))
                    command = last[last.index(": ", len("vantrel-layout: ")) + 2:]
                    program = shlex.split(command)[0]
                    self.assertEqual(os.path.realpath(program), os.path.realpath(VANTREL), command)
                    os.unlink(self.path("g.html"))
                    run = subprocess.run(["sh", "-c", command], capture_output=True)
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertTrue(os.path.getsize(self.path("g.html")) > 0)
                    os.unlink(self.path(layout))
                    os.unlink(self.path(table))
                    os.unlink(self.path(edges))
                self.no_leftovers()
                os.unlink(self.path("g.html"))

    def test_refusals_write_nothing(self):
        # Each is one line; no output, no layout, no temporary file.
        fake = self.write("fails.sh", "#!/bin/sh\necho 'vantrel: g.html: the disk said no'\nexit 1\n")
        os.chmod(fake, 0o755)
        cases = [
            ([self.graph, self.path("g.html")], {"VANTREL_CONVERTER": self.path("none")}, 1,
             "g.html: the converter vantrel is not found ($VANTREL_CONVERTER"),
            (["--no-layout", self.graph, self.path("g.html")], {"VANTREL_CONVERTER": fake}, 1,
             "the converter failed: g.html: the disk said no"),
            ([self.graph, "-"], {}, 2, "the output cannot be standard output (-)"),
            ([self.graph, self.path("g.png")], {}, 1, "the output's name must end in .uugxyz, .html"),
            (["--layout", self.path("x.uugxyz"), self.graph, self.path("g.uugxyz")], {}, 2,
             "--layout and --no-layout go with an output of .html"),
            (["--layout", self.path("x.uugxyz"), "--no-layout", self.graph, self.path("g.html")], {}, 2,
             "exclude each other"),
            (["--layout", self.path("x.txt"), self.graph, self.path("g.html")], {}, 1,
             "x.txt: the layout's name must end in .uugxyz"),
            (["--layout", self.path("g.uugxyz"), self.graph, self.path("g.uugxyz")], {}, 2, "--layout"),
            ([self.graph, self.path("nowhere/g.html")], {}, 1, "nowhere/g.html: no such folder"),
            (["--layout", self.path("nowhere/g.uugxyz"), self.graph, self.path("g.html")], {}, 1,
             "nowhere/g.uugxyz: no such folder"),
            ([self.graph, self.path("tmp")], {}, 1, "the output's name must end"),
        ]
        for options, env, status, message in cases:
            with self.subTest(options=options):
                self.refused(self.tool(*options, env=env), status, message)
                self.assertEqual(sorted(os.listdir(self.dir)), ["fails.sh", "g.edges", "tmp"])

    def test_the_converters_warnings_are_passed_on(self):
        # A page that needs the network is never written without a word,
        # also when standard error is no terminal; --quiet quiets it.
        # The stand-in warns, and ends with status 9 when given -quiet.
        fake = self.write("warns.sh", "#!/bin/sh\nfor a; do [ \"$a\" = -quiet ] && exit 9; done\n"
                                      "echo 'vantrel: warning: no network' >&2\necho page > \"$6\"\n")
        os.chmod(fake, 0o755)
        result = self.tool(self.graph, self.path("g.html"), env={"VANTREL_CONVERTER": fake}, status=0)
        lines = result.stderr.decode().splitlines()
        self.assertEqual([line for line in lines if not line.startswith("vantrel-layout: ")],
                         ["vantrel: warning: no network"])
        result = self.tool("--quiet", self.graph, self.path("g.html"), env={"VANTREL_CONVERTER": fake})
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"the converter failed: status 9", result.stderr)

    def test_the_shipped_example(self):
        # The README's first command: the example is what its script writes
        # today, and becomes a page with its names, its attribute and more
        # than one community.
        if not module("networkx"):
            self.skipTest("networkx (python3-networkx) is not installed")
        examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "examples")
        subprocess.run([sys.executable, os.path.join(examples, "make_les_miserables.py"), self.path("les.gexf")],
                       check=True)
        with open(self.path("les.gexf"), "rb") as f, open(os.path.join(examples, "les_miserables.gexf"), "rb") as g:
            self.assertEqual(f.read(), g.read(), "examples/les_miserables.gexf is not what its script writes")
        self.tool(os.path.join(examples, "les_miserables.gexf"), self.path("les.html"), status=0)
        _, header, table = read_table(self.path("les.names.tsv"))
        self.assertEqual(header, ["index", "id", "name", "label", "appearances", "degree", "community"])
        valjean = [r for r in table if r["name"] == "Valjean"]
        self.assertEqual((len(table), len(valjean), valjean[0]["degree"]), (77, 1, "36"))
        self.assertGreater(len({r["community"] for r in table}), 2)
        with open(self.path("les.html"), "rb") as f:
            self.assertTrue(f.read(15) == b"<!DOCTYPE html>")

    def test_an_output_that_is_the_graph(self):
        # A page named as the graph file being read, through a link.
        os.symlink("g.edges", self.path("link.html"))
        self.refused(self.tool(self.graph, self.path("link.html")), 1,
                     "link.html: is the graph file being read; an output is never an input")
        with open(self.graph) as f:
            self.assertEqual(f.read(), TRIANGLE)


if __name__ == "__main__":
    main()
