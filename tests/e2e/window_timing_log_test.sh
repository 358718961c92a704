#!/usr/bin/env bash
# End to end: the timing log of preset 4 in the window, on a virtual X
# server of its own, whose Present extension has a 60 Hz clock of its own.
# - With Present: the header says present=pixmap; every colour was given a
#   frame (target_msc) and the X server's completion of its own pixmap says
#   it was shown there (all but a few on a loaded machine: none earlier),
#   copied or flipped; flashes and rests in turn; the summary's counts are
#   those of the lines.
# - Through a relay that answers Present's QueryExtension as absent: the
#   pictures are presented whole as before, the header says present=none
#   and why, and the shown columns stay empty.
# - In both, the stop key brings the menu's light back.
#   window_timing_log_test.sh path/to/vantorel
# Exit status 77 (skipped) when Xvfb or the window host is missing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 150 "$0" "$@"

binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/tools/virtual_display.sh"

skip_without Xvfb openbox xdotool python3
skip_unless_built "$binary" 'X11 through SDL2' "window host"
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

# run_preset NAME [SOAK_ARG...]: two seconds of preset 4 with a timing log.
run_preset() {
  local name=$1
  shift
  mkdir "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  # The helper ends the program it started, by its PID, on every way out.
  if ! DISPLAY=$display timeout -k 5 90 python3 "$repo/bench/soak_window.py" --binary "$binary" \
    --preset 4 --seconds 2 --workdir "$work/$name" --result "$work/$name.json" \
    --program-arg="--timing-log=$work/$name.log" "$@" > "$work/$name.out" 2>&1; then
    echo "FAIL: the $name run failed: $(cat "$work/$name.out" "$work/$name/stderr.txt" 2> /dev/null)"
    exit 1
  fi
}

# Two short runs first: a later run chooses its frames from what it asks
# at its own start, not from what the first one learnt.
run_preset present --runs-before 2
python3 - "$work/present.log" "$work/present.json" << 'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert lines[0].startswith("# host=window\t"), lines[0]
header = dict(field.split("=", 1) for field in lines[0][2:].split("\t"))
assert header["present"] == "pixmap", lines[0]
assert lines[1] == "kind\tscheduled_us\tpresented_us\tshown_us\tmsc\tmode\ttarget_msc", lines[1]
assert lines[-1].startswith("# summary\t"), lines[-1]
rows = [line.split("\t") for line in lines[2:-1]]
# The runs one after the other: a run's colours follow each other by the
# flash (10 ms) and the rest (100 ms); a new run begins at any other gap.
runs = [[rows[0]]]
for before, row in zip(rows, rows[1:]):
    if int(row[1]) - int(before[1]) in (10_000, 100_000):
        runs[-1].append(row)
    else:
        runs.append([row])
assert len(runs) == 3, f"{len(runs)} runs in the log, expected 3"
for run in runs:
    kinds = [row[0] for row in run]
    assert kinds == ["flash", "rest"] * (len(run) // 2) + ["flash"] * (len(run) % 2), kinds
flashes = [row for row in runs[-1] if row[0] == "flash"]
# 2 s of a flash every 110 ms, give or take the start and the end.
assert 14 <= len(flashes) <= 22, f"{len(flashes)} flashes in 2 s of preset 4"
flashes = [row for row in rows if row[0] == "flash"]
# Every colour queued ahead of its time for a frame, and its own completion.
assert all(row[6] for row in rows), "a colour without target_msc"
assert all(row[3] and row[4] for row in rows), "a colour without its completion"
assert all(row[5] in ("copy", "flip") for row in rows), "modes: " + str({row[5] for row in rows})
# A loaded machine may wake the program late for one colour in ten (and at
# least one): those are queued after their time and shown late, never early.
allowed = max(1, len(rows) // 10)
queued_late = [row for row in flashes if int(row[2]) >= int(row[1])]
assert len(queued_late) <= allowed, f"flashes queued after their time: {queued_late}"
late = [int(row[4]) - int(row[6]) for row in rows]
assert all(frames >= 0 for frames in late), f"shown before its frame: {late}"
# Nor before its time, by the server's word: a frame may begin a tenth of a
# frame before it (the clocks' rounding), and the server may stamp a frame
# a little after it began.
refresh_us = int(header["refresh_us"])
early = [int(row[3]) - int(row[1]) for row in rows
         if int(row[3]) < int(row[1]) - refresh_us // 10 - 1_000]
assert len(early) <= allowed, f"shown before their time by (us): {early}"
at_target = late.count(0)
assert len(rows) - at_target <= allowed, f"frames after the target: {late}"
summary = dict(field.split("=", 1) for field in lines[-1].split("\t")[1:])
assert int(summary["flashes"]) == len(flashes), summary
assert int(summary["missed"]) == len(rows) - at_target, summary
assert summary["late_from"] == "shown", summary
result = json.load(open(sys.argv[2]))
assert result["stop_to_menu_ms"] < 1000, result["stop_to_menu_ms"]
PY
# The log as a picture, where Debian's matplotlib is there.
if /usr/bin/python3 -c 'import matplotlib' 2> /dev/null; then
  /usr/bin/python3 "$repo/tools/plot_timing.py" "$work/present.log" "$work/present.png" &&
    [ -s "$work/present.png" ] || { echo "FAIL: tools/plot_timing.py drew no picture"; exit 1; }
fi

python3 "$here/present_absent_relay.py" "$display" "$work/relay" 100 &
x_pids+=($!)
deadline=$((SECONDS + 10))
while [ ! -s "$work/relay" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
[ -s "$work/relay" ] || { echo "FAIL: the relay did not start"; exit 1; }
run_preset absent --app-display="$(cat "$work/relay")"
python3 - "$work/absent.log" "$work/absent.json" << 'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
header = dict(field.split("=", 1) for field in lines[0][2:].split("\t"))
assert header["present"] == "none (the X server has no Present extension)", lines[0]
rows = [line.split("\t") for line in lines[2:-1]]
assert len(rows) >= 20, f"{len(rows)} lines in 2 s of preset 4"
kinds = [row[0] for row in rows]
assert kinds == ["flash", "rest"] * (len(rows) // 2) + ["flash"] * (len(rows) % 2), kinds
assert all(row[2] and not row[3] and not row[4] and not row[6] for row in rows), rows[:3]
result = json.load(open(sys.argv[2]))
assert result["stop_to_menu_ms"] < 1000, result["stop_to_menu_ms"]
PY
echo "the window's timing log: all passed"
