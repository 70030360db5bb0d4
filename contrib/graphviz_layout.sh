#!/bin/sh
# Lays a DOT graph out in three dimensions with Graphviz and writes it as a
# Vantrel layout (.uugxyz), ready for vantrel -in.
#
#   sh graphviz_layout.sh GRAPH.dot LAYOUT.uugxyz [NEATO OPTIONS...]
#
# neato -Gdim=3 lays the graph out in three dimensions, and -Gdimen=3 keeps
# the third coordinate in what it writes (with -Gdim=3 alone the output is
# flattened to x,y). Graphviz's own gvpr then reads neato's DOT output and
# writes the layout: the counts, and for every node, in the graph's order,
# the x y z of its "pos" attribute and the 1-based numbers of the nodes at
# the other end of each of its edges, in either direction, so every edge
# stands on the lines of both ends. Needs Graphviz (Debian: graphviz).
set -eu
[ $# -ge 2 ] || { echo "usage: sh graphviz_layout.sh GRAPH.dot LAYOUT.uugxyz [NEATO OPTIONS...]" >&2; exit 2; }
graph=$1 layout=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
neato -Gdim=3 -Gdimen=3 "$@" -Tdot -o "$work/laid-out.dot" "$graph"
gvpr '
BEG_G {
  int number[node_t];
  int count = 0;
  node_t v;
  edge_t e;
  string xyz;
  for (v = fstnode($G); v; v = nxtnode(v)) number[v] = ++count;
  printf("%% laid out by neato -Gdim=3 -Gdimen=3\n");
  printf("%d %d\n", nNodes($G), nEdges($G));
  for (v = fstnode($G); v; v = nxtnode(v)) {
    xyz = gsub(gsub(v.pos, "!"), ",", " ");
    printf("%s", xyz);
    for (e = fstedge(v); e; e = nxtedge(e, v)) printf(" %d", number[opp(e, v)]);
    printf("\n");
  }
}' "$work/laid-out.dot" >"$work/layout.uugxyz"
mv "$work/layout.uugxyz" "$layout"
