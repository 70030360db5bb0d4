#!/usr/bin/env bash
# check_cxx_functions.sh on a small tree of its own, a case a row: what it
# passes, what it refuses and the line it says. The tree: src/a.cpp with a
# function of 60 lines and one of 61, src/b.h with one of 61 (included by
# a.cpp and by c.cpp, so found twice, reported once), and a compile
# database naming the two files.
# Usage: check_cxx_functions_test.sh   (exit 77 without clang-tidy-14)
set -u
here=$(cd "$(dirname "$0")" && pwd)
command -v clang-tidy-14 >/dev/null || { echo "clang-tidy-14 is not installed: the check's own test skipped"; exit 77; }
tree=$(mktemp -d)
[[ -n ${KEEP:-} ]] || trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src" "$tree/build"

# function NAME LINES: a function clang-tidy counts as LINES lines: those
# after the line of its opening brace, down to its closing one.
function_of() {
  echo "int $1(int v) {"
  for ((i = 0; i < $2 - 2; ++i)); do echo "  v += $i;"; done
  echo "  return v;"
  echo "}"
}
{ echo '#pragma once'; echo 'inline'; function_of longInHeader 61; } >"$tree/src/b.h"
{ echo '#include "b.h"'; function_of atTheLimit 60; function_of overTheLimit 61; } >"$tree/src/a.cpp"
{ echo '#include "b.h"'; echo 'int c() { return longInHeader(1); }'; } >"$tree/src/c.cpp"
printf '[\n' >"$tree/build/compile_commands.json"
for name in a c; do
  printf '{\n  "directory": "%s",\n  "command": "c++ -std=c++20 -I%s/src -c %s/src/%s.cpp",\n  "file": "%s/src/%s.cpp"\n}%s\n' \
    "$tree/build" "$tree" "$tree" "$name" "$tree" "$name" "$([[ $name == a ]] && echo ,)" >>"$tree/build/compile_commands.json"
done
printf ']\n' >>"$tree/build/compile_commands.json"

failed=0
# case LIST-LINES EXPECTED-STATUS EXPECTED-OUTPUT (lines of the list joined by ";")
case_of() {
  tr ';' '\n' <<<"$1" >"$tree/list"
  local out status=0
  out=$(VANTREL_JOBS=2 bash "$here/check_cxx_functions.sh" "$tree/build" "$tree" "$tree/list" 2>&1) || status=$?
  out=${out//"$tree"\//}
  if [[ $status != "$2" || $out != "$3" ]]; then
    echo "FAIL with the list \"$1\": status $status, output:"
    echo "$out"
    echo "expected status $2, output:"
    echo "$3"
    failed=1
  fi
}
both="src/a.cpp overTheLimit;src/b.h longInHeader"
case_of "$both" 0 "function sizes: 2 files, no function over 60 lines but the 2 listed in list"
case_of "# a comment;  src/a.cpp   overTheLimit  # being split;src/b.h longInHeader" 0 \
  "function sizes: 2 files, no function over 60 lines but the 2 listed in list"
case_of "src/a.cpp overTheLimit" 1 "src/b.h: longInHeader is 61 lines, over 60: split it into named steps"
case_of "" 1 "src/a.cpp: overTheLimit is 61 lines, over 60: split it into named steps
src/b.h: longInHeader is 61 lines, over 60: split it into named steps"
case_of "$both;src/a.cpp atTheLimit" 1 "src/a.cpp: atTheLimit is no longer over 60 lines: take it off list"
case_of "$both;src/c.cpp overTheLimit" 1 "src/c.cpp: overTheLimit is no longer over 60 lines: take it off list"
((failed == 0)) || exit 1
echo "check_cxx_functions.sh: every case as expected"
