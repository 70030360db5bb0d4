#!/bin/sh
# ESLint over the page's program (src/page/loader.js and the modules of
# src/page/viewer), with eslint.config.mjs: no function over 60 lines.
# Usage: check_lint.sh SOURCE_PAGE_FOLDER
# Exit 77 (skipped) when node or the npm packages are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: check skipped"; exit 77; }
[ -x "$here/node_modules/.bin/eslint" ] ||
  { echo "npm package eslint is missing (run npm ci in $here): check skipped"; exit 77; }
cd "$1" || exit 1
"$here/node_modules/.bin/eslint" --config "$here/eslint.config.mjs" --max-warnings 0 loader.js viewer || exit 1
echo "page-lint: loader.js and every module of viewer/ pass (no function over 60 lines)"
