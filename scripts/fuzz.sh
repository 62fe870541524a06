#!/usr/bin/env bash
# Longer fuzzing runs than the test suite's: builds the libFuzzer targets with clang and the
# address and undefined-behaviour sanitizers into build-fuzz/ (or $BUILD_DIR), then runs each
# target (all, or those named) for SECONDS (default 300) one after another. The inputs found are
# kept in <build>/fuzz-corpus/<target>, findings in <build>/fuzz-artifacts/; a finding stops the
# run of its target and makes the script fail. Copy a finding into tests/fuzz/corpus/<target>/
# once it is fixed, so every later suite replays it.
#   scripts/fuzz.sh [-t SECONDS] [-j JOBS] [target ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=300
jobs=2
while getopts "t:j:" option; do
  case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

clang=$(command -v clang++-14 || command -v clang++)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
      -DCMAKE_C_COMPILER="${clang/clang++/clang}" -DSANITIZE=address,undefined -DSCANVALE_FUZZ=ON \
      -DSCANVALE_BUILD_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(sed -n 's/^scanvale_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$root/tests/fuzz/CMakeLists.txt")
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus" "$build/fuzz-artifacts"
  echo "== $target: ${seconds}s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" \
       "$corpus" "$root/tests/fuzz/corpus/$target" 2>"$build/fuzz-$target.log"; then
    status=1
    echo "   FINDING: see $build/fuzz-$target.log and $build/fuzz-artifacts/"
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE|cov: ' "$build/fuzz-$target.log" | tail -2
done
exit $status
