#!/bin/sh
# How a real VRML viewer draws a label with a name outside ASCII: one node
# labelled "Éponine" (from a node table), drawn by Castle's viewer
# (docs/render_world.sh) or by Coin3D (coin_render), beside the same world
# labelled "Eponine", "?ponine", " ponine" and "ponine", and one without
# labels.
# Fails when the label is not drawn at all or loses an ASCII letter;
# otherwise says what the viewer makes of "É" (drawn as itself, as "?", as
# "E", as a blank, or left out), since a viewer's fonts decide that and the world
# cannot: the label is VRML's UTF-8 text either way.
# Usage: check_labels.sh castle|coin VANTREL [COIN_RENDER]
# Exit 77 (skipped) when the viewer or xvfb-run is not installed.
set -u
client=$1 bin=$2 coin=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run (package xvfb) is not installed: check skipped"; exit 77; }
case $client in
  castle)
    command -v castle-model-viewer >/dev/null 2>&1 || command -v view3dscene >/dev/null 2>&1 ||
      { echo "neither castle-model-viewer nor view3dscene is installed: check skipped"; exit 77; } ;;
  coin)
    [ -n "$coin" ] && [ -x "$coin" ] ||
      { echo "Coin3D (package libcoin-dev) was not found when configuring: check skipped"; exit 77; } ;;
esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '1 0\n0 0 0\n' >"$tmp/g.uugxyz"
draw() {  # draw NAME LABEL [FLAGS...]: the picture $tmp/NAME.pic
  name=$1 label=$2
  shift 2
  printf 'index\tlabel\n0\t%s\n' "$label" >"$tmp/t.tsv"
  "$bin" -in "$tmp/g.uugxyz" -nodes "$tmp/t.tsv" -out "$tmp/$name.wrl" "$@" || exit 1
  case $client in
    castle) sh "$here/../../docs/render_world.sh" "$tmp/$name.wrl" "$tmp/$name.pic.png" 640x480 >"$tmp/log" 2>&1 &&
              mv "$tmp/$name.pic.png" "$tmp/$name.pic" ;;
    # The GL driver's allocations that live until exit (its modules are
    # unloaded by then, so no suppression can name them) are not this
    # project's leaks: a sanitized coin_render checks none.
    coin) ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            xvfb-run -a -s "-screen 0 1024x768x24" "$coin" "$tmp/$name.wrl" "$tmp/$name.pic" >"$tmp/log" 2>&1 ;;
  esac || { cat "$tmp/log"; echo "FAIL: $client could not draw the world labelled $label"; exit 1; }
}
same() { cmp -s "$tmp/$1.pic" "$tmp/$2.pic"; }
draw accented "Éponine" -showlabel true
draw plain "Eponine" -showlabel true
draw question "?ponine" -showlabel true
draw blank " ponine" -showlabel true
draw shorter "ponine" -showlabel true
draw none "Éponine" -showlabel false
failed=0
same plain none && { echo "FAIL: $client draws no label"; failed=1; }
same plain shorter && { echo "FAIL: $client draws \"Eponine\" as \"ponine\""; failed=1; }
same accented none && { echo "FAIL: $client draws nothing of the label \"Éponine\""; failed=1; }
if same accented question; then
  shown='"?ponine": its fonts have no "É"'
elif same accented plain; then
  shown='"Eponine": without the accent'
elif same accented blank; then
  shown='" ponine": its fonts have no "É", which it draws as a blank'
elif same accented shorter; then
  shown='"ponine": its fonts have no "É", which it leaves out'
else
  shown='"Éponine", its "É" unlike "E", "?" or nothing'
fi
[ $failed -eq 0 ] && echo "$client: labels drawn; the label \"Éponine\" is drawn as $shown"
exit $failed
