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
failed=()
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  area="$(basename "$b")"
  area="${area#bench_}"
  [ -z "$filter" ] || [[ "$area" == "$filter" ]] || continue
  found=1
  echo "== $(basename "$b")"
  # A benchmark that stops with an error still leaves its program with
  # status 0: its "ERROR OCCURRED" row counts as a failure here.
  status=0
  "$b" --benchmark_counters_tabular=true 2>&1 | tee "$log" || status=$?
  if [ $status -ne 0 ]; then
    failed+=("$(basename "$b") (exit status $status)")
  elif grep -q "ERROR OCCURRED" "$log"; then
    failed+=("$(basename "$b") (a benchmark stopped with an error)")
  fi
done
if [ $found -eq 0 ]; then
  if [ -n "$filter" ]; then
    echo "No benchmark program matches \"$filter\"; the areas are:" $(cd "$bin" && ls bench_* 2>/dev/null | sed 's/^bench_//')
    exit 1
  fi
  echo "No benchmark programs were built."
fi
if [ ${#failed[@]} -gt 0 ]; then
  printf 'Failed: %s\n' "${failed[@]}"
  exit 1
fi
