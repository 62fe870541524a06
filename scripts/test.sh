#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the whole test suite. The screen tests run inside a
# real X server (Xvfb) each, started by the test itself (tests/support/own_display.sh); all others
# offscreen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "$build"
status=0
# The device tests mostly wait for device time-outs, so twice as many run as there are cores;
# the screen tests, each in an X server of its own, run among them.
ctest --output-on-failure -j "$(( 2 * $(nproc) ))" || status=1
exit $status
