"""The converter, vantrel, found and run: a graph file to a page (or a
glTF, STL or VRML world) in one run of vantrel-layout.

The converter is looked for as the engine is: the file $VANTREL_CONVERTER
names, else beside these modules' own folder (a build folder holds
vantrel, vantrel-engine and vantrel_layout/ side by side), else
../../bin/vantrel from it (an installation, whose modules are in
share/vantrel/), else beside the program that runs (sys.argv[0]), else
vantrel on PATH. The modules' own place comes first, because under
Jupyter sys.argv[0] is the kernel's launcher.
"""

import os
import shlex
import shutil
import subprocess
import sys

from . import ending
from .source import Refusal
from .text import shown

# The converter's formats, by the output's extension (in any case).
FORMATS = (".html", ".glb", ".gltf", ".stl", ".wrl")
NOT_FOUND = ("vantrel is not found ($VANTREL_CONVERTER, beside vantrel-layout, "
             "../bin/ from its modules, or on PATH)")


def output_format(path):
    """The converter's format of an output name, or None for a layout."""
    extension = os.path.splitext(path)[1].lower()
    return extension if extension in FORMATS else None


def _executable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def program_folders():
    """Where a program of the project may lie, nearest first: beside the
    modules, the installation's bin/, beside the running program."""
    modules = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    # Only a program file: python3 -c has "-c" there, which would make the
    # current folder a place programs are taken from.
    running = os.path.dirname(os.path.realpath(sys.argv[0])) if sys.argv and os.path.isfile(sys.argv[0]) else None
    folders = [modules, os.path.join(modules, os.pardir, os.pardir, "bin")]
    if running:
        folders.append(running)
    return [os.path.normpath(f) for f in folders]


def find_converter():
    given = os.environ.get("VANTREL_CONVERTER")
    if given:
        return os.path.abspath(given) if _executable(given) else None
    for folder in program_folders():
        candidate = os.path.join(folder, "vantrel")
        if _executable(candidate):
            return candidate
    found = shutil.which("vantrel")
    return os.path.abspath(found) if found else None


def shown_program(path):
    """The converter as a shell line names it: vantrel when that is the one
    PATH finds, else its path (from the current folder when it lies below
    it, so that a source build prints ./build/vantrel)."""
    if path is None:
        return "vantrel"
    on_path = shutil.which("vantrel")
    if on_path and os.path.realpath(on_path) == os.path.realpath(path):
        return "vantrel"
    relative = os.path.relpath(path)
    return "./" + relative if not relative.startswith(os.pardir) else path


def word(name):
    """A name quoted for a POSIX shell (shown escaped where it holds a
    control character, which no shell line can carry as typed)."""
    return shlex.quote(name) if name.isprintable() else shown(name)


def arguments(layout, table, output):
    """The converter's arguments: the layout with both of its tables (the
    edge table beside it gives the edges their weights, directions and
    attributes), and labels on a page."""
    from .outputs import edge_table_path
    labels = ["-showlabel", "true"] if output_format(output) == ".html" else []
    return ["-in", layout, "-nodes", table, "-edges", edge_table_path(layout), "-out", output] + labels


def command_line(program, layout, table, output):
    return " ".join([word(shown_program(program))] + [word(a) for a in arguments(layout, table, output)])


def convert(program, layout, table, output, progress, quiet):
    """Runs the converter; its one-line failure becomes ours. With progress
    (a terminal), its standard error is ours, its progress line shown;
    else its warnings (a page that needs the network) are passed on, unless
    quiet."""
    command = [program] + arguments(layout, table, output) + (["-quiet"] if quiet else [])
    with ending.held():
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=None if progress else subprocess.PIPE,
                                 preexec_fn=ending.unblock_in_child)
        ending.note_child(child)
    try:
        out, err = child.communicate()
    finally:
        if child.poll() is None:  # an exception here (a notebook's interrupt): the converter ends with it
            child.kill()
            child.wait()
        ending.forget_child(child)
    if child.returncode != 0:
        text = (out or b"").decode("utf-8", "replace").strip().splitlines()
        text = text or [line for line in (err or b"").decode("utf-8", "replace").strip().splitlines()
                        if not line.startswith("vantrel: warning: ")]
        message = text[0] if text else f"status {child.returncode}"
        if message.startswith("vantrel: "):
            message = message[len("vantrel: "):]
        raise Refusal(f"the converter failed: {' '.join(message.split())}")
    for line in (err or b"").decode("utf-8", "replace").splitlines():
        if line.startswith("vantrel: warning: "):
            print(line, file=sys.stderr)
