#!/usr/bin/env bash
# End to end: the priority of the thread that keeps the schedule, and the
# timing log of a run in the terminal.
# - As root a run's schedule is SCHED_FIFO 10 with reset-on-fork, and the
#   timing log's header says so; with --no-realtime it is SCHED_OTHER.
# - As an unprivileged user with no real-time service the program runs as
#   usual: status 0 after Q, and the log says "other".
# - Two seconds of preset 4 in the terminal: one line per colour shown, mode
#   "write", flashes and rests in turn, the summary's count that of the lines.
#   realtime_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 120 "$0" "$@"

binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
chmod 755 "$work"
running=""
cleanup() {
  [ -z "$running" ] || kill "$running" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
printf '1,15,5\r\n' > "$work/DIREVO.DAT"
chmod 644 "$work/DIREVO.DAT"

# policy_during_run NAME [ARGUMENT...]: starts preset 4 in a terminal (a
# pseudo-terminal that notes each background colour) with the keys from a
# FIFO, writes the policy chrt reports for every thread to NAME.policies
# (the main thread first) once the run's flash is on the screen, then ends
# the run with Q and checks the status.
policy_during_run() {
  local name=$1
  shift
  local fifo="$work/$name.keys" colors="$work/$name.colors" program="" i
  mkfifo "$fifo"
  (cd "$work" && exec timeout 60 python3 "$here/pty_colors.py" - "$binary" --terminal "$@" \
    --timing-log "$work/$name.log" < "$fifo" > "$colors" 2> "$work/$name.err") &
  running=$!
  exec {keys}> "$fifo"
  # The answer once the terminal was probed, the preset at the menu's light.
  wait_for_text "$colors" '#' && printf 'Y\r' >&"$keys"
  wait_for_text "$colors" '#aa00aa' && printf '4' >&"$keys"
  wait_for_text "$colors" '#ffffff' || fail "$name: the run's flash never came"
  # The program is the child of the pseudo-terminal's runner, under timeout.
  program=$(pgrep -P "$(pgrep -P "$running" | head -1)" | head -1) || true
  local task
  for task in /proc/"${program:-0}"/task/*; do
    chrt -p "${task##*/}" | sed -n 's/.*scheduling policy: //p'
  done > "$work/$name.policies"
  printf ' q' >&"$keys"
  exec {keys}>&-
  local status=0
  wait "$running" || status=$?
  running=""
  [ "$status" -eq 0 ] && grep -qx 'status 0' "$colors" ||
    fail "$name: status $status: $(cat "$colors" "$work/$name.err")"
}

header_policy() { sed -n '1s/.*\tpolicy=\([^\t]*\).*/\1/p' "$1"; }

if [ "$(id -u)" -eq 0 ]; then
  policy_during_run root
  policies=$(cat "$work/root.policies")
  [ "$(head -1 <<< "$policies")" = "SCHED_FIFO|SCHED_RESET_ON_FORK" ] ||
    fail "as root the schedule's thread is '$policies', expected SCHED_FIFO|SCHED_RESET_ON_FORK"
  [ "$(header_policy "$work/root.log")" = "fifo 10" ] ||
    fail "as root the log's header says '$(header_policy "$work/root.log")'"
  policy_during_run normal --no-realtime
  policies=$(cat "$work/normal.policies")
  [ "$(sort -u <<< "$policies")" = SCHED_OTHER ] ||
    fail "with --no-realtime the threads are '$policies', expected SCHED_OTHER"
  [ "$(header_policy "$work/normal.log")" = other ] ||
    fail "with --no-realtime the log's header says '$(header_policy "$work/normal.log")'"

  # Unprivileged, no real-time service on this machine's system bus.
  chmod 777 "$work"
  printf 'Y\r4 q' > "$work/keys"
  status=0
  (cd "$work" && setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
    "$binary" --timing-log "$work/nobody.log" < "$work/keys" > /dev/null 2> "$work/nobody.err") ||
    status=$?
  [ "$status" -eq 0 ] || fail "as nobody: status $status: $(cat "$work/nobody.err")"
  [ "$(header_policy "$work/nobody.log")" = other ] ||
    fail "as nobody the log's header says '$(header_policy "$work/nobody.log")'"
else
  echo "not root: the scheduling checks are left out"
fi

# Two seconds of preset 4 in the terminal.
mkdir "$work/terminal"
cp "$work/DIREVO.DAT" "$work/terminal/"
python3 "$repo/bench/soak_pty.py" --binary "$binary" --preset 4 --seconds 2 \
  --workdir "$work/terminal" --result "$work/terminal.json" \
  --program-arg="--timing-log=$work/terminal.log" > "$work/terminal.out" 2>&1 ||
  fail "the program in the terminal failed: $(cat "$work/terminal.out")"
python3 - "$work/terminal.log" << 'PY' || fail "the terminal's timing log"
import sys
lines = open(sys.argv[1]).read().splitlines()
assert lines[0].startswith("# host=terminal\t"), lines[0]
assert lines[1] == "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\ttarget_msc", lines[1]
assert lines[-1].startswith("# summary\t"), lines[-1]
rows = [line.split("\t") for line in lines[2:-1]]
assert len(rows) >= 20, f"{len(rows)} lines in 2 s of preset 4"
kinds = [row[0] for row in rows]
assert kinds == ["flash", "rest"] * (len(rows) // 2) + ["flash"] * (len(rows) % 2), kinds
assert all(row[5] == "write" for row in rows), "every mode is write"
assert all(row[2] and int(row[2]) >= int(row[1]) for row in rows), "presented after scheduled"
summary = dict(field.split("=", 1) for field in lines[-1].split("\t")[1:])
assert int(summary["flashes"]) == kinds.count("flash"), summary
assert summary["skipped"] == "0" and summary["left_out_by_hold"] == "0", summary
PY

[ "$failures" -eq 0 ] || exit 1
echo "real-time priority and the timing log: all passed"
