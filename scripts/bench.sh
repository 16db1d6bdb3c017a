#!/usr/bin/env bash
# Runs the benchmark programs of the release build: all of them, or with a
# filter only the one whose area (bench_<area>) is exactly it, e.g.
#   scripts/bench.sh build/release indicators
# Benchmarks of windows run on Qt's offscreen platform, as the tests do, so
# no display is needed.
set -euo pipefail
export QT_QPA_PLATFORM=offscreen
bin="$1/bin"
filter="${2:-}"
found=0
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  area="$(basename "$b")"
  area="${area#bench_}"
  [ -z "$filter" ] || [[ "$area" == "$filter" ]] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
if [ $found -eq 0 ]; then
  if [ -n "$filter" ]; then
    echo "No benchmark program matches \"$filter\"; the areas are:" $(cd "$bin" && ls bench_* 2>/dev/null | sed 's/^bench_//')
    exit 1
  fi
  echo "No benchmark programs were built."
fi
