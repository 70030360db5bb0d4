#!/usr/bin/env python3
"""Lays a graph out in three dimensions with igraph and writes it as a
Vantrel layout (.uugxyz), ready for vantrel -in.

    python3 igraph_layout.py GRAPH LAYOUT.uugxyz [--method fr|drl] [--seed N]

GRAPH is GraphML (a name ending in .graphml), GML (.gml) or an edge list
(any other name): one edge per line, two node names separated by blanks.
The layout is igraph's Fruchterman-Reingold (--method fr, the default) or
DrL (--method drl, for graphs of many thousands of nodes), both with
dim=3. Nodes are numbered in igraph's vertex order, the order in which
they first appear in the file; directions and repeated edges are dropped,
so every edge stands once on the line of each of its ends. Needs igraph
(Debian: python3-igraph).
"""

import argparse
import os
import random

import igraph


def read_graph(path):
    extension = os.path.splitext(path)[1].lower()
    if extension == ".graphml":
        graph = igraph.Graph.Read_GraphML(path)
    elif extension == ".gml":
        graph = igraph.Graph.Read_GML(path)
    else:
        graph = igraph.Graph.Read_Ncol(path, names=True, weights=False, directed=False)
    graph.to_undirected(mode="collapse")
    graph.simplify(multiple=True, loops=False)
    return graph


def write_layout(path, graph, coords):
    """Writes the layout to PATH through a temporary file beside it, so that
    a failed run leaves no cut-off layout."""
    lines = ["% laid out by igraph in three dimensions",
             f"{graph.vcount()} {graph.ecount()}"]
    for v in range(graph.vcount()):
        words = [repr(float(c)) for c in coords[v]]
        words += [str(n + 1) for n in graph.neighbors(v)]
        lines.append(" ".join(words))
    part = path + ".part"
    with open(part, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(part, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("graph")
    parser.add_argument("layout")
    parser.add_argument("--method", choices=["fr", "drl"], default="fr")
    parser.add_argument("--seed", type=int, default=1, help="seed of the layout (default 1)")
    args = parser.parse_args()
    graph = read_graph(args.graph)
    random.seed(args.seed)  # igraph draws its random numbers from Python's generator
    if args.method == "fr":
        layout = graph.layout_fruchterman_reingold(dim=3)
    else:
        layout = graph.layout_drl(dim=3)
    write_layout(args.layout, graph, layout.coords)


if __name__ == "__main__":
    main()
