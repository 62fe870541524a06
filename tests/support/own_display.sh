#!/usr/bin/env bash
# Runs a screen test (the command given) inside an X server of its own, Xvfb in 24 bits at
# 1920x1080 or at the size given first as --screen WxH, so that screen tests run side by side:
# each has its own windows, focus, placement and screenshots. The server picks a free display
# itself (-displayfd) and says which once it accepts clients, so that servers started together
# never race for one number as xvfb-run -a does. The test's exit status is the script's.
set -uo pipefail
screen=1920x1080
if [ "${1:-}" = --screen ]; then
  screen=$2
  shift 2
fi
ready=$(mktemp)
log=$(mktemp)
# Its output goes to a file, shown when it fails to start: ctest waits for the test's output to
# end, and a server left behind holding it would keep it open.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$ready" >"$log" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -f "$ready" "$log"
}
trap stop_server EXIT
# A loaded machine may take seconds to start the server; one that never starts is a failure.
for _ in $(seq 600); do
  if grep -q '^[0-9][0-9]*$' "$ready" 2>/dev/null; then break; fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "own_display: Xvfb did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
display=$(head -n 1 "$ready")
if [ -z "$display" ]; then
  echo "own_display: Xvfb named no display within a minute" >&2
  exit 1
fi
DISPLAY=:$display "$@"
