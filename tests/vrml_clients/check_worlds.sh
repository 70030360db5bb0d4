#!/bin/sh
# Converts every example and every layout of this folder, with labels on and
# off, and has real VRML software read each world:
#   castle     Castle Game Engine's converter converts it to X3D and must
#              print no warning or error: castle-model-converter (package
#              castle-model-viewer) or, in older packages, tovrmlx3d
#              (package view3dscene);
#   coin_check (Coin3D, package libcoin-dev) checks every sphere and cylinder
#              where Coin places them.
# A layout of LAYOUTS with a node table in ../tables (NAME.names.tsv) is also
# converted with it (-nodes), labels on and off: Castle must read the names
# as they are (its X3D holds the label "Éponine"), and coin_check checks
# every label's text and every sphere's colour against the table. One with
# an edge table there too (NAME.edges.tsv) is converted with it (-edges),
# with the node table and without: coin_check checks every cylinder's
# radius and colour against the edge table.
# Usage: check_worlds.sh castle|coin VANTREL EXAMPLES LAYOUTS [COIN_CHECK]
# Exit 77 (skipped) when the client is not installed.
set -u
client=$1 bin=$2 examples=$3 layouts=$4 coin=${5:-}
case $client in
  castle)
    converter=
    for name in castle-model-converter tovrmlx3d; do
      command -v $name >/dev/null 2>&1 && { converter=$name; break; }
    done
    [ -n "$converter" ] ||
      { echo "neither castle-model-converter (package castle-model-viewer) nor tovrmlx3d (package view3dscene) is installed: check skipped"; exit 77; }
    echo "Castle Game Engine's converter: $converter" ;;
  coin)
    [ -n "$coin" ] && [ -x "$coin" ] ||
      { echo "Coin3D (package libcoin-dev) was not found when configuring: check skipped"; exit 77; } ;;
esac
# Coin's own allocations that live until exit are not this project's leaks.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 worlds=0
for layout in "$examples"/*.uugxyz "$layouts"/*.uugxyz; do
  name=$(basename "$layout" .uugxyz)
  table="$layouts/../tables/$name.names.tsv"
  edgetable="$layouts/../tables/$name.edges.tsv"
  tabled=
  [ -f "$table" ] && tabled="-nodes:$table:-showlabel:true -nodes:$table:-showedge:false"
  [ -f "$edgetable" ] && tabled="$tabled -edges:$edgetable -nodes:$table:-edges:$edgetable"
  for flags in "-showlabel true" "-showlabel false" "-showedge false" $tabled; do
    flags=$(printf '%s' "$flags" | tr ':' ' ')
    world="$tmp/$name.wrl"
    # shellcheck disable=SC2086
    "$bin" -in "$layout" -out "$world" $flags || { echo "FAIL: vantrel $layout $flags"; failed=1; continue; }
    worlds=$((worlds + 1))
    case $client in
      castle)
        # The new converter takes the output name (its extension picks X3D's
        # XML encoding); the old one writes to standard output.
        if [ "$converter" = castle-model-converter ]; then
          castle-model-converter "$world" "$tmp/out.x3d" >"$tmp/log" 2>"$tmp/err"
        else
          tovrmlx3d "$world" --encoding xml >"$tmp/out.x3d" 2>"$tmp/err"
        fi
        if [ $? -ne 0 ] || [ -s "$tmp/err" ]; then
          echo "FAIL: $converter on $name ($flags):"; cat "$tmp/err"; failed=1
        fi
        spheres=$(grep -c "<Sphere" "$tmp/out.x3d")
        want=$(grep -c "geometry Sphere" "$world")
        [ "$spheres" = "$want" ] || { echo "FAIL: $converter read $spheres of $want spheres in $name"; failed=1; }
        case $flags in
          *-nodes*-showlabel\ true*)
            grep -q '"Éponine"' "$tmp/out.x3d" ||
              { echo "FAIL: $converter did not keep the label \"Éponine\" of $name ($flags)"; failed=1; } ;;
        esac ;;
      coin)
        edges=true
        case $flags in *"-showedge false"*) edges=false ;; esac
        with=
        case $flags in *-nodes*) with=$table ;; esac
        case $flags in *-edges*) with="${with:--} $edgetable" ;; esac
        # shellcheck disable=SC2086
        "$coin" "$world" "$layout" "$edges" $with >"$tmp/out" 2>&1 || { cat "$tmp/out"; echo "FAIL: $name ($flags)"; failed=1; } ;;
    esac
  done
done
[ $failed -eq 0 ] && echo "$client: all $worlds worlds read without a problem"
exit $failed
