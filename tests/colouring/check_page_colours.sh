#!/bin/sh
# The page's colouring (its colours.js, run under node) of tables.txt must
# still be expected.txt, the file node_colouring_test holds the converter's
# colouring to; and the page must read the numbers of numbers.txt as the
# table says, as the converter must. After a change of the page's rules, regenerate it:
#   node --import ./tests/colouring/viewer_loader.mjs tests/colouring/page_colours.mjs tests/colouring/tables.txt > tests/colouring/expected.txt
# The viewer's modules import three.js and shader files: viewer_loader.mjs
# resolves them as the bundler does. Exit 77 (skipped) without node or
# three.js.
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: check skipped"; exit 77; }
[ -f "$here/../page_browser/node_modules/three/package.json" ] ||
  { echo "three.js is not installed (npm ci in tests/page_browser): check skipped"; exit 77; }
node --import "$here/viewer_loader.mjs" "$here/page_numbers.mjs" "$here/numbers.txt" ||
  { echo "the page reads the numbers of numbers.txt otherwise than the table says"; exit 1; }
out=$(node --import "$here/viewer_loader.mjs" "$here/page_colours.mjs" "$here/tables.txt") || exit 1
printf '%s\n' "$out" | diff -u "$here/expected.txt" - || { echo "the page colours tables.txt otherwise than expected.txt"; exit 1; }
echo "colouring: the page colours tables.txt as expected.txt (which the converter is held to) says"
