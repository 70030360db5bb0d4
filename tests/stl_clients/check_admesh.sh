#!/bin/sh
# Converts every example to STL, with and without edges, and has ADMesh
# (package admesh) read and check each file: every shell must be closed
# already, so ADMesh finds nothing to repair (no disconnected facets, no
# degenerate facets, no edge fixed, no facet removed, added or reversed, no
# backwards edge, no normal fixed); it must read the facet count that the
# shapes make (180 per sphere, 48 per cylinder: src/stl/stl_mesh.h) and
# find one part per shape. The shapes are counted in the VRML world of the
# same run.
# Usage: check_admesh.sh VANTREL EXAMPLES
# Exit 77 (skipped) when admesh is not installed.
set -u
bin=$1 examples=$2
command -v admesh >/dev/null 2>&1 || { echo "admesh (package admesh) is not installed: check skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 files=0
# The figure after the first colon of ADMesh's line that starts with $1.
figure() { sed -n "s/^$1 *: *\([0-9.]*\).*/\1/p" "$tmp/report" | head -n 1; }
for layout in "$examples"/*.uugxyz; do
  name=$(basename "$layout" .uugxyz)
  for edges in true false; do
    what="$name (-showedge $edges)"
    "$bin" -in "$layout" -out "$tmp/$name.stl" -showedge $edges &&
      "$bin" -in "$layout" -out "$tmp/$name.wrl" -showedge $edges ||
      { echo "FAIL: vantrel on $what"; failed=1; continue; }
    spheres=$(grep -c "geometry Sphere" "$tmp/$name.wrl")
    cylinders=$(grep -c "geometry Cylinder" "$tmp/$name.wrl")
    want_facets=$((spheres * 180 + cylinders * 48))
    want_parts=$((spheres + cylinders))
    admesh "$tmp/$name.stl" >"$tmp/report" 2>&1 || { cat "$tmp/report"; echo "FAIL: admesh on $what"; failed=1; continue; }
    files=$((files + 1))
    grep -q "^File type *: Binary STL file" "$tmp/report" || { echo "FAIL: $what not read as binary STL"; failed=1; }
    facets=$(figure "Number of facets")
    parts=$(figure "Number of parts")
    [ "$facets" = "$want_facets" ] || { echo "FAIL: $what: admesh read $facets facets, want $want_facets"; failed=1; }
    [ "$parts" = "$want_parts" ] || { echo "FAIL: $what: admesh found $parts parts, want $want_parts"; failed=1; }
    for line in "Total disconnected facets" "Degenerate facets" "Edges fixed" "Facets removed" "Facets added" \
                "Facets reversed" "Backwards edges" "Normals fixed"; do
      value=$(figure "$line")
      [ "$value" = 0 ] || { echo "FAIL: $what: $line: ${value:-not reported}"; failed=1; }
    done
    [ $failed -eq 0 ] || { cat "$tmp/report"; break; }
  done
done
[ $failed -eq 0 ] && echo "admesh: all $files STL files closed, nothing to repair"
exit $failed
