#!/bin/sh
# Fails when groff finds anything to warn about in the manual page.
# Exit 77 (skipped) when groff is not installed.
command -v groff >/dev/null 2>&1 || { echo "groff is not installed: manual page not checked"; exit 77; }
out=$(groff -man -ww -z "$1" 2>&1)
[ -z "$out" ] || { echo "$out"; exit 1; }
echo "manual page: no warnings"
