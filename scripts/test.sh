#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the whole test suite. The screen tests run inside a
# real X server (Xvfb); all others offscreen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "$build"
status=0
# The device tests mostly wait for device time-outs, so twice as many run as there are cores.
# The screen tests share one X server and run one at a time.
ctest --output-on-failure -j "$(( 2 * $(nproc) ))" -LE screen || status=1
if ctest -N -L screen | grep -q 'Total Tests: [1-9]'; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -L screen || status=1
fi
exit $status
