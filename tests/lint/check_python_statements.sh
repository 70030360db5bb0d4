#!/usr/bin/env bash
# No Python function in tools/ (vantrel-layout, its modules and the module
# vantrel) over 50 statements, by pylint's too-many-statements, the one
# check enabled (pylint's own default limit: about the 60 lines of a C++
# function).
#
# Usage: check_python_statements.sh SOURCE_FOLDER
# Exit 77 (skipped) when pylint is missing; 1 on a function over the limit
# or a file pylint cannot read.
set -u
limit=50
cd "$1/tools" || exit 1
pylint=$(command -v pylint) || { echo "pylint (Debian package pylint) is not installed: statement counts not checked"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
# No configuration file and no saved statistics: the check is the same
# wherever it runs, and writes nothing.
"$pylint" --rcfile=/dev/null --persistent=n --score=n --disable=all --enable=too-many-statements \
  --max-statements=$limit --msg-template='{path}:{line}: {obj}: {msg}' \
  vantrel-layout vantrel_layout vantrel >"$scratch/out" 2>&1 || status=$?
grep -v -e '^\*\{13\} Module ' -e '^$' "$scratch/out" | sed 's|^|tools/|'
# pylint's status is a mask: 1 fatal, 2 error, 8 refactor (this check), 32 usage.
((status == 0)) || exit 1
echo "statement counts: no function in tools/ over $limit statements"
