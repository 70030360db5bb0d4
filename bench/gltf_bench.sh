#!/bin/sh
# The glTF writers against the VRML one, end to end, on the bench's random
# layouts (about six neighbours per node), and three.js's load of the
# written worlds:
#   bench/gltf_bench.sh VANTREL MAKE_LAYOUT FOLDER [RUNS] [SIZES...]
# For each size: median wall time (range) and peak memory of RUNS runs of
# each format, interleaved, every run started without pending write-back;
# the output's size in bytes per node and per edge (drawn edges). Then
# three.js (tests/gltf_clients, after npm ci there) loads the .glb and the
# .gltf and checks every shape against the scene recomputed from the layout.
# The rows "glb+nodes" and "gltf+nodes" are the same worlds with a node table
# (tests/gltf_clients/make_named_table.py: index, id, name, label,
# community), whose names, rows and colours they carry.
set -eu
bin=$1 make_layout=$2 folder=$3 runs=${4:-5}
shift 3; [ $# -gt 0 ] && shift
sizes=${*:-100000 1000000}
clients=$(cd "$(dirname "$0")/../tests/gltf_clients" && pwd)
mkdir -p "$folder"
median() { sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'; }
printf "%9s %11s | %-22s %8s %12s %9s %9s\n" nodes format "seconds median (range)" "peak MB" "bytes" "B/node" "B/edge"
for nodes in $sizes; do
  layout=$folder/bench$nodes.uugxyz
  [ -f "$layout" ] || "$make_layout" "$nodes" 6 1 "$layout"
  table=$folder/bench$nodes.names.tsv
  [ -f "$table" ] || python3 "$clients/make_named_table.py" "$layout" "$table" "$folder/names.json"
  formats="wrl glb gltf glb+nodes gltf+nodes"
  # A row's output name and its words beyond -in and -out.
  out() { case $1 in *+nodes) echo "$folder/named.${1%+nodes}" ;; *) echo "$folder/out.$1" ;; esac; }
  words() { case $1 in *+nodes) echo "-nodes $table" ;; esac; }
  for f in $formats; do : >"$folder/times.$f"; : >"$folder/peak.$f"; done
  r=0
  while [ $r -lt "$runs" ]; do
    for f in $formats; do
      rm -f "$(out $f)"; sync
      # shellcheck disable=SC2046
      /usr/bin/time -f "%e %M" -o "$folder/time" "$bin" -in "$layout" -out "$(out $f)" $(words $f)
      read -r seconds kib <"$folder/time"
      echo "$seconds" >>"$folder/times.$f"; echo "$kib" >>"$folder/peak.$f"
    done
    r=$((r + 1))
  done
  # Drawn edges: the cylinders of the VRML world.
  edges=$(grep -c "geometry Cylinder" "$folder/out.wrl")
  for f in $formats; do
    bytes=$(stat -c %s "$(out $f)")
    peak=$(sort -n "$folder/peak.$f" | tail -1)
    # Bytes per node: the world without edges; per edge: the rest.
    spheres=$folder/spheres.${f%+nodes}
    # shellcheck disable=SC2046
    "$bin" -in "$layout" -out "$spheres" -showedge false $(words $f)
    sbytes=$(stat -c %s "$spheres")
    printf "%9s %11s | %-22s %8.1f %12s %9.1f %9.1f\n" "$nodes" ".$f" "$(median <"$folder/times.$f")" \
      "$(echo "$peak / 1024" | bc -l)" "$bytes" "$(echo "$sbytes / $nodes" | bc -l)" \
      "$(echo "($bytes - $sbytes) / $edges" | bc -l)"
    rm -f "$spheres"
  done
  rm -f "$folder/out.wrl" "$(out glb+nodes)" "$(out gltf+nodes)"
  if command -v node >/dev/null 2>&1 && [ -d "$clients/node_modules/three" ]; then
    python3 "$clients/layout_scene.py" "$layout" "$folder/expected.bin"
    node --max-old-space-size=8192 "$clients/three_check.mjs" "$folder/out.glb" "$folder/expected.bin" - \
      "$folder/out.gltf" "$folder/expected.bin" - | sed 's/^/    three.js: /'
    rm -f "$folder/expected.bin"
  fi
  rm -f "$folder/out.glb" "$folder/out.gltf" "$folder/time" "$folder"/times.* "$folder"/peak.*
done
