#!/usr/bin/env bash
# Later runs on X11: one program under Xvfb runs preset 4 RUNS times, each
# stopped once it flashed, then 2 s more, with a timing log; for each build,
# the colours the server showed before their time (by more than the tenth
# of a frame the clocks' rounding allows) and how long after its time each
# run's first flash was shown (a refresh or more: a frame late).
#
#   bench/window_later_runs.sh [--runs N] [BINARY...]
#
# BINARY defaults to build/vantorel; give two to compare. Not part of
# `make test`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=../tools/virtual_display.sh
. "$repo/tools/virtual_display.sh"

runs=10
binaries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) binaries+=("$(realpath "$1")") ;;
  esac
  shift
done
[ ${#binaries[@]} -gt 0 ] || binaries=("$repo/build/vantorel")
for tool in Xvfb openbox xdotool python3; do
  command -v "$tool" > /dev/null || { echo "window_later_runs.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
x_pids=()
cleanup() {
  stop_started x_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT
start_virtual_display "$work" later 1024 768 x_pids

for i in "${!binaries[@]}"; do
  mkdir "$work/$i"
  printf '1,15,5\r\n' > "$work/$i/DIREVO.DAT"
  DISPLAY=$display timeout -k 5 $((60 + 10 * runs)) python3 "$here/soak_window.py" \
    --binary "${binaries[$i]}" --preset 4 --seconds 2 --workdir "$work/$i" \
    --result "$work/$i.json" --runs-before "$runs" --program-arg="--timing-log=$work/$i.log" \
    > /dev/null
  python3 - "${binaries[$i]}" "$work/$i.log" << 'PY'
import sys
binary, path = sys.argv[1:]
lines = open(path).read().splitlines()
header = dict(field.split("=", 1) for field in lines[0][2:].split("\t"))
refresh_ms = int(header["refresh_us"]) / 1000
rows = [l.split("\t") for l in lines[2:-1]]
# A run's colours follow each other by the flash (10 ms) and the rest
# (100 ms); a new run begins at any other gap.
runs = [[rows[0]]]
for before, row in zip(rows, rows[1:]):
    (runs[-1].append(row) if int(row[1]) - int(before[1]) in (10_000, 100_000)
     else runs.append([row]))
after = [(int(r[3]) - int(r[1])) / 1000 for r in rows if r[3]]
early = [a for a in after if a < -refresh_ms / 10]
firsts = [(int(run[0][3]) - int(run[0][1])) / 1000 for run in runs if run[0][3]]
shown = ", ".join(f"{a:.2f} ms" for a in early) or "none"
print(f"{binary}: {len(runs)} runs, {len(rows)} colours; shown before their time: {shown};"
      f" each run's first flash after its"
      f" time {min(firsts):.1f}-{max(firsts):.1f} ms, a frame late in"
      f" {sum(f >= refresh_ms for f in firsts)} of {len(firsts)}")
PY
done
