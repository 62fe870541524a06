#!/usr/bin/env bash
# The device soak in full: for every emulated device (or those named) 100 outages (or -c CYCLES)
# while the front class is connected, each recovering to scans, then the thread, descriptor and
# memory figures. Builds scanvale-soak into build/ (or $BUILD_DIR) first.
#   scripts/soak.sh [-c CYCLES] [device ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cycles=100
while getopts "c:" option; do
  case $option in
    c) cycles=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j 2 --target scanvale-soak
devices=("$@")
if [ ${#devices[@]} -eq 0 ]; then
  devices=(rv7)
fi
status=0
for device in "${devices[@]}"; do
  # The front class traces every scan on standard output; only the soak's own lines matter here.
  "$build/bin/scanvale-soak" "$device" "$cycles" | grep '^soak ' || status=1
done
exit $status
