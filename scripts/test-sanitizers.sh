#!/usr/bin/env bash
# The test suite under the sanitizers, as CI runs it after scripts/test.sh, each in a build folder
# of its own beside build/ (or under $SANITIZER_BUILD_ROOT):
#   build-asan: clang with the address and undefined-behaviour sanitizers. Every test (the screen
#               tests each inside an Xvfb of its own), and the fuzz targets linked with libFuzzer
#               run their short fuzzing runs.
#   build-tsan: gcc with the thread sanitizer. The unit and device tests, and the fuzz replays
#               labelled threads (most replays parse on one thread: nothing for it to see); only
#               the targets they need are built.
# Benchmarks are not built. Extra arguments name the runs to make: asan, tsan (default both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${SANITIZER_BUILD_ROOT:-$root}
jobs=$(nproc)
# Tests mostly wait for device time-outs (see scripts/test.sh).
test_jobs=$(( 2 * jobs ))
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(asan tsan)

"$root/scripts/install-deps.sh"
clang=$(command -v clang++-14 || command -v clang++)

# -O1 and line tables only: the sanitizers' usual optimisation, full stacks with file and line,
# and a third less compile time than -O2 -g.
configure() {  # folder, cmake arguments...
  local build=$1
  shift
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCANVALE_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        "$@" >/dev/null
}

# The build targets behind the tests of the given labels: a test built from C++ is named after
# its executable; tests of scripts have no target of their own and are left out. The target list
# reads "... name" from make and "name: phony" from Ninja.
targets_of_tests_labelled() {  # folder, label regex
  comm -12 <(cd "$1" && ctest -N -L "$2" | sed -n 's/^ *Test *#[0-9]*: *//p' | sort -u) \
           <(cmake --build "$1" --target help | sed -n -e 's/^\.\.\. \([^ ]*\).*/\1/p' \
                                                         -e 's/^\([A-Za-z0-9_.+-]*\): phony$/\1/p' | sort -u)
}

status=0
for run in "${runs[@]}"; do
  start=$(date +%s)
  case $run in
    asan)
      build=$base/build-asan
      configure "$build" -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_C_COMPILER="${clang/clang++/clang}" \
                -DSANITIZE=address,undefined -DSCANVALE_FUZZ=ON
      cmake --build "$build" -j "$jobs"
      (cd "$build" && ctest --output-on-failure -j "$test_jobs") || status=1
      ;;
    tsan)
      build=$base/build-tsan
      configure "$build" -DSANITIZE=thread
      mapfile -t targets < <(targets_of_tests_labelled "$build" '^(unit|device|threads)$')
      cmake --build "$build" -j "$jobs" --target "${targets[@]}"
      (cd "$build" && ctest --output-on-failure -j "$test_jobs" -L '^(unit|device|threads)$') || status=1
      ;;
    *)
      echo "test-sanitizers: no run named $run" >&2
      exit 2
      ;;
  esac
  echo "test-sanitizers: $run took $(( $(date +%s) - start )) s"
done
exit $status
