#!/usr/bin/python3
"""Writes les_miserables.gexf in this folder: the characters of Victor
Hugo's novel, linked when they appear in the same chapter, as networkx
ships the graph (from Donald Knuth's Stanford GraphBase, public data).

    /usr/bin/python3 examples/make_les_miserables.py [OUT.gexf]

The GEXF is written here rather than by networkx's write_gexf, whose
header holds the day it was written: the same data gives the same bytes.
Each node is a character, named by its name; its attribute "appearances"
is the sum of its edges' weights. Each edge's weight is the number of
chapters the two share. Nodes and edges follow networkx's order.
"""

import os
import sys
from xml.sax.saxutils import quoteattr

import networkx as nx

HERE = os.path.dirname(os.path.abspath(__file__))


def gexf(graph):
    appearances = dict(graph.degree(weight="weight"))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<gexf xmlns="http://gexf.net/1.3" version="1.3">',
             '  <graph defaultedgetype="undirected">',
             '    <attributes class="node">',
             '      <attribute id="0" title="appearances" type="integer"/>',
             '    </attributes>',
             '    <nodes>']
    for name in graph.nodes:
        lines.append(f'      <node id={quoteattr(name)} label={quoteattr(name)}>'
                     f'<attvalues><attvalue for="0" value="{int(appearances[name])}"/></attvalues></node>')
    lines += ['    </nodes>', '    <edges>']
    for i, (a, b, weight) in enumerate(graph.edges(data="weight")):
        lines.append(f'      <edge id="{i}" source={quoteattr(a)} target={quoteattr(b)} weight="{weight:g}"/>')
    lines += ['    </edges>', '  </graph>', '</gexf>', '']
    return "\n".join(lines)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "les_miserables.gexf")
    with open(out, "w", encoding="utf-8") as f:
        f.write(gexf(nx.les_miserables_graph()))
