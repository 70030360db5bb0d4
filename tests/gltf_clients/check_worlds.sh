#!/bin/sh
# Converts every example and every layout of the VRML client checks, with
# and without edges, and two layouts at both sides of the instancing
# threshold, to .glb and .gltf, and has real glTF software read each world:
# Two worlds more carry a node table whose names try the importers
# (make_named_table.py: markup, quotes, controls, accents, a long name, a
# repeated one), and an edge table that colours and sizes their edges
# (make_edge_styles.py), one with a node per shape and one instanced.
#   validator  the Khronos glTF validator (npm gltf-validator): no error and
#              no warning;
#   blender    Blender's glTF importer (Debian blender): every sphere and
#              cylinder where the scene has it; the named worlds' names,
#              rows and colours, and their edges' colours and widths;
#   three      three.js's GLTFLoader under node (npm three): the same, and
#              the named worlds' edge colours and widths;
#   castle     Castle Game Engine's converter (castle-model-converter, package
#              castle-model-viewer, or in older packages tovrmlx3d, package
#              view3dscene) reads every .glb below the instancing threshold
#              (it draws one instance of an instanced mesh, and takes minutes
#              on the threshold layouts) without a word on standard error;
#              castle_check.py then finds every sphere and cylinder of its
#              X3D where the scene has them, and the camera.
# Usage: check_worlds.sh validator|blender|three|castle VANTREL EXAMPLES LAYOUTS THRESHOLD
# Exit 77 (skipped) when the client is not installed. The npm packages come
# from this folder's package-lock.json: npm ci --prefix tests/gltf_clients
set -u
client=$1 bin=$2 examples=$3 layouts=$4 threshold=$5
here=$(cd "$(dirname "$0")" && pwd)
needs_npm() {
  command -v node >/dev/null 2>&1 || { echo "node is not installed: $client check skipped"; exit 77; }
  [ -d "$here/node_modules/$1" ] ||
    { echo "npm package $1 is missing (npm ci --prefix tests/gltf_clients): $client check skipped"; exit 77; }
}
case $client in
  validator) needs_npm gltf-validator ;;
  three) needs_npm three ;;
  blender)
    command -v blender >/dev/null 2>&1 || { echo "blender is not installed: check skipped"; exit 77; } ;;
  castle)
    converter=
    for name in castle-model-converter tovrmlx3d; do
      command -v $name >/dev/null 2>&1 && { converter=$name; break; }
    done
    [ -n "$converter" ] ||
      { echo "neither castle-model-converter (package castle-model-viewer) nor tovrmlx3d (package view3dscene) is installed: check skipped"; exit 77; }
    echo "Castle Game Engine's converter: $converter" ;;
  *) echo "unknown client $client"; exit 2 ;;
esac
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed: $client check skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 "$here/make_threshold_layouts.py" "$threshold" "$tmp" || exit 1

# Two more worlds with a node table of names that try the importers
# (make_named_table.py): C60 (a node per shape) and the layout past the
# threshold (instanced), named "named-...". Castle's converter is left out:
# it reads them (4.2.0 keeps the names as DEF names and the extras as X3D
# metadata) but writes a metadata string's characters past ASCII as one
# byte each into its UTF-8 XML, which no XML reader takes.
for layout in "$examples/c60.uugxyz" "$tmp/past-threshold.uugxyz"; do
  name=named-$(basename "$layout" .uugxyz)
  cp "$layout" "$tmp/$name.uugxyz"
  python3 "$here/make_named_table.py" "$tmp/$name.uugxyz" "$tmp/$name.tsv" "$tmp/$name.json" || exit 1
  python3 "$here/make_edge_styles.py" "$tmp/$name.uugxyz" "$tmp/$name.edges.tsv" "$tmp/$name.json" || exit 1
done

failed=0 worlds=0
set --
for layout in "$examples"/*.uugxyz "$layouts"/*.uugxyz "$tmp"/at-threshold.uugxyz "$tmp"/past-threshold.uugxyz \
              "$tmp"/named-*.uugxyz; do
  name=$(basename "$layout" .uugxyz)
  case $client-$name in castle-*-threshold|castle-named-*) continue ;; esac
  table= edgetable= names=-
  case $name in named-*) table="$tmp/$name.tsv" edgetable="$tmp/$name.edges.tsv" names="$tmp/$name.json" ;; esac
  for edges in true false; do
    for extension in glb gltf; do
      [ $client = castle ] && [ $extension = gltf ] && continue
      world="$tmp/$name-$edges.$extension"
      "$bin" -in "$layout" -out "$world" -showedge $edges ${table:+-nodes "$table"} \
        ${edgetable:+-edges "$edgetable"} ||
        { echo "FAIL: vantrel $layout -showedge $edges -> .$extension"; failed=1; continue; }
      worlds=$((worlds + 1))
      expected="$tmp/$name-$edges.expected"
      case $client in
        three|castle)
          [ -f "$expected" ] || {
            if [ $edges = true ]; then python3 "$here/layout_scene.py" "$layout" "$expected"
            else python3 "$here/layout_scene.py" "$layout" "$expected" --no-edges; fi
          } || failed=1 ;;
      esac
      case $client in
        validator) set -- "$@" "$world" ;;
        blender) set -- "$@" "$world" "$layout" "$edges" "$names" ;;
        three) set -- "$@" "$world" "$expected" "$names" ;;
        castle)
          # The new converter takes the output name; the old one writes to
          # standard output.
          if [ "$converter" = castle-model-converter ]; then
            castle-model-converter "$world" "$tmp/out.x3d" >"$tmp/log" 2>"$tmp/err"
          else
            tovrmlx3d "$world" --encoding xml >"$tmp/out.x3d" 2>"$tmp/err"
          fi
          if [ $? -ne 0 ] || [ -s "$tmp/err" ]; then
            echo "FAIL: $converter on $name-$edges.glb:"; cat "$tmp/err"; failed=1
          else
            python3 "$here/castle_check.py" "$tmp/out.x3d" "$expected" "$name-$edges.glb" || failed=1
          fi ;;
      esac
    done
  done
done
case $client in
  validator) node "$here/validate.mjs" "$@" || failed=1 ;;
  three) node "$here/three_check.mjs" "$@" || failed=1 ;;
  blender)
    blender -b --factory-startup --python "$here/blender_check.py" -- "$@" >"$tmp/blender.log" 2>&1
    status=$?
    grep -E "^(ok|FAIL):" "$tmp/blender.log"
    checked=$(grep -c "^ok:" "$tmp/blender.log")
    if [ $status -ne 0 ] || [ "$checked" -ne $worlds ]; then
      echo "FAIL: Blender checked $checked of $worlds worlds (exit status $status); its log:"
      tail -n 30 "$tmp/blender.log"
      failed=1
    fi ;;
esac
[ $failed -eq 0 ] && echo "$client: all $worlds worlds read without a problem"
exit $failed
