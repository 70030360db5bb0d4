#!/bin/sh
# What forcing a replacing world to the disk (fdatasync before the rename)
# costs: a build with it (the default) against one without, each replacing
# an existing world of the bench's random layouts, end to end:
#   bench/datasync_cost.sh SYNCED UNSYNCED MAKE_LAYOUT FOLDER [RUNS] [SIZES...]
# UNSYNCED is a vantrel built with -DCMAKE_CXX_FLAGS=-DVANTREL_OUTPUT_DATASYNC=0.
# For each size: the median wall time (range) of RUNS runs of each build,
# interleaved, every run replacing the world the one before wrote.
set -eu
synced=$1 unsynced=$2 make_layout=$3 folder=$4 runs=${5:-9}
shift 4; [ $# -gt 0 ] && shift
sizes=${*:-100000 1000000}
mkdir -p "$folder"
median() { sort -n | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]}'; }
printf "%9s %12s | %-24s | %-24s\n" nodes "world bytes" "fdatasync: s median" "none: s median"
for nodes in $sizes; do
  layout=$folder/bench$nodes.uugxyz
  [ -f "$layout" ] || "$make_layout" "$nodes" 6 1 "$layout"
  world=$folder/world$nodes.wrl
  "$unsynced" -in "$layout" -out "$world"
  : >"$folder/times.synced"; : >"$folder/times.unsynced"
  r=0
  while [ $r -lt "$runs" ]; do
    for build in synced unsynced; do
      bin=$synced; [ $build = unsynced ] && bin=$unsynced
      /usr/bin/time -f "%e" -o "$folder/time" "$bin" -in "$layout" -out "$world"
      cat "$folder/time" >>"$folder/times.$build"
    done
    r=$((r + 1))
  done
  printf "%9s %12s | %-24s | %-24s\n" "$nodes" "$(stat -c %s "$world")" \
    "$(median <"$folder/times.synced")" "$(median <"$folder/times.unsynced")"
done
