#!/usr/bin/python3
"""vantrel-layout never loses a file nor reports success for the wrong
result: DOT names kept whole, names that look like options, names that
would break the layout's comment, the layout and its table written as a
pair, an output that is the input, kept positions that would overflow.

    test_safety.py TOOL VANTREL

Exit 77 (skipped) when a case needs something that is missing.
"""

import os
import shlex
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import PYTHON, TOOL, VANTREL, ToolCase, main, module, read_layout, read_table  # noqa: E402

HAVE_CGRAPH = any(os.path.exists(os.path.join(d, "libcgraph.so.6"))
                  for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/lib64", "/usr/lib/aarch64-linux-gnu"))
TRIANGLE = "a b\nb c\nc a\n"


OLD_SET = (("out.uugxyz", "old layout\n"), ("out.names.tsv", "old table\n"), ("out.edges.tsv", "old edges\n"))


class Safety(ToolCase):
    def test_dot_names_and_labels_are_kept_whole(self):
        if not HAVE_CGRAPH and not module("pydot"):
            self.skipTest("neither libcgraph (graphviz) nor pydot is installed")
        evil = "hello\nN\tevil\t9,9,9\nE\tevil\ta"
        self.write("g.dot", 'graph G {\n a [label="%s", pos="1,2,3"];\n "c\td" [pos="4,5,6"]; "e\nf" [pos="7,8,9"];\n'
                            ' "c\td" -- "e\nf" -- a;\n}\n' % evil)
        self.tool(self.path("g.dot"), self.path("out.uugxyz"), status=0)
        _, rows = read_layout(self.path("out.uugxyz"))
        self.assertEqual([r[0] for r in rows], [(1, 2, 3), (4, 5, 6), (7, 8, 9)])
        self.assertEqual([sorted(r[1]) for r in rows], [[3], [3], [1, 2]])
        _, _, table = read_table(self.path("out.names.tsv"))
        self.assertEqual([(r["name"], r["label"]) for r in table], [("a", evil), ("c\td", ""), ("e\nf", "")])
        self.converts(self.path("out.uugxyz"), 3)

    def test_names_that_look_like_options(self):
        # Each name is read as the file it is, whatever engine runs; the
        # file an option would name stays as it was.
        self.write("victim.dot", "precious\n")
        cases = [("-ovictim.dot", "graph { a -- b -- c -- a; }\n", ["--engine", "spring"]),
                 ("-ovictim.dot", "graph { a -- b -- c -- a; }\n", ["--engine", "sfdp"]),
                 ("-Tpng.edges", TRIANGLE, []), ("--help.csv", "a,b\nb,c\nc,a\n", [])]
        for name, text, options in cases:
            with self.subTest(name=name, options=options):
                if "sfdp" in options and not subprocess.run(["sh", "-c", "command -v sfdp"],
                                                           capture_output=True).stdout:
                    self.skipTest("sfdp (graphviz) is not installed")
                if name.endswith(".dot") and not HAVE_CGRAPH and not module("pydot"):
                    self.skipTest("neither libcgraph nor pydot is installed")
                self.write(name, text)
                result = subprocess.run([PYTHON, TOOL, *options, "--", name, "out.uugxyz"], cwd=self.dir,
                                        capture_output=True, env=dict(os.environ, TMPDIR=self.tmp))
                self.assertEqual(result.returncode, 0, result.stderr)
                _, rows = read_layout(self.path("out.uugxyz"))
                self.assertEqual(len(rows), 3)
                with open(self.path("victim.dot")) as f:
                    self.assertEqual(f.read(), "precious\n")
                self.no_leftovers()

    def test_names_that_would_break_the_comment(self):
        # A name with a newline that holds a layout of its own, a carriage
        # return, a byte that is not UTF-8, a backslash: the comment shows
        # them escaped, and the layout converts to its three spheres.
        for name, shown in [("tri\n1 0\n0 0 0\n.edges", "tri\\n1 0\\n0 0 0\\n.edges"),
                            ("cr\r%.edges", "cr\\r%.edges"),
                            (b"bad\xff\\name.edges", "bad\\xff\\\\name.edges")]:
            with self.subTest(name=name):
                graph = self.write(name, TRIANGLE)
                result = self.tool(graph, self.path("out.uugxyz"), status=0)
                comments, rows = read_layout(self.path("out.uugxyz"))
                self.assertEqual(len(rows), 3)
                self.assertEqual(len(comments), 2)
                self.assertIn(f"% from {shown}; names in out.names.tsv", comments)
                self.converts(self.path("out.uugxyz"), 3)
                self.assertEqual(result.stderr.count(b"\n"), 2, result.stderr)  # the summary, the command
                os.unlink(graph)

    def test_the_closing_line_is_the_command_that_makes_the_page(self):
        # Quoted for a shell whatever the name holds, and naming the
        # converter found beside the tool: run as printed, it writes the page.
        graph = self.write("g.edges", TRIANGLE)
        for name in ["my graph.uugxyz", "it's $HOME;.uugxyz"]:
            with self.subTest(name=name):
                result = self.tool(graph, self.path(name), status=0)
                last = result.stderr.decode().splitlines()[-1]
                self.assertTrue(last.startswith("vantrel-layout: then: " + shlex.quote(VANTREL) + " -in "), last)
                command = last[len("vantrel-layout: then: "):]
                run = subprocess.run(["sh", "-c", command], capture_output=True, text=True)
                self.assertEqual((run.returncode, run.stdout), (0, ""), command)
                page = self.path(name[:-len(".uugxyz")] + ".html")
                self.assertTrue(os.path.getsize(page) > 0)

    def test_a_layout_name_that_is_not_utf8(self):
        graph = self.write("g.edges", TRIANGLE)
        layout = os.path.join(os.fsencode(self.dir), b"out\xff\t.uugxyz")
        result = self.tool(graph, layout, status=0)
        self.assertIn(b"names in " + os.fsencode(self.dir) + b"/out\\xff\\t.names.tsv\n", result.stderr)
        self.assertEqual(result.stderr.count(b"\n"), 2)  # the summary, then the command, both escaped
        first, _, rows = read_table(os.path.join(os.fsencode(self.dir), b"out\xff\t.names.tsv"))
        self.assertTrue(first.endswith(" out\\xff\\t.uugxyz"), first)
        self.assertEqual(len(rows), 3)

    def test_refusals_touch_no_output(self):
        # Every refusal: one line, its status, the three old files as they
        # were, nothing left behind.
        self.write("g.edges", TRIANGLE)
        self.write("surrogate.json", '{"nodes": [{"id": "a\\ud800"}, {"id": "b"}], "links": [{"source": "b", '
                                     '"target": "a\\ud800"}]}')
        self.write("folder.edges", TRIANGLE)
        os.mkdir(self.path("folder.names.tsv"))
        self.write("edges.edges", TRIANGLE)
        os.mkdir(self.path("edges.edges.tsv"))
        self.write("weights.edges", TRIANGLE)
        self.write("bad.graphml", "<graphml><graph><node id='a'/>")
        cases = [
            (["--seed", "-1", "g.edges", "out.uugxyz"], 2, "--seed: '-1' is not a whole number from 0 to 4294967295"),
            (["--seed", "x", "g.edges", "out.uugxyz"], 2, "--seed: 'x' is not a whole number"),
            (["--threads", "2.5", "g.edges", "out.uugxyz"], 2, "--threads: '2.5' is not a whole number"),
            (["--engine", "fast", "g.edges", "out.uugxyz"], 2, "argument --engine: invalid choice: 'fast'"),
            (["g.edges"], 2, "the following arguments are required: OUT"),
            (["-", "out.uugxyz"], 2, "standard input (-) needs --format"),
            (["surrogate.json", "out.uugxyz"], 1, "surrogate.json: node a\\ud800 has text that is not Unicode"),
            (["folder.edges", "folder.uugxyz"], 1, "folder.names.tsv: is a folder"),
            (["edges.edges", "edges.uugxyz"], 1, "edges.edges.tsv: is a folder"),
            (["--weight", "w", "weights.edges", "out.uugxyz"], 1,
             "--weight w: the graph's edges have no such attribute (they have: none)"),
            (["bad.graphml", "out.uugxyz"], 1, "bad.graphml:1: cannot read as graphml: no element found"),
            (["g.edges", "nofolder/out.uugxyz"], 1, "nofolder/out.uugxyz: no such folder"),
            (["g.edges", "/proc/out.uugxyz"], 1, "/proc/out.uugxyz: cannot write in the folder /proc: "),
        ]
        if os.geteuid() != 0:  # root writes in a folder of mode 0555
            os.mkdir(self.path("locked"), 0o555)
            cases.append((["g.edges", "locked/out.uugxyz"], 1,
                          f"locked/out.uugxyz: cannot write in the folder {self.path('locked')}"))
        for arguments, status, message in cases:
            with self.subTest(arguments=arguments):
                for name, old in OLD_SET:
                    self.write(name, old)
                result = subprocess.run([PYTHON, TOOL, *arguments], cwd=self.dir, capture_output=True,
                                        env=dict(os.environ, TMPDIR=self.tmp))
                self.refused(result, status, message)
                for name, old in OLD_SET:
                    with open(self.path(name)) as f:
                        self.assertEqual(f.read(), old)

    def test_an_output_is_never_an_input(self):
        self.write("g.names.tsv", TRIANGLE)
        os.link(self.path("g.names.tsv"), self.path("linked.edges"))
        os.symlink("g.names.tsv", self.path("symlinked.edges"))
        for arguments, stdin in [(["g.names.tsv", "g.uugxyz"], None), (["linked.edges", "g.uugxyz"], None),
                                 (["symlinked.edges", "g.uugxyz"], None),
                                 (["--format", "edges", "-", "g.uugxyz"], "g.names.tsv")]:
            with self.subTest(arguments=arguments):
                with open(self.path(stdin or "g.names.tsv"), "rb") as source:
                    result = subprocess.run([PYTHON, TOOL, *arguments], cwd=self.dir, capture_output=True,
                                            stdin=source if stdin else None)
                self.refused(result, 1, "g.names.tsv: is the graph file being read; an output is never an input")
                with open(self.path("g.names.tsv")) as f:
                    self.assertEqual(f.read(), TRIANGLE)
                self.assertFalse(os.path.exists(self.path("g.uugxyz")))
        # An edge list named as the edge table of the layout asked for.
        self.write("h.edges.tsv", TRIANGLE)
        result = subprocess.run([PYTHON, TOOL, "h.edges.tsv", "h.uugxyz"], cwd=self.dir, capture_output=True)
        self.refused(result, 1, "h.edges.tsv: is the graph file being read; an output is never an input")
        with open(self.path("h.edges.tsv")) as f:
            self.assertEqual(f.read(), TRIANGLE)
        self.assertFalse(os.path.exists(self.path("h.uugxyz")))

    def test_kept_positions_that_would_overflow_are_refused(self):
        cases = [
            ("g.dot", 'graph { a [pos="1,2,3"]; big [pos="1e308,0,0"]; a -- big; }', "node big: position (1e+308, 0.0, 0.0) is more than 1e100 from 0"),
            ("g.dot", 'graph { a [pos="1,2,3"]; "b\nc" [pos="-1e308,-1e308,0"]; }', "node b\\nc: position (-1e+308, -1e+308, 0.0) is more than 1e100 from 0"),
            ("g.json", '{"nodes": [{"id": "n", "x": 1, "y": 1e999, "z": 0}], "links": []}', "node n: position (1.0, inf, 0.0) is not finite"),
            ("g.json", '{"nodes": [{"id": "n", "x": "nan", "y": 1, "z": 0}], "links": []}', "node n: position (nan, 1.0, 0.0) is not finite"),
            ("g.gexf", '<gexf xmlns:viz="viz" version="1.3"><graph>'
                       '<nodes><node id="v"><viz:position x="0" y="-inf" z="1"/></node></nodes></graph></gexf>',
             "node v: position (0.0, -inf, 1.0) is not finite"),
            ("g.gml", 'graph [ node [ id 1 graphics [ x 1e308 y 0 z 0 ] ] ]', "node 1: position (1e+308, 0.0, 0.0) is more than 1e100 from 0"),
        ]
        for name, text, message in cases:
            with self.subTest(name=name, text=text):
                if name.endswith(".dot") and not HAVE_CGRAPH and not module("pydot"):
                    self.skipTest("neither libcgraph nor pydot is installed")
                self.write(name, text)
                self.refused(self.tool(self.path(name), self.path("out.uugxyz")), 1, message)
                self.assertFalse(os.path.exists(self.path("out.uugxyz")))


class Pair(ToolCase):
    """The layout and its two tables are replaced together or not at all."""

    def stopped_run(self):
        """A run stopped between the writing and the renames (the tool's
        test hook), with the three old files in place."""
        self.write("g.edges", TRIANGLE)
        for name, old in OLD_SET:
            self.write(name, old)
        run = subprocess.Popen([PYTHON, TOOL, self.path("g.edges"), self.path("out.uugxyz")],
                               stderr=subprocess.PIPE,
                               env=dict(os.environ, TMPDIR=self.tmp, VANTREL_LAYOUT_TEST_STOP="before-rename"))
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            with open(f"/proc/{run.pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "T":
                    break
            time.sleep(0.02)
        else:
            run.kill()
            self.fail("the run never reached its stop before the renames")
        temporary = len([n for n in os.listdir(self.dir) if n.startswith(".")])
        if temporary != 3:
            run.kill()
            run.communicate()
            self.fail(f"{temporary} temporary files, not three")
        return run

    def old_files_kept(self):
        for name, old in OLD_SET:
            with open(self.path(name)) as f:
                self.assertEqual(f.read(), old, name)

    def test_every_ending_signal_removes_the_temporary_files(self):
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                       signal.SIGUSR2, signal.SIGALRM):
            with self.subTest(signal=signum.name):
                run = self.stopped_run()
                run.send_signal(signum)
                run.send_signal(signal.SIGCONT)
                _, err = run.communicate(timeout=30)
                self.assertEqual(run.returncode, -signum, err)
                self.old_files_kept()
                self.no_leftovers()

    def test_the_pair_is_replaced_together(self):
        run = self.stopped_run()
        run.send_signal(signal.SIGCONT)
        run.communicate(timeout=30)
        self.assertEqual(run.returncode, 0)
        with open(self.path("out.uugxyz"), "rb") as f:
            import hashlib
            digest = hashlib.sha256(f.read()).hexdigest()
        first, _, rows = read_table(self.path("out.names.tsv"))
        self.assertEqual(first, f"# layout sha256:{digest} out.uugxyz")
        self.assertEqual(len(rows), 3)
        first, header, rows = read_table(self.path("out.edges.tsv"))
        self.assertEqual(first, f"# undirected layout sha256:{digest} out.uugxyz")
        self.assertEqual((header, len(rows)), (["source", "target", "count"], 3))
        self.no_leftovers()

    def test_a_failed_layout_rename_puts_the_old_table_back(self):
        run = self.stopped_run()
        os.unlink(self.path("out.uugxyz"))
        os.mkdir(self.path("out.uugxyz"))
        self.write("out.uugxyz/keep", "x")
        run.send_signal(signal.SIGCONT)
        _, err = run.communicate(timeout=30)
        self.assertEqual(run.returncode, 1, err)
        self.assertEqual(err.decode().count("\n"), 1, err)
        self.assertIn("out.uugxyz: Is a directory", err.decode())
        for name, old in OLD_SET[1:]:
            with open(self.path(name)) as f:
                self.assertEqual(f.read(), old, name)
        self.no_leftovers()

    def test_a_failed_edge_table_rename_puts_the_node_table_back(self):
        run = self.stopped_run()
        os.unlink(self.path("out.edges.tsv"))
        os.mkdir(self.path("out.edges.tsv"))
        self.write("out.edges.tsv/keep", "x")
        run.send_signal(signal.SIGCONT)
        _, err = run.communicate(timeout=30)
        self.assertEqual(run.returncode, 1, err)
        self.assertEqual(err.decode().count("\n"), 1, err)
        self.assertIn("out.edges.tsv: Is a directory", err.decode())
        for name, old in OLD_SET[:2]:
            with open(self.path(name)) as f:
                self.assertEqual(f.read(), old, name)
        self.no_leftovers()


if __name__ == "__main__":
    main()
