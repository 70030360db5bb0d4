#!/usr/bin/env bash
# Builds the fuzz targets with clang, replays the kept inputs (the corpus
# and every input that once failed), then fuzzes each target for SECONDS
# (default 60) and prints the executions. New inputs that add coverage are
# merged into a scratch copy of the corpus; with --keep they are merged back
# into fuzz/corpus, minimised. What a run finds (crash-, leak-, timeout-,
# oom- files) is written to fuzz/findings/, which git ignores: an input goes
# to fuzz/regressions/TARGET/ only once the fault is understood and fixed.
# VANTREL_JOBS sets the build's parallel jobs (default: every core);
# FUZZ_CMAKE_ARGS adds configure options (CI: warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
keep=${2:-}
build=build-fuzz
findings=fuzz/findings
# shellcheck disable=SC2086
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_BUILD_TESTS=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo ${FUZZ_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${VANTREL_JOBS:-$(nproc)}" >/dev/null
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
total=0
for target in reader run command_line node_table; do
  dict=fuzz/layout.dict
  [ "$target" = command_line ] && dict=fuzz/command_line.dict
  bin=$build/fuzz/fuzz_$target
  # Replay: every kept input must pass.
  kept=(fuzz/corpus/$target)
  [ -d fuzz/regressions/$target ] && kept+=(fuzz/regressions/$target)
  find "${kept[@]}" -type f -print0 |
    xargs -0 -r "$bin" -runs=1 -artifact_prefix="$findings/$target-" >"$work/replay.log" 2>&1 ||
    { cat "$work/replay.log"; echo "fuzz_$target: a kept input fails (see $findings/)"; exit 1; }
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  if ! "$bin" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -dict="$dict" \
       -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work/$target" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "fuzz_$target: found a failing input (written to $findings/)"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  echo "fuzz_$target: $runs executions in $seconds s, no failure"
  total=$((total + runs))
  if [ "$keep" = --keep ]; then
    mkdir -p "$work/$target.min"
    "$bin" -merge=1 "$work/$target.min" fuzz/corpus/$target "$work/$target" >/dev/null 2>&1
    rm -f fuzz/corpus/$target/*
    cp "$work/$target.min"/* fuzz/corpus/$target/
  fi
done
echo "fuzzing: $total executions in all"
