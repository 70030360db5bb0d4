#!/bin/sh
# The options as three documents list them must agree: vantrel --help, the
# README's usage table and the manual page's OPTIONS section. Each gives
# every option with its value word (-in FILE, -showlabel true, --help);
# the lists are compared in lower case, sorted, so that a new option, a
# renamed one or a changed value word in one place fails until all three
# say the same. The descriptions are free text and are not compared.
# Usage: check_option_lists.sh VANTREL README MANPAGE
set -u
bin=$1 readme=$2 page=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --help: an option line begins with two spaces and a dash; the option and
# its value word end at the first run of two spaces; "-h, --help" is two.
"$bin" --help | sed -n 's/^  \(-[^ ]*\( [^ ]\{1,\}\)\{0,1\}\)\(  .*\)\{0,1\}$/\1/p' |
  sed 's/, /\n/g' >"$tmp/help"

# README: the first column of the table under "## Usage", one entry per
# code span (`--help`, `--version` is two).
awk '/^## / { inside = ($0 == "## Usage") } inside && /^\| *`-/' "$readme" |
  sed 's/^| *\([^|]*\)|.*/\1/' | grep -o '`[^`]*`' | tr -d '`' >"$tmp/readme"

# Manual page: the line after each .TP (or .TQ, a second name) of the OPTIONS section, its font
# macro and roff escapes taken away.
awk '/^\.SH/ { inside = ($0 == ".SH OPTIONS") } inside && taken { print; taken = 0 } inside && /^\.T[PQ]/ { taken = 1 }' "$page" |
  sed 's/^\.[A-Z]* //; s/\\-/-/g; s/\\%//g; s/"//g; s/  */ /g; s/ $//' >"$tmp/manpage"

status=0
for source in help readme manpage; do
  tr 'A-Z' 'a-z' <"$tmp/$source" | sort >"$tmp/$source.sorted"
  if [ "$(wc -l <"$tmp/$source.sorted")" -lt 4 ] || ! grep -qx -- '-in file' "$tmp/$source.sorted"; then
    echo "FAIL: could not read the option list of $source:"; cat "$tmp/$source"; status=1
  fi
done
for source in readme manpage; do
  if ! diff -u --label "--help" --label "$source" "$tmp/help.sorted" "$tmp/$source.sorted"; then
    echo "FAIL: the options of $source differ from those of --help"; status=1
  fi
done
[ $status -eq 0 ] && echo "--help, README and manual page list the same $(wc -l <"$tmp/help.sorted") options:" &&
  tr '\n' ',' <"$tmp/help.sorted" | sed 's/,$/\n/; s/,/, /g'
exit $status
