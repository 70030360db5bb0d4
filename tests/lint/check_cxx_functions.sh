#!/usr/bin/env bash
# No C++ function under src/ or tools/ over 60 lines (whitespace and
# comments included; clang-tidy counts the lines after the one the body
# opens on), by clang-tidy-14's readability-function-size, but
# the few in long_functions.txt beside this script: functions being split
# in other branches. A listed function that is no longer over the limit
# fails too, so that the list only shrinks.
#
# Usage: check_cxx_functions.sh BUILD_FOLDER SOURCE_FOLDER [LIST]
# (LIST: the allowed functions, by default long_functions.txt here.)
# The files are those of BUILD_FOLDER/compile_commands.json under the
# source's src/ and tools/, each with its own flags; a header is checked
# through the files that include it. They are run VANTREL_JOBS at a time
# (default: every core). Exit 77 (skipped) when clang-tidy-14 or the
# compile commands are missing; 1 on a function over the limit, a stale
# entry of the list, or a file clang-tidy cannot read.
set -u
build=$1 source=$(cd "$2" && pwd)
limit=60
here=$(cd "$(dirname "$0")" && pwd)
allowed_list=${3:-$here/long_functions.txt}
tidy=$(command -v clang-tidy-14) ||
  { echo "clang-tidy-14 (Debian package clang-tidy-14) is not installed: function sizes not checked"; exit 77; }
database=$build/compile_commands.json
[[ -f $database ]] ||
  { echo "$database is missing (CMAKE_EXPORT_COMPILE_COMMANDS, Makefile and Ninja generators): function sizes not checked"; exit 77; }

# The files and headers checked, as an extended regular expression.
source_pattern="^$(printf '%s' "$source" | sed 's/[][\.*^$+?(){}|/]/\\&/g')/(src|tools)/"
# CMake writes one "file" field a line.
mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" | grep -E "$source_pattern" | sort -u)
((${#files[@]})) || { echo "$database names no file under $source/src or $source/tools"; exit 1; }
config="{Checks: '-*,readability-function-size', CheckOptions: [{key: readability-function-size.LineThreshold, value: $limit}]}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One file's findings into scratch/N.out, its exit status into scratch/N.status.
tidy_one() {
  local status=0
  "$tidy" -p "$build" --quiet --config="$config" --header-filter="$source_pattern" "$2" >"$scratch/$1.out" 2>&1 ||
    status=$?
  echo "$status" >"$scratch/$1.status"
}
jobs=${VANTREL_JOBS:-$(nproc)}
for i in "${!files[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
  tidy_one "$i" "${files[$i]}" &
done
wait

unreadable=0
for i in "${!files[@]}"; do
  if [[ $(cat "$scratch/$i.status") != 0 ]]; then
    echo "clang-tidy-14 could not check ${files[$i]#"$source"/}:"
    grep -E ': (error|fatal error):' "$scratch/$i.out" | head -n 5
    unreadable=1
  fi
done

# "FILE FUNCTION LINES" for every function over the limit, once however
# many files include its header. The warning names it; the note after it
# says it is over by lines (and not by another of the check's measures).
cat "$scratch"/*.out | sed -n \
  -e "s|^$source/\([^:]*\):[0-9]*:[0-9]*: warning: function '\([^']*\)' exceeds .*|\1 \2|p" \
  -e "s|^$source/\([^:]*\):[0-9]*:[0-9]*: note: \([0-9]*\) lines including whitespace and comments.*|lines \2|p" |
  awk '$1 != "lines" { held = $0; next } held != "" { print held, $2; held = "" }' | sort -u >"$scratch/over"

# The list: "FILE FUNCTION" a line; "#" begins a comment.
sed -e 's/#.*//' -e 's/[[:space:]]\{1,\}/ /g' -e 's/^ //' -e 's/ $//' "$allowed_list" | grep -v '^$' |
  sort -u >"$scratch/allowed"

failed=$unreadable
while read -r file name lines; do
  if ! grep -qxF "$file $name" "$scratch/allowed"; then
    echo "$file: $name is $lines lines, over $limit: split it into named steps"
    failed=1
  fi
done <"$scratch/over"
while read -r file name; do
  if ! grep -q "^$(printf '%s' "$file $name" | sed 's/[][\.*^$/]/\\&/g') " "$scratch/over"; then
    echo "$file: $name is no longer over $limit lines: take it off ${allowed_list#"$source"/}"
    failed=1
  fi
done <"$scratch/allowed"
((failed == 0)) || exit 1
echo "function sizes: ${#files[@]} files, no function over $limit lines but the $(wc -l <"$scratch/allowed") listed in ${allowed_list#"$source"/}"
