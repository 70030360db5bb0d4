"""Vantrel from Python: a networkx, igraph or pandas graph to a 3D page,
a glTF, STL or VRML world, or positions, laid out by Vantrel's own engine.

    import vantrel, networkx as nx
    G = nx.les_miserables_graph()
    vantrel.show(G)                    # in a Jupyter cell: the page itself
    vantrel.write(G, "les.html")       # or .glb, .gltf, .stl, .wrl, .uugxyz
    pos = vantrel.layout(G, seed=7)    # {node: array([x, y, z])}

The keyword arguments are vantrel-layout's long options, with their
defaults: engine="auto", threads=0, seed=1, ignore_positions=False,
quiet=False, and for write() layout=None and no_layout=False. pos= gives
positions ({node: (x, y, z)}) as node attributes x, y, z or pos would;
nodes= is the node table (a DataFrame) of an edge table. A refusal raises
vantrel.Error with vantrel-layout's own message.

The module finds vantrel-layout's modules beside its own folder (tools/
in the source tree), one folder further up (a build folder, where it is
python/vantrel: PYTHONPATH=build/python) or in share/vantrel/ of the
prefix it is installed under (lib/python3/dist-packages/vantrel), and through them the engine and the converter,
from the modules' own place (never from sys.argv[0], which under Jupyter
is the kernel's launcher).
"""

import os
import sys


def _find_modules():
    here = os.path.dirname(os.path.realpath(__file__))
    prefix = os.path.join(here, os.pardir, os.pardir, os.pardir, os.pardir)
    # tools/ in the source tree; a build folder, whose module is in python/
    # (the build's own vantrel is the converter); an installation.
    for folder in (os.path.dirname(here), os.path.dirname(os.path.dirname(here)),
                   os.path.join(prefix, "share", "vantrel")):
        if os.path.isfile(os.path.join(folder, "vantrel_layout", "cli.py")):
            folder = os.path.normpath(folder)
            if folder not in sys.path:
                sys.path.insert(0, folder)
            return
    raise ImportError("vantrel: vantrel-layout's modules (vantrel_layout) are not beside this module "
                      "nor in share/vantrel/ of its prefix")


_find_modules()

from .run import Error, layout, show, write  # noqa: E402

__all__ = ["Error", "layout", "show", "write"]
