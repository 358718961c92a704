#!/usr/bin/env bash
# End to end: the program's own window on Wayland: weston with two outputs
# draws into two X windows of an Xvfb of its own, side by side, and only
# WAYLAND_DISPLAY names a display. Keys are typed into weston's X window,
# which hands them to the focused Wayland surface; screenshots of that X
# display show weston's outputs. Both outputs show the menu and flash
# together; --display 2 shows only the second; a key, Q, SIGTERM, Ctrl-C in
# a line; outputs unplugged while the program runs, and a compositor that
# goes away.
#   window_wayland_test.sh path/to/vantorel
# Exit status 77 (skipped) when weston, Xvfb, the X tools or the Wayland
# window are missing.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

binary=$(realpath "$1")
. "$(dirname "$0")/../../tools/virtual_display.sh"

skip_without weston Xvfb xdotool xwd convert timeout
skip_unless_built "$binary" 'window (Wayland' "window on Wayland"
# The system libraries behind the window keep memory to the end; see
# window_xvfb_test.sh.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

readonly SCREEN_WIDTH=1024
readonly SCREEN_HEIGHT=768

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

if ! start_weston "$work" desk x11 servers 2; then
  echo "SKIP: weston could not be started in a virtual X server"
  cat "$work/desk-weston.log" 2> /dev/null || true
  exit 77
fi
if ! wait_for_weston_desktop 30; then
  fail "weston's desktop never came up: $(cat "$work/desk-weston.log")"
  exit 1
fi
desk_display=$display desk_runtime=$wayland_runtime desk_socket=$wayland_socket
desk_window=$weston_window

# start_app NAME [OPTION...]
start_app() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  (cd "$work/$name" &&
    exec env XDG_RUNTIME_DIR="$desk_runtime" WAYLAND_DISPLAY="$desk_socket" \
      "$binary" --window "$@" > transcript.txt 2> errors.txt) &
  app_pid=$!
}

# Keys go to weston's X window, which gives them to the focused surface.
keys() {
  DISPLAY=$desk_display timeout 10 xdotool windowfocus "$desk_window" 2> /dev/null || true
  DISPLAY=$desk_display timeout 10 xdotool key --delay 80 "$@"
}

shoot() {
  local format="" point
  for point in "$@"; do
    format+="%[hex:p{$point}] "
  done
  DISPLAY=$desk_display timeout 20 xwd -root -silent |
    timeout 20 convert xwd:- -format "${format}%k\n" info:-
}

# point X Y WIDTH [OUTPUT]: the middle of picture pixel X, Y (of a picture
# WIDTH wide) on weston's output OUTPUT (default 1).
point() {
  local x=$1 y=$2 width=$3 offset=$((SCREEN_WIDTH * (${4:-1} - 1)))
  echo "$((offset + (2 * x + 1) * SCREEN_WIDTH / (2 * width))),$(((2 * y + 1) * SCREEN_HEIGHT / 400))"
}

readonly MAGENTA=AA00AA WHITE=FFFFFF BLACK=000000 LIGHT_GREY=AAAAAA
corners=("0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))")
second_corners=("$SCREEN_WIDTH,0" "$((2 * SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))")
q_pixel=$(point 0 $((17 * 8 + 3)) 320)
second_q_pixel=$(point 0 $((17 * 8 + 3)) 320 2)

# The colours of one output of the shot, and how many there are.
output_colours() {
  DISPLAY=$desk_display timeout 20 xwd -root -silent |
    timeout 20 convert xwd:- -crop "${SCREEN_WIDTH}x${SCREEN_HEIGHT}+$((SCREEN_WIDTH * ($1 - 1)))+0" \
      -format '%[hex:p{0,0}] %k\n' info:-
}

