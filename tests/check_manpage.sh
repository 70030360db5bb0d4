#!/bin/sh
# Fails when a manual page checker finds anything to say about the page:
#   check_manpage.sh groff PAGE    groff -man -ww: every warning
#   check_manpage.sh mandoc PAGE   mandoc -Tlint: errors, warnings and style
# Exit 77 (skipped) when that checker is not installed.
checker=$1 page=$2
case $checker in
  groff)
    command -v groff >/dev/null 2>&1 || { echo "groff (package groff) is not installed: manual page not checked"; exit 77; }
    out=$(groff -man -ww -z "$page" 2>&1) ;;
  mandoc)
    command -v mandoc >/dev/null 2>&1 || { echo "mandoc (package mandoc) is not installed: manual page not checked"; exit 77; }
    out=$(mandoc -Tlint "$page" 2>&1) ;;
  *) echo "unknown checker $checker"; exit 2 ;;
esac
[ -z "$out" ] || { echo "$out"; exit 1; }
echo "manual page: $checker has nothing to report"
