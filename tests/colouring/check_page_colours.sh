#!/bin/sh
# The page's colouring (its colours.js, run under node) of tables.txt must
# still be expected.txt, the file node_colouring_test holds the converter's
# colouring to. After a change of the page's rules, regenerate it:
#   node tests/colouring/page_colours.mjs tests/colouring/tables.txt > tests/colouring/expected.txt
# Exit 77 (skipped) without node.
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: check skipped"; exit 77; }
out=$(node "$here/page_colours.mjs" "$here/tables.txt") || exit 1
printf '%s\n' "$out" | diff -u "$here/expected.txt" - || { echo "the page colours tables.txt otherwise than expected.txt"; exit 1; }
echo "colouring: the page colours tables.txt as expected.txt (which the converter is held to) says"