startup_on_screen() {
  read -r question bar _ <<< "$1"
  [ "$question" = "$WHITE" ] && [ "$bar" = "$WHITE" ]
}
menu_on_screen() {
  read -r corner other_corner text_pixel _ <<< "$1"
  [ "$corner" = "$MAGENTA" ] && [ "$other_corner" = "$MAGENTA" ] &&
    [ "$text_pixel" = "$LIGHT_GREY" ]
}
# Whether a character is drawn in the cell at ROW, COLUMN (from 1) of the
# 40-column screen on output OUTPUT (default 1): some of its pixels lit and some not, which neither the
# block cursor nor an empty cell is.
character_in_cell() {
  local row=$1 column=$2 output=${3:-1} x y
  x=$((SCREEN_WIDTH * (output - 1) + (column - 1) * 8 * SCREEN_WIDTH / 320))
  y=$(((row - 1) * 8 * SCREEN_HEIGHT / 200))
  [ "$(DISPLAY=$desk_display timeout 20 xwd -root -silent |
    timeout 20 convert xwd:- -crop "$((8 * SCREEN_WIDTH / 320))x$((8 * SCREEN_HEIGHT / 200))+$x+$y" \
      -format '%[fx:minima] %[fx:maxima]' info:-)" = "0 1" ]
}
# Types KEY until CHECK holds: weston hands keys to a surface only once it
# has activated it, which on a loaded machine can come after its first
# frame is on the output, or not at all when its shell was not ready for the
# surface; a key typed before that is lost, not late. A click on the output
# activates the surface under it, so a key lost is typed again after one.
key_until() {
  local key=$1 attempt deadline
  shift
  for attempt in 1 2 3; do
    if [ "$attempt" -gt 1 ]; then
      DISPLAY=$desk_display timeout 10 xdotool mousemove --window "$desk_window" \
        $((SCREEN_WIDTH / 2)) $((SCREEN_HEIGHT / 2)) click 1 2> /dev/null || true
    fi
    keys "$key"
    deadline=$((SECONDS + 5))
    while [ $SECONDS -lt $deadline ]; do
      "$@" && return 0
      sleep 0.1
    done
  done
  return 1
}
# The question, then the menu on the light colour over the whole output.
to_menu() {
  local name=$1
  shoot_until 30 startup_on_screen "$(point 1 3 320)" "$(point 100 160 320)" ||
    { fail "$name: the question never appeared: $(cat "$work/$name/errors.txt")"; return 1; }
  # The answer's echo after "Do you have a color monitor? (Y/N) ".
  character_in_cell 1 36 && { fail "$name: a character where the answer goes"; return 1; }
  key_until y character_in_cell 1 36 ||
    { fail "$name: the answer was not echoed"; return 1; }
  keys Return
  shoot_until 20 menu_on_screen "${corners[@]}" "$q_pixel" ||
    { fail "$name: the menu was not shown on magenta: $(shoot "${corners[@]}" "$q_pixel")"; return 1; }
}
no_errors() {
  local name=$1
  if [ -s "$work/$name/errors.txt" ]; then
    fail "$name: standard error is not empty: $(cat "$work/$name/errors.txt")"
  fi
}

# --- both outputs: the question, the menu, preset 9 flashing on both, Q ----------------

start_app both
if to_menu both; then
  shoot_until 20 menu_on_screen "${second_corners[@]}" "$second_q_pixel" ||
    fail "both: the second output does not show the menu: $(shoot "${second_corners[@]}")"
  keys 9
  seen_white="" seen_black=""
  # One colour over both outputs at once: the whole of each flashes, together.
  both_flash() {
    read -r corner other colours <<< "$1"
    [ "$colours" -eq 1 ] || return 1
    [ "$corner" = "$WHITE" ] && seen_white=yes
    [ "$corner" = "$BLACK" ] && seen_black=yes
    [ -n "$seen_white" ] && [ -n "$seen_black" ]
  }
  shoot_until 60 both_flash "0,0" "$SCREEN_WIDTH,0" ||
    fail "preset 9 did not flash both outputs whole (white: ${seen_white:-no}, black: ${seen_black:-no})"
  keys space
  shoot_until 20 menu_on_screen "${corners[@]}" "$q_pixel" || fail "the menu did not come back after the run"
  keys q
fi
wait_app 10
[ "$status" -eq 0 ] || fail "Q: exit status $status, expected 0"
grep -qxF '   Vantorel Version 2.30' "$work/both/transcript.txt" || fail "the transcript has no menu"
no_errors both

# --- --display 2: only the second output flashes; SIGTERM in the run --------------------

start_app second --display 2
shoot_until 30 startup_on_screen "$(point 1 3 320 2)" "$(point 100 160 320 2)" ||
  fail "--display 2: the question is not on the second output: $(cat "$work/second/errors.txt")"
key_until y character_in_cell 1 36 2 || fail "--display 2: the answer was not echoed"
keys Return
shoot_until 20 menu_on_screen "${second_corners[@]}" "$second_q_pixel" ||
  fail "--display 2: the menu is not on the second output"
keys 9
seen_white="" seen_black="" first_lit=""
second_flashes() {
  local first second
  first=$(output_colours 1) second=$(output_colours 2)
  case $first in "$WHITE "* | *" 1") first_lit=yes ;; esac
  [ "${second#* }" = 1 ] || return 1
  [ "${second% *}" = "$WHITE" ] && seen_white=yes
  [ "${second% *}" = "$BLACK" ] && seen_black=yes
  [ -n "$seen_white" ] && [ -n "$seen_black" ]
}
deadline=$((SECONDS + 60))
until second_flashes || [ $SECONDS -ge $deadline ]; do sleep 0.05; done
[ -n "$seen_white" ] && [ -n "$seen_black" ] ||
  fail "--display 2: preset 9 did not flash the second output (white: ${seen_white:-no}, black: ${seen_black:-no})"
