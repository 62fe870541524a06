#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the program. Unless --no-emulator is given, an
# RV7 emulator is started first on a stable link, so that the start dialog has a device to
# connect to; it is stopped when the program ends. Other arguments go to the program.
# The program prints every point of every scan on its standard output (several MB a minute):
# that goes to a log file in the build folder; its error output stays on the terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
link=${SCANVALE_RV7_LINK:-/tmp/scanvale-rv7}
trace_log=$build/scanvale-points.log

emulator=1
args=()
for arg in "$@"; do
  if [ "$arg" = "--no-emulator" ]; then emulator=0; else args+=("$arg"); fi
done

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ $emulator -eq 1 ]; then
  "$build/bin/rv7-emulator" --link "$link" &
  emulator_pid=$!
  trap 'kill "$emulator_pid" 2>/dev/null || true; wait "$emulator_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
  if [ ! -e "$link" ]; then
    echo "run.sh: the RV7 emulator did not publish $link" >&2
    exit 1
  fi
  echo "run.sh: RV7 emulator running on $link"
  echo "run.sh: in the start dialog choose the model \"RV7\" and type the port \"$link\", then press OK"
fi
echo "run.sh: after OK, the first tool-bar button (Connect) starts the scans; it disconnects again"
echo "run.sh: the program's point trace goes to $trace_log"

"$build/bin/scanvale" "${args[@]}" >"$trace_log"
