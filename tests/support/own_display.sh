#!/usr/bin/env bash
# Runs a screen test (the command given) inside an X server of its own, Xvfb in 24 bits at
# 1920x1080 or at the size given first as --screen WxH, so that screen tests run side by side:
# each has its own windows, focus, placement and screenshots. The server picks a free display
# itself (-displayfd) and says which once it accepts clients, so that servers started together
# never race for one number as xvfb-run -a does. With --window-manager the server gets one
# (openbox), for tests of what a window manager decides: stacking, placement, the list of
# windows. The test's exit status is the script's.
set -uo pipefail
screen=1920x1080
window_manager=
while [ $# -gt 0 ]; do
  case "$1" in
    --screen) screen=$2; shift 2 ;;
    --window-manager) window_manager=1; shift ;;
    *) break ;;
  esac
done
ready=$(mktemp)
log=$(mktemp)
# Its output goes to a file, shown when it fails to start: ctest waits for the test's output to
# end, and a server left behind holding it would keep it open. -noreset: an X server resets when
# its last client leaves, and a client connecting meanwhile is refused; the checks below come and
# go before the window manager or the test has connected.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$ready" >"$log" 2>&1 &
server=$!
manager=
stop_server() {
  if [ -n "$manager" ]; then
    kill "$manager" 2>/dev/null
    wait "$manager" 2>/dev/null
  fi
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
if [ -n "$window_manager" ]; then
  # An empty configuration file: openbox's defaults, whatever the machine's own says.
  config=$(mktemp)
  printf '<openbox_config xmlns="http://openbox.org/3.4/rc"/>\n' >"$config"
  # The manager has taken over once it names itself on the root window; windows mapped before
  # would be placed by nobody. On a loaded machine openbox now and then fails to open the display
  # it is given and ends at once; it is started again then, a few times.
  managing=
  for _ in 1 2 3 4 5; do
    DISPLAY=:$display openbox --sm-disable --config-file "$config" >>"$log" 2>&1 &
    manager=$!
    for _ in $(seq 600); do
      if DISPLAY=:$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        managing=1
        break
      fi
      if ! kill -0 "$manager" 2>/dev/null; then break; fi
      sleep 0.1
    done
    if [ -n "$managing" ] || kill -0 "$manager" 2>/dev/null; then break; fi
    wait "$manager" 2>/dev/null
    manager=
  done
  rm -f "$config"
  if [ -z "$managing" ]; then
    echo "own_display: the window manager did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
fi
DISPLAY=:$display "$@"
