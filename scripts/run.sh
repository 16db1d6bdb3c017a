#!/usr/bin/env bash
# Starts the program from the release build as a newcomer would: makes the
# sample data when absent, writes the machine key file beside the program
# (local feed, and the online feed on the data server on loopback when it is
# built), starts the data server in the background, makes a first workspace
# when there is none, and starts console with it. The data server stops when
# the program ends.
set -euo pipefail
build=$1
sample=$2
bin="$build/bin"

if [ ! -x "$bin/console" ]; then
  echo "Built the release configuration in $bin."
  echo "There is nothing to start yet: the program 'console' is not part of this build."
  exit 0
fi
if [ -x "$bin/make_sample_data" ] && [ ! -d "$sample" ]; then
  "$bin/make_sample_data" "$sample"
fi
"$bin/first_run" machine-key 127.0.0.1

server=""
stop_server() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM
if [ -x "$bin/dataserver" ] && [ -e "$bin/wydfeed.so" ]; then
  "$bin/dataserver" --port 6790 &
  server=$!
  # A server that cannot listen (the port is taken) ends at once.
  sleep 0.3
  if ! kill -0 "$server" 2>/dev/null; then
    echo "The data server did not start; the online feed stays disconnected."
    server=""
  fi
fi

workspaces=()
first=$("$bin/first_run" workspace "$sample")
[ -n "$first" ] && workspaces+=("$first")

# The splash stays 3 s at a normal start; here the program comes up at once.
export HALVERN_SPLASH_PAUSE="${HALVERN_SPLASH_PAUSE:-0}"
"$bin/console" "${workspaces[@]}"
