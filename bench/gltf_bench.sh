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
set -eu
bin=$1 make_layout=$2 folder=$3 runs=${4:-5}
shift 3; [ $# -gt 0 ] && shift
sizes=${*:-100000 1000000}
clients=$(cd "$(dirname "$0")/../tests/gltf_clients" && pwd)
mkdir -p "$folder"
median() { sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'; }
printf "%9s %7s | %-22s %8s %12s %9s %9s\n" nodes format "seconds median (range)" "peak MB" "bytes" "B/node" "B/edge"
for nodes in $sizes; do
  layout=$folder/bench$nodes.uugxyz
  [ -f "$layout" ] || "$make_layout" "$nodes" 6 1 "$layout"
  for f in wrl glb gltf; do : >"$folder/times.$f"; : >"$folder/peak.$f"; done
  r=0
  while [ $r -lt "$runs" ]; do
    for f in wrl glb gltf; do
      rm -f "$folder/out.$f"; sync
      /usr/bin/time -f "%e %M" -o "$folder/time" "$bin" -in "$layout" -out "$folder/out.$f"
      read -r seconds kib <"$folder/time"
      echo "$seconds" >>"$folder/times.$f"; echo "$kib" >>"$folder/peak.$f"
    done
    r=$((r + 1))
  done
  # Drawn edges: the cylinders of the VRML world.
  edges=$(grep -c "geometry Cylinder" "$folder/out.wrl")
  for f in wrl glb gltf; do
    bytes=$(stat -c %s "$folder/out.$f")
    peak=$(sort -n "$folder/peak.$f" | tail -1)
    # Bytes per node: the world without edges; per edge: the rest.
    "$bin" -in "$layout" -out "$folder/spheres.$f" -showedge false
    sbytes=$(stat -c %s "$folder/spheres.$f")
    printf "%9s %7s | %-22s %8.1f %12s %9.1f %9.1f\n" "$nodes" ".$f" "$(median <"$folder/times.$f")" \
      "$(echo "$peak / 1024" | bc -l)" "$bytes" "$(echo "$sbytes / $nodes" | bc -l)" \
      "$(echo "($bytes - $sbytes) / $edges" | bc -l)"
    rm -f "$folder/spheres.$f"
  done
  rm -f "$folder/out.wrl"
  if command -v node >/dev/null 2>&1 && [ -d "$clients/node_modules/three" ]; then
    python3 "$clients/layout_scene.py" "$layout" "$folder/expected.bin"
    node --max-old-space-size=8192 "$clients/three_check.mjs" "$folder/out.glb" "$folder/expected.bin" \
      "$folder/out.gltf" "$folder/expected.bin" | sed 's/^/    three.js: /'
    rm -f "$folder/expected.bin"
  fi
  rm -f "$folder/out.glb" "$folder/out.gltf" "$folder/time" "$folder"/times.* "$folder"/peak.*
done
