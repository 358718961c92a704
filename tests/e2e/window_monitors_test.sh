#!/usr/bin/env bash
# End to end: the window host on two monitors, as a laptop with a projector:
# Xorg with the dummy video driver, DUMMY0 1024x768 at 60 Hz and DUMMY1
# 800x600 at 75 Hz right of it, and a window manager. Pixels are read from
# the root window at points inside each monitor; keys are XTEST events to
# the focused window.
#   window_monitors_test.sh path/to/vantorel
# Exit status 77 (skipped) when Xorg's dummy driver, the X tools or the
# window host are missing, or Xorg cannot be started here (it reads a config
# of its own only when run by root).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

binary=$(realpath "$1")
. "$(dirname "$0")/../../tools/virtual_display.sh"

skip_without Xorg xrandr openbox xdotool xwd convert timeout
if [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
  echo "SKIP: Xorg's dummy video driver is not installed (xserver-xorg-video-dummy)"
  exit 77
fi
skip_unless_built "$binary" 'X11 through SDL2' "window host"
# The system libraries behind the window keep memory to the end; see
# window_xvfb_test.sh.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
servers=()
app_pid=""

cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2> /dev/null || true
    wait "$app_pid" 2> /dev/null || true
  fi
  stop_started servers
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! start_dummy_monitors "$work" two servers; then
  echo "SKIP: Xorg with the dummy driver and two monitors could not be started here"
  tail -5 "$work/two-xorg.log" 2> /dev/null || true
  exit 77
fi
export DISPLAY=$display

# start_app NAME WINDOWS ARGS...: starts the program and waits until it shows
# WINDOWS windows (or stops showing more), which it opens one after another.
start_app() {
  local name=$1 expected=$2
  shift 2
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  (cd "$work/$name" && exec "$binary" "$@" > transcript.txt 2> errors.txt) &
  app_pid=$!
  windows=""
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    ps -o stat= -p "$app_pid" | grep -qv '^Z' || break
    windows=$(timeout 10 xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null) || true
    [ -z "$windows" ] || [ "$(wc -l <<< "$windows")" -lt "$expected" ] || break
    sleep 0.1
  done
  [ -n "$windows" ] || { fail "$name: no window appeared: $(cat "$work/$name/errors.txt")"; exit 1; }
}

shoot() {
  local format="" point
  for point in "$@"; do
    format+="%[hex:p{$point}] "
  done
  timeout 20 xwd -root -silent | timeout 20 convert xwd:- -format "${format}\n" info:-
}

# The screen point at the centre of picture pixel (x, y) of the 320x200
# picture full screen on a monitor at LEFT of WIDTH x HEIGHT (4:3, so the
# picture fills it).
point() {
  local x=$1 y=$2 left=$3 width=$4 height=$5
  echo "$((left + (2 * x + 1) * width / 640)),$(((2 * y + 1) * height / 400))"
}
first_point() { point "$1" "$2" 0 1024 768; }
second_point() { point "$1" "$2" 1024 800 600; }

readonly MAGENTA=AA00AA WHITE=FFFFFF BLACK=000000 LIGHT_GREY=AAAAAA
# A corner of each monitor, and the left of the "Q" of "Q: Quit" (row 18).
first_corner=5,5 second_corner=1819,595
first_q=$(first_point 0 $((17 * 8 + 3))) second_q=$(second_point 0 $((17 * 8 + 3)))

# The menu on the light colour (magenta) on the monitors named.
menu_on_both() {
  read -r a b c d <<< "$1"
  [ "$a" = "$MAGENTA" ] && [ "$b" = "$LIGHT_GREY" ] && [ "$c" = "$MAGENTA" ] && [ "$d" = "$LIGHT_GREY" ]
}
menu_on_second_only() {
  read -r a b c d <<< "$1"
  [ "$a" = "$BLACK" ] && [ "$b" = "$BLACK" ] && [ "$c" = "$MAGENTA" ] && [ "$d" = "$LIGHT_GREY" ]
}
points=("$first_corner" "$first_q" "$second_corner" "$second_q")

# --- --list-displays ---------------------------------------------------------------

set +e
"$binary" --list-displays > "$work/list.txt" 2> "$work/list-errors.txt"
status=$?
set -e
[ "$status" -eq 0 ] || fail "--list-displays: exit status $status, expected 0"
grep -qx '1: DUMMY0 at 0,0 1024x768 60 Hz' "$work/list.txt" &&
  grep -qx '2: DUMMY1 at 1024,0 800x600 75 Hz' "$work/list.txt" &&
  [ "$(wc -l < "$work/list.txt")" -eq 2 ] ||
  fail "--list-displays does not list both monitors: $(cat "$work/list.txt" "$work/list-errors.txt")"
set +e
"$binary" --window --display 3 > /dev/null 2> "$work/three.txt"
status=$?
set -e
[ "$status" -eq 2 ] || fail "--display 3: exit status $status, expected 2"
[ "$(wc -l < "$work/three.txt")" -eq 1 ] && grep -q 'no display 3' "$work/three.txt" ||
  fail "--display 3: not one line: $(cat "$work/three.txt")"

# --- both monitors: the menu, preset 9 flashing on each, the hold, a key, Q ---------

start_app both 2 --window --timing-log "$work/both.log"
[ "$(wc -l <<< "$windows")" -eq 2 ] || fail "not one window per monitor: $windows"
timeout 10 xdotool windowactivate --sync "$(head -1 <<< "$windows")" || true
timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return
shoot_until 20 menu_on_both "${points[@]}" ||
  fail "the menu is not on both monitors: $(shoot "${points[@]}")"
timeout 10 xdotool key 9
seen=""
flashing_on_both() {
  read -r a _ c _ <<< "$1"
  [ "$a" = "$WHITE" ] && [[ $seen != *first-white* ]] && seen+=" first-white"
  [ "$a" = "$BLACK" ] && [[ $seen != *first-black* ]] && seen+=" first-black"
  [ "$c" = "$WHITE" ] && [[ $seen != *second-white* ]] && seen+=" second-white"
  [ "$c" = "$BLACK" ] && [[ $seen != *second-black* ]] && seen+=" second-black"
  [ "$(wc -w <<< "$seen")" -eq 4 ]
}
shoot_until 60 flashing_on_both "${points[@]}" ||
  fail "preset 9 did not flash both monitors white and black (seen:${seen:- nothing})"
# A key ends the run, typed into the window on the second monitor.
timeout 10 xdotool windowactivate --sync "$(tail -1 <<< "$windows")" || true
timeout 10 xdotool key space
shoot_until 20 menu_on_both "${points[@]}" || fail "the menu did not come back on both monitors"
timeout 10 xdotool key q
wait_app 10
[ "$status" -eq 0 ] || fail "Q: exit status $status, expected 0"
if [ -s "$work/both/errors.txt" ]; then
  fail "two monitors: standard error is not empty: $(cat "$work/both/errors.txt")"
fi
# Each colour of the run was given a frame of each monitor's own clock and
# its completion says it was shown there: one line per monitor.
python3 - "$work/both.log" << 'PY' || fail "two monitors: the timing log: $(head -4 "$work/both.log")"
import sys
lines = open(sys.argv[1]).read().splitlines()
header = dict(field.split("=", 1) for field in lines[0][2:].split("\t"))
assert header["present"] == "pixmap" and header["displays"] == "2", lines[0]
assert lines[1].endswith("\ttarget_msc\tdisplay"), lines[1]
rows = [line.split("\t") for line in lines[2:-1]]
assert rows and len(rows) % 2 == 0, len(rows)
assert [row[7] for row in rows] == ["1", "2"] * (len(rows) // 2), [row[7] for row in rows]
assert all(row[5] in ("copy", "flip") for row in rows), {row[5] for row in rows}
late = [int(row[4]) - int(row[6]) for row in rows]
# None may come before its frame. This run is two colours a monitor, and a
# loaded machine can starve the X server past a frame for either: each
# monitor has at least one at its frame (bench/window_monitors.sh has the
# figures).
assert all(frames >= 0 for frames in late), late
for display in ("1", "2"):
    assert any(f == 0 for f, row in zip(late, rows) if row[7] == display), (display, late)
PY

# --- the hold on a 60 Hz beside a 75 Hz monitor: one refresh of the slower ---------

# The hold is the refresh the window host reports to the display, which
# VANTOREL_WINDOW_INFO prints with each window's display and renderer; the
# phases as measured on the screen are in bench/window_monitors.sh.
set +e
mkdir -p "$work/info"
printf '1,15,5\r\n' > "$work/info/DIREVO.DAT"
(cd "$work/info" && VANTOREL_WINDOW_INFO=1 timeout 10 "$binary" --window < /dev/null \
  > /dev/null 2> info.txt) &
info_pid=$!
# The hold's line comes once every window is open.
wait_for_text "$work/info/info.txt" 'one refresh of the slowest display' || true
kill "$info_pid" 2> /dev/null
wait "$info_pid" 2> /dev/null
set -e
grep -q 'window on 1: DUMMY0 at 0,0 1024x768 60 Hz: video driver x11, renderer software' \
  "$work/info/info.txt" &&
  grep -q 'window on 2: DUMMY1 at 1024,0 800x600 75 Hz: video driver x11, renderer software' \
    "$work/info/info.txt" ||
  fail "VANTOREL_WINDOW_INFO does not name both windows: $(cat "$work/info/info.txt")"
grep -qx 'vantorel: 2 window(s); one refresh of the slowest display: 16.7 ms' "$work/info/info.txt" ||
  fail "the hold is not one refresh of the 60 Hz monitor: $(cat "$work/info/info.txt")"

# --- --display 2: only the second monitor; closing its window ends the program ---------

start_app second 1 --window --display 2
[ "$(wc -l <<< "$windows")" -eq 1 ] || fail "--display 2: not one window: $windows"
timeout 10 xdotool windowactivate --sync "$windows" || true
timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return
shoot_until 20 menu_on_second_only "${points[@]}" ||
  fail "--display 2: the menu is not on the second monitor alone: $(shoot "${points[@]}")"
timeout 10 xdotool key 9
seen=""
flashing_second_only() {
  read -r a _ c _ <<< "$1"
  [ "$a" = "$BLACK" ] || { seen+=" first-$a"; return 1; }
  [ "$c" = "$WHITE" ] && [[ $seen != *second-white* ]] && seen+=" second-white"
  [ "$c" = "$BLACK" ] && [[ $seen != *second-black* ]] && seen+=" second-black"
  [[ $seen == *second-white* && $seen == *second-black* ]]
}
shoot_until 60 flashing_second_only "${points[@]}" ||
  fail "--display 2: preset 9 did not flash the second monitor alone (seen:${seen:- nothing})"
timeout 10 xdotool windowactivate --sync "$windows" || true
timeout 10 xdotool key alt+F4
wait_app 30
[ "$status" -eq 0 ] || fail "--display 2, closing the window: exit status $status, expected 0"

# --- a monitor plugged in while running gets a window of its own -------------------

# The dummy driver can plug an output in but not pull it out again (an
# output it once counted as connected stays so), so this direction alone is
# driven here, on a server of its own that starts with DUMMY0 alone.
two_display=$DISPLAY
if ! start_dummy_monitors "$work" one servers 1; then
  fail "a second dummy Xorg with one monitor could not be started"
else
  export DISPLAY=$display
  start_app follow 1 --window
  [ "$(wc -l <<< "$windows")" -eq 1 ] || fail "follow: not one window on one monitor: $windows"
  timeout 10 xdotool windowactivate --sync "$windows" || true
  timeout 10 xdotool type --delay 80 y
  timeout 10 xdotool key Return
  menu_on_first() {
    read -r a b _ <<< "$1"
    [ "$a" = "$MAGENTA" ] && [ "$b" = "$LIGHT_GREY" ]
  }
  shoot_until 20 menu_on_first "${points[@]}" || fail "follow: no menu on the first monitor"
  connect_second_monitor || fail "follow: DUMMY1 could not be plugged in"
  shoot_until 20 menu_on_both "${points[@]}" ||
    fail "follow: the monitor plugged in shows no menu: $(shoot "${points[@]}")"
  now_windows=$(timeout 10 xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | wc -l) || true
  [ "$now_windows" = 2 ] || fail "follow: $now_windows windows after plugging in, expected 2"
  timeout 10 xdotool windowactivate --sync "$(head -1 <<< "$windows")" || true
  timeout 10 xdotool key q
  wait_app 10
  [ "$status" -eq 0 ] || fail "follow: Q: exit status $status, expected 0"
  export DISPLAY=$two_display
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window host on two monitors end to end: all passed"
