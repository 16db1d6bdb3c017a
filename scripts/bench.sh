#!/usr/bin/env bash
# Runs every benchmark program of the release build.
set -euo pipefail
bin="$1/bin"
found=0
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ $found -eq 1 ] || echo "No benchmark programs were built."
