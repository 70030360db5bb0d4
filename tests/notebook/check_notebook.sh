#!/bin/sh
# The Python module vantrel in a real Jupyter kernel: a notebook that shows
# les misérables inline and a graph through a file beside it, executed
# headless by nbconvert, its HTML opened in headless Chromium, the pages
# inside it checked by check_notebook.mjs.
# Usage: check_notebook.sh PYTHON_MODULE_FOLDER
# Exit 77 (skipped) when nbconvert, the python3 kernel, networkx, chromium,
# node or the npm packages are missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
modules=$(cd "$1" && pwd)
browser=$here/../page_browser
command -v jupyter-nbconvert >/dev/null 2>&1 ||
  { echo "jupyter-nbconvert (Debian package jupyter-nbconvert) is not installed: check skipped"; exit 77; }
/usr/bin/python3 -c "import ipykernel" 2>/dev/null ||
  { echo "ipykernel (Debian package python3-ipykernel) is not installed: check skipped"; exit 77; }
/usr/bin/python3 -c "import networkx" 2>/dev/null ||
  { echo "networkx (Debian package python3-networkx) is not installed: check skipped"; exit 77; }
chromium=${VANTREL_CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || { echo "chromium (Debian package chromium) is not installed: check skipped"; exit 77; }
command -v node >/dev/null 2>&1 || { echo "node (Debian package nodejs) is not installed: check skipped"; exit 77; }
[ -f "$browser/node_modules/playwright-core/package.json" ] ||
  { echo "npm package playwright-core is missing (run npm ci in $browser): check skipped"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-notebook-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cp "$here/show.ipynb" "$work/show.ipynb"
# The kernel starts in the notebook's folder with this environment; the
# module is found by PYTHONPATH, as a source build's user finds it.
# Jupyter's own settings and runtime files stay in the scratch folder.
(cd "$work" && PYTHONPATH=$modules HOME=$work JUPYTER_RUNTIME_DIR=$work/runtime PYDEVD_DISABLE_FILE_VALIDATION=1 \
  jupyter-nbconvert --to html --execute --ExecutePreprocessor.timeout=300 \
    --ExecutePreprocessor.kernel_name=python3 show.ipynb >"$work/nbconvert.log" 2>&1) ||
  { cat "$work/nbconvert.log"; echo "FAIL: nbconvert could not execute the notebook"; exit 1; }
[ -f "$work/big.html" ] || { echo "FAIL: the notebook's second cell wrote no big.html"; exit 1; }
exec node "$here/check_notebook.mjs" "$work/show.html"
