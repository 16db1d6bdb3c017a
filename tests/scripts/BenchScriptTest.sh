#!/usr/bin/env bash
# scripts/bench.sh on stand-in benchmark programs that print their name and
# the Qt platform they would get: a filter picks exactly one area, and every
# program runs without a display.
set -euo pipefail
script="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin"
for area in chart chartrender chartui app; do
  printf '#!/bin/sh\necho "%s ${QT_QPA_PLATFORM:-none}"\n' "$area" > "$root/bin/bench_$area"
  chmod +x "$root/bin/bench_$area"
done
fail=0
expect() { # case, filter, expected lines of the programs run
  local got
  got="$(env -u QT_QPA_PLATFORM -u DISPLAY bash "$script" "$root" "$2" 2>&1 | grep -v '^==' || true)"
  if [ "$got" != "$3" ]; then
    echo "FAIL $1: got [$got], expected [$3]"
    fail=1
  fi
}
expect "a filter names one area exactly" chart "chart offscreen"
expect "a longer area is not matched by its prefix" chartui "chartui offscreen"
expect "no filter runs every program offscreen" "" "$(printf 'app offscreen\nchart offscreen\nchartrender offscreen\nchartui offscreen')"
if bash "$script" "$root" chartx > /dev/null 2>&1; then
  echo "FAIL an unknown area is an error"
  fail=1
fi
exit $fail
