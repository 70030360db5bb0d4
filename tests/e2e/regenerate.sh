#!/bin/sh
# Rewrites the expected worlds and STL files from the current build. Use it
# only for an intended change of the output, and read the difference before
# committing.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/vantrel}
# The runs happen in a scratch folder: a relative name is taken from here.
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
world() {  # world NAME LAYOUT [FLAGS...]
  name=$1 layout=$2
  shift 2
  cp "$layout" "$tmp/g.uugxyz"
  (cd "$tmp" && "$bin" -in g.uugxyz "$@")
  mv "$tmp/g.wrl" "$here/worlds/$name.wrl"
}
solid() {  # solid NAME LAYOUT [FLAGS...]
  name=$1 layout=$2
  shift 2
  cp "$layout" "$tmp/g.uugxyz"
  (cd "$tmp" && "$bin" -in g.uugxyz -out g.stl "$@")
  mv "$tmp/g.stl" "$here/worlds/$name.stl"
}
gltf() {  # gltf FILE LAYOUT [FLAGS...]: FILE ends in .glb or .gltf
  file=$1 layout=$2
  shift 2
  cp "$layout" "$tmp/g.uugxyz"
  (cd "$tmp" && "$bin" -in g.uugxyz -out "g.${file##*.}" "$@")
  mv "$tmp/g.${file##*.}" "$here/worlds/$file"
}
L=$here/layouts
world edge-directions "$L/edge-directions.uugxyz"
world edge-order-labelled "$L/edge-order.uugxyz" -showlabel true
world edge-order-no-edges "$L/edge-order.uugxyz" -showedge false
world duplicates-self-zero "$L/duplicates-self-zero.uugxyz"
world labels13 "$L/labels13.uugxyz" -showlabel true
world no-nodes "$L/no-nodes.uugxyz" -showlabel true
world one-node "$L/one-node.uugxyz"
world short-edge-at-limit "$L/short-edge-at-limit.uugxyz"
world short-edge-above-limit "$L/short-edge-above-limit.uugxyz"
world along-x "$L/along-x.uugxyz"
world near-x "$L/near-x.uugxyz"
world short-edge-visible "$L/short-edge-visible.uugxyz"
world small "$L/small.uugxyz" -showlabel true
world tetrahedron "$here/../../examples/tetrahedron.uugxyz" -showlabel true
world cube "$here/../../examples/cube.uugxyz" -showlabel true
world small-named "$L/small.uugxyz" -showlabel true -nodes "$here/tables/small.names.tsv"
world small-coloured "$L/small.uugxyz" -nodes "$here/tables/small.names.tsv"
solid small "$L/small.uugxyz"
gltf edge-directions.gltf "$L/edge-directions.uugxyz"
gltf along-x.gltf "$L/along-x.uugxyz"
gltf edge-order-no-edges.gltf "$L/edge-order.uugxyz" -showedge false
gltf no-nodes.gltf "$L/no-nodes.uugxyz"
gltf one-node.glb "$L/one-node.uugxyz"
gltf small.glb "$L/small.uugxyz" -showlabel true
E=$here/edges
edged() {  # edged FILE GRAPH: FILE ends in .wrl, .glb or .gltf
  file=$1 graph=$2
  cp "$E/$graph.uugxyz" "$E/$graph.edges.tsv" "$tmp/"
  (cd "$tmp" && "$bin" -in "$graph.uugxyz" -edges "$graph.edges.tsv" -out "g.${file##*.}")
  mv "$tmp/g.${file##*.}" "$here/worlds/$file"
}
edged directed-edges.wrl directed
edged directed-edges.gltf directed
edged undirected-edges.glb undirected
