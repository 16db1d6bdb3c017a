#!/usr/bin/env bash
# Makes the sample data when it is absent, then starts the program on it.
set -euo pipefail
build=$1
sample=$2
bin="$build/bin"

if [ -x "$bin/make_sample_data" ] && [ ! -d "$sample" ]; then
  "$bin/make_sample_data" "$sample"
fi
if [ ! -x "$bin/console" ]; then
  echo "Built the release configuration in $bin."
  echo "There is nothing to start yet: the program 'console' is not part of this build."
  exit 0
fi
# The splash stays 3 s at a normal start; here the program comes up at once.
export HALVERN_SPLASH_PAUSE="${HALVERN_SPLASH_PAUSE:-0}"
exec "$bin/console"
