#!/usr/bin/env python3
"""Lays a graph out in three dimensions with networkx and writes it as a
Vantrel layout (.uugxyz), ready for vantrel -in.

    python3 networkx_layout.py GRAPH LAYOUT.uugxyz [--seed N]

GRAPH is GraphML (a name ending in .graphml), GML (.gml) or an edge list
(any other name): one edge per line, two node names separated by blanks.
The layout is networkx's spring layout (Fruchterman-Reingold) in three
dimensions, spring_layout(G, dim=3). Nodes are numbered in the order
networkx holds them, the order in which they first appear in the file;
directions and repeated edges are dropped, so every edge stands once on
the line of each of its ends. Needs networkx (Debian: python3-networkx).
"""

import argparse
import os

import networkx as nx


def read_graph(path):
    extension = os.path.splitext(path)[1].lower()
    if extension == ".graphml":
        graph = nx.read_graphml(path)
    elif extension == ".gml":
        graph = nx.read_gml(path)
    else:
        graph = nx.read_edgelist(path)
    return nx.Graph(graph)


def write_layout(path, graph, positions):
    """Writes the layout to PATH through a temporary file beside it, so that
    a failed run leaves no cut-off layout."""
    number = {node: i + 1 for i, node in enumerate(graph)}
    lines = ["% laid out by networkx spring_layout(G, dim=3)",
             f"{graph.number_of_nodes()} {graph.number_of_edges()}"]
    for node in graph:
        words = [repr(float(c)) for c in positions[node]]
        words += [str(number[n]) for n in graph[node]]
        lines.append(" ".join(words))
    part = path + ".part"
    with open(part, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(part, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("graph")
    parser.add_argument("layout")
    parser.add_argument("--seed", type=int, default=1, help="seed of the layout (default 1)")
    args = parser.parse_args()
    graph = read_graph(args.graph)
    positions = nx.spring_layout(graph, dim=3, seed=args.seed)
    write_layout(args.layout, graph, positions)


if __name__ == "__main__":
    main()
