#!/usr/bin/env bash
# Starts the program from a build folder as a newcomer would: makes the
# sample data when absent, writes the machine key file (local feed, and the
# online feed on the data server on loopback when it is built), starts the
# data server in the background and gives the online feed a saved login for
# it, starts the workspace-sharing test server of tools/ and names it as the
# sharing server, makes a first workspace when there is none, and starts
# console with it. The data server sends a news headline every 10 seconds.
# The servers stop when the program ends; a termination request to this
# script closes the program at once, without questions: a changed workspace
# is left unsaved and its file as it was. The exit status is the program's;
# where the program ends by a signal, the script ends by the same one.
#
#   run.sh BUILD-FOLDER SAMPLE-FOLDER
# HALVERN_DATA_PORT sets the data server's port (default 6790; 0 = any free
# port); HALVERN_DATASERVER_OPTIONS adds options of the data server (its test
# modes); HALVERN_SHARING_PORT, as for the program, moves the sharing server
# from port 11200 and HALVERN_SHARING_OPTIONS adds options of it (its test
# modes); HALVERN_HOME, as for the program, moves the settings
# elsewhere.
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
# The machine key file, the online feed's login and the first workspace are
# written in one call of first_run, once the data server's port is known.
steps=(machine-key 127.0.0.1)

server=""
console=""
log=$(mktemp "${TMPDIR:-/tmp}/halvern-dataserver.XXXXXX")
stop_server() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop_server EXIT
trap 'exit 130' INT TERM
if [ -x "$bin/dataserver" ] && [ -e "$bin/wydfeed.so" ]; then
  # Its synthetic news wire sends a headline every 10 s, so the news windows
  # have news from the start; an option of its own given later wins.
  # shellcheck disable=SC2086 # the options are words
  "$bin/dataserver" --port "${HALVERN_DATA_PORT:-6790}" --news-ms 10000 ${HALVERN_DATASERVER_OPTIONS:-} >"$log" &
  server=$!
  # The server says where it listens, or ends at once (the port is taken);
  # on a busy machine (or a sanitizer build) saying so can take seconds.
  port=""
  for _ in $(seq 600); do
    port=$(sed -n 's/^dataserver listening on [^:]*:\([0-9]*\).*/\1/p' "$log")
    if [ -n "$port" ] || ! kill -0 "$server" 2>/dev/null; then break; fi
    sleep 0.05
  done
  if [ -n "$port" ]; then
    echo "The data server listens on 127.0.0.1:$port."
    # A saved login (password stored protected) spares the login box.
    steps+=(online-login "$port")
  else
    echo "The data server did not start; the online feed stays disconnected."
  fi
fi

# The workspace-sharing test server, on the port the program looks at. It
# runs until its standard input, a pipe of this script, closes.
sharing="$(dirname "$0")/../tools/sharingserver/sharing_server.py"
if command -v python3 >/dev/null && [ -f "$sharing" ]; then
  # shellcheck disable=SC2086 # the options are words
  coproc SHARING { exec python3 "$sharing" ${HALVERN_SHARING_OPTIONS:-} 2>/dev/null; }
  sharing_port=""
  read -r -t 10 sharing_port <&"${SHARING[0]}" || true
  if [ -n "$sharing_port" ]; then
    echo "The workspace-sharing test server listens on 127.0.0.1:$sharing_port."
    steps+=(sharing-server 127.0.0.1)
  else
    echo "The workspace-sharing test server did not start (port ${HALVERN_SHARING_PORT:-11200} taken?)."
  fi
fi

workspaces=()
first=$("$bin/first_run" "${steps[@]}" workspace "$sample")
# One workspace a line (more in first_run's test mode).
while IFS= read -r line; do
  [ -n "$line" ] && workspaces+=("$line")
done <<<"$first"

# The splash stays 3 s at a normal start; here the program comes up at once.
export HALVERN_SPLASH_PAUSE="${HALVERN_SPLASH_PAUSE:-0}"
"$bin/console" "${workspaces[@]}" &
console=$!
trap 'kill -TERM "$console" 2>/dev/null || true' INT TERM
# A signal handled above ends the first wait early; the second returns the
# program's own exit status.
set +e
wait "$console"
wait "$console"
status=$?
if [ "$status" -gt 128 ]; then
  # The program ended by a signal (a crash, a sanitizer's abort): this script
  # ends by the same signal, so that whoever started it sees the program's
  # own end rather than an ordinary status.
  trap - EXIT INT TERM
  stop_server
  ulimit -c 0
  kill -"$((status - 128))" "$$"
fi
exit "$status"
