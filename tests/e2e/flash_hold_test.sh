#!/usr/bin/env bash
# End to end: preset 4 (a 10 ms flash every 110 ms) as the screen shows it,
# in the terminal (each background change timestamped as it arrives on a
# pseudo-terminal) and in the window (one pixel of a virtual X server read
# continuously). With the flash hold each flash stays one refresh, 16.7 ms;
# with --flash-hold 0 it is the scheduled 10 ms. The limits are generous: the
# machine may be loaded; bench/soak.sh has the precise figures.
#   flash_hold_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

binary=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
command -v python3 > /dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
# shellcheck source=../../tools/virtual_display.sh
. "$repo/tools/virtual_display.sh"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
servers=()
cleanup() {
  local pid file
  for file in "$work"/*/app.pid; do
    [ -e "$file" ] || continue
    pid=$(cat "$file")
    kill "$pid" 2> /dev/null || true
  done
  stop_started servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The median flash length of a result, in whole tenths of a millisecond,
# and the number of flashes seen.
figures() {
  python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))
s = r.get("schedule", {})
print(round(s.get("flash_length_p50_ms", 0) * 10), s.get("flashes", 0), r.get("failure", "-"))' "$1"
}

# run HOST NAME [PROGRAM ARGUMENT]: three seconds of preset 4.
run() {
  local host=$1 name=$2
  shift 2
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  local helper=(python3 "$repo/bench/soak_pty.py")
  [ "$host" = terminal ] || helper=(env "DISPLAY=$display" python3 "$repo/bench/soak_window.py")
  local extra=()
  [ $# -eq 0 ] || extra=("--program-arg=$1")
  "${helper[@]}" --binary "$binary" --preset 4 --seconds 3 --workdir "$work/$name" \
    --result "$work/$name.json" "${extra[@]+"${extra[@]}"}" > "$work/$name.log" 2>&1 \
    || { fail "$name: the run failed: $(cat "$work/$name.log")"; return 0; }
  read -r tenths flashes failure <<< "$(figures "$work/$name.json")"
  [ "$failure" = "-" ] || fail "$name: $failure"
  [ "$flashes" -ge 15 ] || fail "$name: $flashes flashes seen in 3 s, expected about 27"
  echo "$name: median flash $((tenths / 10)).$((tenths % 10)) ms, $flashes flashes"
  last_tenths=$tenths
}

held_ok() { [ "$last_tenths" -ge 140 ] && [ "$last_tenths" -le 260 ]; }
unheld_ok() { [ "$last_tenths" -ge 60 ] && [ "$last_tenths" -lt 140 ]; }

last_tenths=0
run terminal terminal-held
held_ok || fail "terminal: a held 10 ms flash lasts one refresh (16.7 ms), not $last_tenths/10 ms"
run terminal terminal-unheld --flash-hold=0
unheld_ok || fail "terminal, --flash-hold 0: the flash lasts 10 ms, not $last_tenths/10 ms"

if ! "$binary" --version | grep -q 'X11 through SDL2'; then
  echo "no window host in this build: the window runs are skipped"
else
  skip_without Xvfb openbox xdotool
  start_virtual_display "$work" flash 1024 768 servers || { fail "no X display"; exit 1; }
  run window window-held
  held_ok || fail "window: a held 10 ms flash lasts one refresh (16.7 ms), not $last_tenths/10 ms"
  run window window-unheld --flash-hold=0
  unheld_ok || fail "window, --flash-hold 0: the flash lasts 10 ms, not $last_tenths/10 ms"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "flash hold end to end: all passed"
