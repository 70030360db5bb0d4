#!/bin/sh
# The options as the programs and their manual pages list them must agree:
# vantrel --help and the OPTIONS section of vantrel(1), each option with its
# value word (-in FILE, -showlabel true, --help), compared in lower case,
# sorted; and vantrel-layout --help and the OPTIONS section of
# vantrel-layout(1), by the options' names (argparse shows a choice's
# values where the page names them). A new option, a renamed one or a
# changed value word in one place fails until both say the same. The
# descriptions are free text and are not compared. (The README lists no
# options: it points at the manual pages.)
# Usage: check_option_lists.sh VANTREL MANPAGE VANTREL_LAYOUT LAYOUT_MANPAGE
set -u
bin=$1 page=$2 tool=$3 tool_page=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --help: an option line begins with two spaces and a dash; the option and
# its value word end at the first run of two spaces; "-h, --help" is two.
"$bin" --help | sed -n 's/^  \(-[^ ]*\( [^ ]\{1,\}\)\{0,1\}\)\(  .*\)\{0,1\}$/\1/p' |
  sed 's/, /\n/g' >"$tmp/help"

# A manual page: the line after each .TP (or .TQ, a second name) of the
# OPTIONS section, its font macro and roff escapes taken away.
options_of() {
  awk '/^\.SH/ { inside = ($0 == ".SH OPTIONS") } inside && taken { print; taken = 0 } inside && /^\.T[PQ]/ { taken = 1 }' "$1" |
    sed 's/^\.[A-Z]* //; s/\\-/-/g; s/\\%//g; s/"//g; s/  */ /g; s/ $//'
}
options_of "$page" >"$tmp/manpage"

# vantrel-layout --help (argparse): the options at the start of the lines
# of its "options:" part, names only.
"$tool" --help | awk '/^options:/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside' |
  sed -n 's/^  \(-.*\)$/\1/p' | sed 's/  .*//; s/, /\n/g' | sed 's/ .*//' >"$tmp/tool_help"
options_of "$tool_page" | sed 's/ .*//' >"$tmp/tool_manpage"

status=0
for source in help manpage tool_help tool_manpage; do
  tr 'A-Z' 'a-z' <"$tmp/$source" | sort >"$tmp/$source.sorted"
  if [ "$(wc -l <"$tmp/$source.sorted")" -lt 4 ]; then
    echo "FAIL: could not read the option list of $source:"; cat "$tmp/$source"; status=1
  fi
done
grep -qx -- '-in file' "$tmp/help.sorted" || { echo "FAIL: vantrel --help lists no -in FILE"; status=1; }
grep -qx -- '--engine' "$tmp/tool_help.sorted" || { echo "FAIL: vantrel-layout --help lists no --engine"; status=1; }
if ! diff -u --label "vantrel --help" --label "vantrel(1)" "$tmp/help.sorted" "$tmp/manpage.sorted"; then
  echo "FAIL: the options of vantrel(1) differ from those of vantrel --help"; status=1
fi
if ! diff -u --label "vantrel-layout --help" --label "vantrel-layout(1)" "$tmp/tool_help.sorted" "$tmp/tool_manpage.sorted"; then
  echo "FAIL: the options of vantrel-layout(1) differ from those of vantrel-layout --help"; status=1
fi
[ $status -eq 0 ] && echo "--help and the manual pages list the same options:" &&
  tr '\n' ',' <"$tmp/help.sorted" | sed 's/,$/\n/; s/,/, /g' &&
  tr '\n' ',' <"$tmp/tool_help.sorted" | sed 's/,$/\n/; s/,/, /g'
exit $status
