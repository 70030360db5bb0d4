"""What the layout tool's tests share: running the tool, reading what it
wrote, and the one-line refusal check."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOOL, VANTREL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def module(name):
    try:
        __import__(name)
        return True
    except ImportError:
        return False


def read_layout(path):
    """(comments, [(x, y, z), [ids]]) of a layout."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    comments = [line for line in lines if line.startswith("%")]
    words = [line.split() for line in lines[len(comments):] if line]
    nodes, edges = int(words[0][0]), int(words[0][1])
    rows = [((float(w[0]), float(w[1]), float(w[2])), [int(i) for i in w[3:]]) for w in words[1:]]
    assert len(rows) == nodes, f"{len(rows)} node lines, header says {nodes}"
    assert sum(len(ids) for _, ids in rows) == 2 * edges, "every edge stands on both ends' lines"
    return comments, rows


def unescape(field):
    out, i = [], 0
    while i < len(field):
        if field[i] == "\\" and i + 1 < len(field):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\", "0": "\0"}[field[i + 1]])
            i += 2
        else:
            out.append(field[i])
            i += 1
    return "".join(out)


def read_table(path):
    """(fingerprint line, header, rows as dicts with unescaped values)."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    assert lines[-1] == "", "the table ends with a newline"
    first, header = lines[0], lines[1].split("\t")
    rows = [dict(zip(header, [unescape(v) for v in line.split("\t")])) for line in lines[2:-1]]
    for row in rows:
        assert len(row) == len(header)
    return first, header, rows


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name) if isinstance(name, str) else os.path.join(os.fsencode(self.dir), name),
                  "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        return self.path(name) if isinstance(name, str) else os.path.join(os.fsencode(self.dir), name)

    def tool(self, *arguments, stdin=None, env=None, status=None):
        environment = dict(os.environ, TMPDIR=self.tmp)
        environment.update(env or {})
        result = subprocess.run([PYTHON, TOOL, *arguments], capture_output=True, stdin=stdin, env=environment)
        if status is not None:
            self.assertEqual(result.returncode, status, result.stderr.decode("utf-8", "replace"))
        return result

    def refused(self, result, status, message):
        """One line on standard error that holds the message, that status,
        and nothing left behind in the folder or in $TMPDIR."""
        err = result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, status, err)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("vantrel-layout: "), err)
        self.assertIn(message, err)
        self.assertNotIn("Traceback", err)
        self.no_leftovers()

    def no_leftovers(self):
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [], "a temporary file was left")
        self.assertEqual(os.listdir(self.tmp), [], "a temporary folder was left")

    def converts(self, layout, spheres):
        world = self.path("check.wrl")
        result = subprocess.run([VANTREL, "-in", layout, "-out", world], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        with open(world, encoding="utf-8") as f:
            self.assertEqual(f.read().count("geometry Sphere"), spheres)
        os.unlink(world)


def main():
    """A case skipped for a missing tool makes the whole check a skip, never a pass."""
    cases = {"graphviz": "RealFiles.test_graphviz_sample_graphs", "igraph": "RealFiles.test_igraph_example_files",
             "real-engine": "RealEngine"}
    chosen = [cases.get(name, name) for name in sys.argv[3:]]
    loader = unittest.TestLoader()
    module = sys.modules["__main__"]
    if chosen:
        suite = loader.loadTestsFromNames(chosen, module)
    else:
        # A class named Real... runs only when named: it needs something
        # that another part of the build makes.
        suite = unittest.TestSuite(loader.loadTestsFromTestCase(getattr(module, name)) for name in dir(module)
                                   if isinstance(getattr(module, name), type)
                                   and issubclass(getattr(module, name), unittest.TestCase)
                                   and not name.startswith("Real") and name != "ToolCase")
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        print("skipped: " + "; ".join(f"{test.id().split('.')[-1]}: {why}" for test, why in result.skipped))
        sys.exit(77)