[ -z "$first_lit" ] || fail "--display 2: the first output flashed too"
kill -TERM "$app_pid"
wait_app 10
[ "$status" -eq 143 ] || fail "SIGTERM in a run: exit status $status, expected 143"
no_errors second

# --- Ctrl-C in a line -------------------------------------------------------------------

start_app third
shoot_until 30 startup_on_screen "$(point 1 3 320)" "$(point 100 160 320)" ||
  fail "third: the question never appeared"
break_on_screen() {
  read -r star _ <<< "$(shoot "$(point 3 $((2 * 8 + 3)) 320)")"
  [ "$star" = "$WHITE" ]
}
key_until ctrl+c break_on_screen || fail "Ctrl-C: *Break* is not in the window"
# Under the report the program pauses, then drops the keys typed so far and
# waits for one: a key typed while it pauses is dropped, so the key goes
# again until the program has ended.
app_ended() { ! ps -o stat= -p "$app_pid" | grep -qv '^Z'; }
key_until x app_ended || fail "Ctrl-C: a key after the report did not end the program"
wait_app 10
[ "$status" -eq 130 ] || fail "Ctrl-C in a line: exit status $status, expected 130"
no_errors third

# --- an output unplugged while running: its window goes, the program goes on; then ------
# --- the compositor goes away: status 1 and one line -------------------------------------

# weston's outputs are X windows here; closing one unplugs that output.
# VANTOREL_WINDOW_INFO says how many windows there are, again after each
# change of the outputs.
reports_windows() {
  local name=$1 count=$2 deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(grep -o '^vantorel: [0-9]* window(s)' "$work/$name/errors.txt" | tail -1)" = \
      "vantorel: $count window(s)" ] && return 0
    sleep 0.1
  done
  return 1
}
# start_on NAME OPTION...: the program on the weston started last.
start_on() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  (cd "$work/$name" &&
    exec env XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" \
      VANTOREL_WINDOW_INFO=1 "$binary" --window "$@" > transcript.txt 2> errors.txt) &
  app_pid=$!
}

if ! start_weston "$work" pair x11 servers 2; then
  fail "weston with two outputs could not be started: $(cat "$work/pair-weston.log")"
else
  weston_pid=${servers[-1]}
  start_on pair
  if ! reports_windows pair 2; then
    fail "two outputs: not a window on each: $(cat "$work/pair/errors.txt")"
  else
    DISPLAY=$display timeout 10 python3 "$(dirname "$0")/close_window.py" \
      "$(tail -1 <<< "$weston_windows")"
    reports_windows pair 1 ||
      fail "an output unplugged: its window was not closed: $(cat "$work/pair/errors.txt")"
    ps -o stat= -p "$app_pid" | grep -qv '^Z' ||
      fail "an output unplugged: the program did not go on: $(cat "$work/pair/errors.txt")"
  fi
  kill -TERM "$weston_pid"
  wait_app 20
  [ "$status" -eq 1 ] || fail "the compositor gone: exit status $status, expected 1"
  lost=$(grep -v 'window(s)' "$work/pair/errors.txt" || true)
  [ "$(wc -l <<< "$lost")" -eq 1 ] && grep -q 'Wayland display .* was lost' <<< "$lost" ||
    fail "the compositor gone: not one line saying so: $lost"
fi

# --- the one output shown unplugged: the program ends as when its window is closed ------

if ! start_weston "$work" single x11 servers 2; then
  fail "weston with two outputs could not be started: $(cat "$work/single-weston.log")"
else
  weston_pid=${servers[-1]}
  start_on single --display 2
  reports_windows single 1 || fail "--display 2: not one window: $(cat "$work/single/errors.txt")"
  DISPLAY=$display timeout 10 python3 "$(dirname "$0")/close_window.py" \
    "$(tail -1 <<< "$weston_windows")"
  wait_app 20
  [ "$status" -eq 0 ] || fail "the output shown unplugged: exit status $status, expected 0"
  kill -0 "$weston_pid" 2> /dev/null ||
    fail "the output shown unplugged: weston ended, so the program's own ending went untried"
  grep -q '2 window(s)' "$work/single/errors.txt" &&
    fail "the output shown unplugged: a window opened on the other output"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window on Wayland end to end: all passed"
