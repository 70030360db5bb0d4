#!/bin/sh
# Runs vantrel-layout on the dodecahedron (20 nodes, 30 edges, three
# neighbours each) and checks the layout it writes: the header counts, 20
# node lines of three coordinates and three neighbour ids, every id in
# range, every edge on the lines of both ends, positions spread over all
# three axes, and a names table of 20 nodes. Then the built vantrel
# converts it: exit 0, no message, a VRML world with 20 spheres and 30
# cylinders.
# Usage: check_dodecahedron.sh CASE TOOL VANTREL GRAPHS
#   CASE: edges (spring layout of an edge list), graphml (spring), dot
#   (read by libcgraph, laid out by sfdp), igraph (igraph's layout)
# Exit 77 (skipped) when a Python module or Graphviz is missing.
set -u
case=$1 tool=$2 bin=$3 graphs=$4
# Debian's modules belong to Debian's python3, which another python3 on
# PATH (pyenv, a virtual environment) may hide.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3 || echo python3)
needs_module() {  # needs_module MODULE PACKAGE
  "$python" -c "import $1" 2>/dev/null ||
    { echo "$python cannot import $1 (package $2): vantrel-layout not checked on $case"; exit 77; }
}
needs_graphviz() {
  for tool_name in sfdp; do
    command -v $tool_name >/dev/null 2>&1 ||
      { echo "$tool_name (package graphviz) is not installed: vantrel-layout not checked on $case"; exit 77; }
  done
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
layout=$tmp/graph.uugxyz
needs_module networkx python3-networkx
case $case in
  edges)
    needs_module numpy python3-numpy
    "$python" "$tool" --quiet "$graphs/dodecahedron.edges" "$layout" ;;
  graphml)
    needs_module numpy python3-numpy
    "$python" "$tool" --quiet "$graphs/dodecahedron.graphml" "$layout" ;;
  dot)
    needs_graphviz
    "$python" "$tool" --quiet --engine sfdp "$graphs/dodecahedron.dot" "$layout" ;;
  igraph)
    needs_module igraph python3-igraph
    "$python" "$tool" --quiet --engine igraph "$graphs/dodecahedron.graphml" "$layout" ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
status=$?
[ $status -eq 0 ] || { echo "FAIL: vantrel-layout ($case) exited with $status"; exit 1; }
[ -s "$layout" ] || { echo "FAIL: vantrel-layout ($case) wrote no layout"; exit 1; }

awk -v want_nodes=20 -v want_edges=30 -v want_degree=3 '
  function fail(message) { print "FAIL: " message; bad = 1; exit 1 }
  !header && /^%/ { next }
  !header {
    header = 1
    if ($1 != want_nodes || $2 != want_edges) fail("header \"" $0 "\", want " want_nodes " " want_edges)
    next
  }
  {
    node = ++nodes
    if (nodes > want_nodes) fail("more node lines than the header declares")
    if (NF != 3 + want_degree) fail("line of node " node " has " NF " words: \"" $0 "\"")
    for (axis = 1; axis <= 3; ++axis) {
      if (node == 1 || $axis < low[axis]) low[axis] = $axis
      if (node == 1 || $axis > high[axis]) high[axis] = $axis
    }
    for (i = 4; i <= NF; ++i) {
      if ($i !~ /^[0-9]+$/ || $i < 1 || $i > want_nodes || $i == node) fail("node " node ": neighbour id " $i)
      listed[node, $i] = 1
    }
  }
  END {
    if (bad) exit 1
    if (nodes != want_nodes) fail(nodes " node lines, want " want_nodes)
    for (pair in listed) {
      split(pair, ends, SUBSEP)
      if (!((ends[2], ends[1]) in listed)) fail("edge " ends[1] "-" ends[2] " stands only on the line of node " ends[1])
    }
    widest = 0
    for (axis = 1; axis <= 3; ++axis) if (high[axis] - low[axis] > widest) widest = high[axis] - low[axis]
    for (axis = 1; axis <= 3; ++axis)
      if (high[axis] - low[axis] < widest / 10) fail("axis " axis " is flat: the layout is not three-dimensional")
  }' "$layout" || { echo "layout written by vantrel-layout ($case):"; cat "$layout"; exit 1; }

names=$tmp/graph.names.tsv
[ "$(wc -l <"$names")" = 22 ] && head -n 1 "$names" | grep -q '^# layout sha256:[0-9a-f]\{64\} graph\.uugxyz$' &&
  [ "$(sed -n 2p "$names")" = "$(printf 'index\tid\tname\tlabel\tdegree\tcommunity')" ] ||
  { echo "FAIL: the names table is not a fingerprint, a header and 20 lines:"; cat "$names"; exit 1; }

world=$tmp/graph.wrl
message=$("$bin" -in "$layout" -out "$world")
status=$?
[ $status -eq 0 ] && [ -z "$message" ] || { echo "FAIL: vantrel exited with $status: $message"; exit 1; }
[ "$(head -n 1 "$world")" = "#VRML V2.0 utf8" ] || { echo "FAIL: the world does not begin with the VRML header"; exit 1; }
spheres=$(grep -c "geometry Sphere" "$world")
cylinders=$(grep -c "geometry Cylinder" "$world")
[ "$spheres" = 20 ] && [ "$cylinders" = 30 ] ||
  { echo "FAIL: the world has $spheres spheres and $cylinders cylinders, want 20 and 30"; exit 1; }
echo "vantrel-layout ($case): a three-dimensional layout of 20 nodes and 30 edges, converted"
