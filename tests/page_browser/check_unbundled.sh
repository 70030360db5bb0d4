#!/bin/sh
# The page built without a bundler: the converter whose viewer is the
# modules of src/page/viewer joined by src/page/program.cmake (a build
# without npm), checked as far as the tools allow:
#   1. a page holds the joined modules as its module script, its run warns
#      that it needs the network and --version says so;
#   2. node --check: the joined script is a valid module (a name declared
#      by two modules is a syntax error);
#   3. check_pages.mjs quick: the examples' pages in headless Chromium
#      against their worlds, three.js from a copy by ?three=, and the
#      status line offline.
# Usage: check_unbundled.sh VANTREL_UNBUNDLED JOINED_SCRIPT EXAMPLES
# Exit 77 (skipped) after step 1 or 2 when node, chromium or the npm
# packages are missing.
set -u
here=$(dirname "$0")
page=$(mktemp --suffix=.html) || exit 1
trap 'rm -f "$page"' EXIT
said=$("$1" -in "$3/c60.uugxyz" -out "$page" 2>&1 >/dev/null) || { echo "FAIL: $1 wrote no page"; exit 1; }
# Such a build never writes a page that needs the network without saying so.
[ "$said" = "vantrel: warning: this build's pages load three.js from the network (it was built without npm): the page does not open offline" ] ||
  { echo "FAIL: a page that needs the network, written with the warning \"$said\""; exit 1; }
"$1" --version | grep -q '^web pages: three.js loaded from its public address (built without npm: pages need the network)$' ||
  { echo "FAIL: vantrel --version of a build without three.js inside its pages does not say so"; exit 1; }
"$1" -in "$3/c60.uugxyz" -out "$page" -quiet 2>&1 >/dev/null | grep -q . && { echo "FAIL: -quiet does not quiet the warning"; exit 1; }
grep -q 'id="vantrel-program"' "$page" && { echo "FAIL: the page embeds a bundled program"; exit 1; }
grep -q "^// The viewer's modules (src/page/viewer), joined in order.$" "$page" ||
  { echo "FAIL: the page does not hold the joined modules"; exit 1; }
cmp -s "$2" /dev/null && { echo "FAIL: $2 is empty"; exit 1; }
echo "unbundled: the page holds the joined modules ($(wc -c <"$2") bytes)"
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: the rest skipped"; exit 77; }
module=$(mktemp --suffix=.mjs) || exit 1
trap 'rm -f "$page" "$module"' EXIT
cp "$2" "$module"
node --check "$module" || { echo "FAIL: the joined modules are not a valid module script"; exit 1; }
echo "unbundled: node --check passes"
chromium=${VANTREL_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "chromium (Debian package chromium) is not installed: the browser check skipped"; exit 77; }
for package in playwright-core three; do
  [ -f "$here/node_modules/$package/package.json" ] ||
    { echo "npm package $package is missing (run npm ci in $here): the browser check skipped"; exit 77; }
done
exec node "$here/check_pages.mjs" "$1" "$3" quick
