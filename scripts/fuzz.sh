#!/usr/bin/env bash
# Longer fuzzing runs than the test suite's: builds the libFuzzer targets with clang and the
# address and undefined-behaviour sanitizers into build-fuzz/ (or $BUILD_DIR), then runs each
# target (all, or those named) for SECONDS (default 300) one after another. The inputs found are
# kept in <build>/fuzz-corpus/<target>, findings in <build>/fuzz-artifacts/<target>-*.
#
# A target runs in libFuzzer's fork mode with crashes, leaks, time-outs and running out of
# memory ignored: the input of each finding is written to the artifacts and fuzzing goes on, so
# one finding does not end the run and hide the next. The script fails when a run left new
# artifacts (or libFuzzer itself failed). Copy a finding into tests/fuzz/corpus/<target>/ once
# it is fixed, so every later suite replays it.
#
# Leaks inside Qt itself are suppressed by tests/fuzz/lsan.supp. Its rules name Qt library
# frames, which are only found in whole allocation stacks: Qt is built without frame pointers,
# so the fast unwinder stops at the first Qt frame. Whole stacks cost about a factor of five to
# nine in executions per second.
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

# 255 frames, the most the sanitizer keeps: the Qt frame of a suppression lies below the
# parser's recursion, two frames per level of nesting.
export ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=255
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen
artifacts=$build/fuzz-artifacts
status=0
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  log=$build/fuzz-$target.log
  mkdir -p "$corpus" "$artifacts"
  before=$(find "$artifacts" -maxdepth 1 -name "$target-*" | sort)
  echo "== $target: ${seconds}s"
  run=0
  "$build/bin/$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$target-" "$corpus" "$root/tests/fuzz/corpus/$target" 2>"$log" || run=$?
  found=$(comm -13 <(echo "$before") <(find "$artifacts" -maxdepth 1 -name "$target-*" | sort) | sed '/^$/d')
  if [ -n "$found" ]; then
    status=1
    echo "   FINDINGS: $(echo "$found" | wc -l) new in $artifacts (see $log):"
    echo "$found" | sed 's/^/     /'
  elif [ "$run" -ne 0 ]; then
    status=1
    echo "   libFuzzer ended with $run: see $log"
  fi
  grep -E '^#[0-9]+: cov: ' "$log" | tail -1 || true
done
exit $status
