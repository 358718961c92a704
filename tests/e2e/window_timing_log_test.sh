#!/usr/bin/env bash
# End to end: the timing log of two seconds of preset 4 in the window, on a
# virtual X server of its own, whose Present extension has a 60 Hz clock of
# its own and copies every picture.
# - One flash line per flash, flashes and rests in turn, each with the frame
#   it was shown in: the frame counter increasing (a colour in the frame of
#   the one before is a missed frame), the mode copy or flip.
# - Each flash shown after its deadline, within two refreshes (most of them:
#   a loaded machine may make one late).
# - The summary's counts are those of the lines.
#   window_timing_log_test.sh path/to/vantorel
# Exit status 77 (skipped) when Xvfb or the window host is missing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 120 "$0" "$@"

binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/tools/virtual_display.sh"

for tool in Xvfb openbox xdotool python3; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if ! "$binary" --version | grep -q 'X11 through SDL2'; then
  echo "SKIP: this build has no window host"
  exit 77
fi
# The libraries behind the window keep memory to the end (see
# window_xvfb_test.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
x_pids=()
cleanup() {
  stop_started x_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

if ! start_virtual_display "$work" timing 1024 768 x_pids; then
  echo "SKIP: no virtual X server could be started"
  exit 77
fi

mkdir "$work/run"
printf '1,15,5\r\n' > "$work/run/DIREVO.DAT"
# The helper ends the program it started, by its PID, on every way out.
if ! DISPLAY=$display timeout -k 5 90 python3 "$repo/bench/soak_window.py" --binary "$binary" \
  --preset 4 --seconds 2 --workdir "$work/run" --result "$work/run.json" \
  --program-arg="--timing-log=$work/window.log" > "$work/run.out" 2>&1; then
  echo "FAIL: the window run failed: $(cat "$work/run.out" "$work/run/stderr.txt" 2> /dev/null)"
  exit 1
fi

python3 - "$work/window.log" << 'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
assert lines[0].startswith("# host=window\t"), lines[0]
header = dict(field.split("=", 1) for field in lines[0][2:].split("\t"))
refresh_us = int(header["refresh_us"])
assert lines[1] == "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\ttarget_msc", lines[1]
assert lines[-1].startswith("# summary\t"), lines[-1]
rows = [line.split("\t") for line in lines[2:-1]]
flashes = [row for row in rows if row[0] == "flash"]
# 2 s of a flash every 110 ms, give or take the start and the end.
assert 14 <= len(flashes) <= 22, f"{len(flashes)} flashes in 2 s of preset 4"
kinds = [row[0] for row in rows]
assert kinds == ["flash", "rest"] * (len(rows) // 2) + ["flash"] * (len(rows) % 2), kinds
# Every colour has the frame it was shown in, but for one a newer colour
# replaced before the display took it (skip, counted), and for the last ones
# when the server's reports did not come within three frames of the run's
# end (a loaded machine): those are written without, and only at the end.
reported = [bool(row[3] and row[4]) or row[5] == "skip" for row in rows]
unreported_at_end = len(reported) - (reported.index(False) if False in reported else len(reported))
assert not any(reported[len(reported) - unreported_at_end:]), f"reports missing in the middle: {reported}"
assert unreported_at_end * 4 <= len(rows), f"{unreported_at_end} of {len(rows)} lines without shown_us or msc"
rows_shown = [row for row in rows[: len(rows) - unreported_at_end] if row[5] != "skip"]
assert all(row[5] in ("copy", "flip") for row in rows_shown), "modes: " + str({row[5] for row in rows_shown})
# A colour shown in the frame of the one before it left that one no frame of
# its own (Xvfb's clock can fire late on a loaded machine): counted as missed.
mscs = [int(row[4]) for row in rows_shown]
steps = [b - a for a, b in zip(mscs, mscs[1:])]
assert all(step >= 0 for step in steps), f"msc going back: {mscs}"
same_frame = steps.count(0)
assert same_frame * 4 <= len(steps), f"msc not increasing: {mscs}"
late = [int(row[3]) - int(row[1]) for row in rows_shown if row[0] == "flash"]
assert all(us >= 0 for us in late), f"a flash shown before its deadline: {late}"
within = sum(us <= 2 * refresh_us for us in late)
assert within * 4 >= len(late) * 3, f"shown minus scheduled, us: {late}"
summary = dict(field.split("=", 1) for field in lines[-1].split("\t")[1:])
assert int(summary["flashes"]) == len(flashes), summary
skipped = sum(row[5] == "skip" for row in flashes)
assert int(summary["skipped"]) == skipped, summary
assert int(summary["missed"]) >= skipped, summary
assert summary["late_from"] == "shown", summary
PY
echo "the window's timing log: all passed"
