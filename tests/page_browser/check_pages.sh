#!/bin/sh
# Runs check_pages.mjs (the page of every example against its world) and
# check_explore.mjs (a user's mouse and keys), check_structure.mjs (a large
# page's selection), check_density.mjs (nodes over dense edges at the opening
# view), check_table.mjs (a large node table decoded), check_names.mjs (a
# page with a node table), check_picture.mjs (the opening picture and labels
# of a page of groups, names in joined and right-to-left scripts),
# check_filters.mjs (its sizes, degree range and node panel) and
# check_habits.mjs (sizes and missing values, changes that never blank the
# picture, the address's cameras, the arrow keys) and check_edges.mjs (the
# edge table's colours, legend, arrowheads, range, edge readout and the node
# panel's in- and out-neighbours) in headless Chromium.
# Usage: check_pages.sh VANTREL EXAMPLES
# Exit 77 (skipped) when chromium, node or the npm packages are missing.
set -u
here=$(dirname "$0")
chromium=${VANTREL_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "chromium (Debian package chromium) is not installed: check skipped"; exit 77; }
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: check skipped"; exit 77; }
for package in playwright-core three; do
  [ -f "$here/node_modules/$package/package.json" ] ||
    { echo "npm package $package is missing (run npm ci in $here): check skipped"; exit 77; }
done
node "$here/check_pages.mjs" "$1" "$2" || exit 1
node "$here/check_explore.mjs" "$1" "$2" || exit 1
node "$here/check_structure.mjs" "$1" || exit 1
node "$here/check_density.mjs" "$1" || exit 1
node "$here/check_table.mjs" "$1" || exit 1
node "$here/check_names.mjs" "$1" "$2" || exit 1
node "$here/check_picture.mjs" "$1" "$2" || exit 1
node "$here/check_filters.mjs" "$1" || exit 1
node "$here/check_edges.mjs" "$1" || exit 1
exec node "$here/check_habits.mjs" "$1"
