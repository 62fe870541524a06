#!/usr/bin/env bash
# scripts/run.sh against stand-ins for the install, build, emulator and program steps: the
# program's point trace lands in the build folder, its error output on the terminal, the user
# is told how to start the scans, and the emulator is stopped when the program ends. Also checks
# that git ignores what the program writes into its working folder.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/root/scripts" "$work/root/build/bin"
cp "$source_dir/scripts/run.sh" "$work/root/scripts/run.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/root/scripts/install-deps.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/root/scripts/build.sh"
cat >"$work/root/build/bin/rv7-emulator" <<'STUB'
#!/usr/bin/env bash
# --link PATH: publishes the link and runs until it is stopped. Ready to be stopped before the
# link tells run.sh that it runs.
trap 'echo stopped >"$(dirname "$2")/emulator.stopped"; exit 0' TERM
echo $$ >"$(dirname "$2")/emulator.pid"
ln -s /dev/null "$2"
while :; do sleep 0.1; done
STUB
cat >"$work/root/build/bin/scanvale" <<'STUB'
#!/usr/bin/env bash
printf '0 12.50 1234.00\n1 12.75 1236.00\n\n'
echo "[CKvLidar] a failure the user must see" >&2
STUB
chmod +x "$work/root/scripts/"*.sh "$work/root/build/bin/"*

fail() { echo "FAIL: $*"; exit 1; }
SCANVALE_RV7_LINK="$work/rv7" bash "$work/root/scripts/run.sh" >"$work/out" 2>"$work/err" || fail "run.sh failed"

grep -q "12.50 1234.00" "$work/root/build/scanvale-points.log" || fail "the point trace is not in build/scanvale-points.log"
! grep -q "1234.00" "$work/out" || fail "the point trace reached the terminal"
grep -q "a failure the user must see" "$work/err" || fail "the program's error output did not reach the terminal"
grep -q "Connect" "$work/out" || fail "run.sh does not say that Connect starts the scans"
grep -q "scanvale-points.log" "$work/out" || fail "run.sh does not name the trace file"
# run.sh waits for the emulator it stops: when it has returned, the stub has ended.
! kill -0 "$(cat "$work/emulator.pid")" 2>/dev/null || fail "the emulator still runs after run.sh"
[ -e "$work/emulator.stopped" ] || fail "the emulator was not stopped"

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  for path in dataset/laserData.db orvix_log_info.txt orvix_log_trace.1.txt; do
    git -C "$source_dir" check-ignore -q --no-index "$path" || fail "git does not ignore $path"
  done
fi
echo "1 passed, 0 failed"
