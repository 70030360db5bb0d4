#!/usr/bin/env bash
# The converter against another build of it (an earlier commit), in one
# interleaved run: for each case, round after round, the two builds take
# turns in an order that alternates, every timed run after the same warm
# state (the outputs of the run before removed, a file of the output's size
# written and removed, everything synced; see bench_conversion.cpp for why).
#
#   bench/against_commit.sh NEW_VANTREL OLD_VANTREL LAYOUT TABLE FOLDER [ROUNDS]
#
# The cases: LAYOUT to .wrl and to .html, each without and with -nodes
# TABLE (the node table of LAYOUT, bench/make_node_table.py). Prints one
# Markdown row per case: the median time of each build with its minimum in
# brackets, and new / old. ROUNDS defaults to 7.
set -euo pipefail
new=$1 old=$2 layout=$3 table=$4 folder=$5 rounds=${6:-7}
mkdir -p "$folder"

# seconds COMMAND...: the wall time of one run, in seconds.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

# warm SIZE: the same state before every timed run.
warm() {
  rm -f "$folder"/out.*
  head -c "$1" /dev/zero >"$folder/warm"
  rm -f "$folder/warm"
  sync
}

# median and minimum of the numbers on standard input, as "M (m)".
summary() {
  sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f s (%.3f)", m, v[1] }'
}

echo "| case | new | old | new / old |"
echo "|---|---|---|---|"
for format in wrl html; do
  for nodes in no yes; do
    words=(-in "$layout" -out "$folder/out.$format" -quiet)
    [[ $nodes == no ]] || words+=(-nodes "$table")
    "$new" "${words[@]}"  # the output's size, and both builds' pages in the cache
    size=$(stat -c %s "$folder/out.$format")
    "$old" "${words[@]}"
    : >"$folder/new.times"
    : >"$folder/old.times"
    for ((round = 0; round < rounds; ++round)); do
      order=(new old)
      ((round % 2 == 0)) || order=(old new)
      for build in "${order[@]}"; do
        warm "$size"
        program=$new
        [[ $build == new ]] || program=$old
        seconds "$program" "${words[@]}" >>"$folder/$build.times"
      done
    done
    newTime=$(summary <"$folder/new.times")
    oldTime=$(summary <"$folder/old.times")
    ratio=$(awk -v a="${newTime%% *}" -v b="${oldTime%% *}" 'BEGIN { printf "%.2f", a / b }')
    label=".$format"
    [[ $nodes == no ]] || label="$label -nodes"
    echo "| $label | $newTime | $oldTime | $ratio |"
  done
done
rm -f "$folder"/out.* "$folder"/new.times "$folder"/old.times
