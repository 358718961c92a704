#!/usr/bin/env bash
# End to end: the window host on a virtual X server of its own with a window
# manager. Real key events (XTEST) answer the question and drive the menu;
# screenshots of the root window show what the user would see.
#   window_xvfb_test.sh path/to/vantorel
# Exit status 77 (skipped) when Xvfb, the X tools or the window host are missing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

binary=$(realpath "$1")
. "$(dirname "$0")/../../tools/virtual_display.sh"

skip_without Xvfb openbox xdotool xwd convert timeout
skip_unless_built "$binary" 'X11 through SDL2' "window host"

# In a sanitizer build the system libraries behind the window (D-Bus, the GL
# driver, unloaded before the process ends) keep memory to the end, which is
# no leak of the program's; its own code is leak-checked by the in-process
# window tests, which run without them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

readonly SCREEN_WIDTH=1024
readonly SCREEN_HEIGHT=768

work=$(mktemp -d)
x_pids=()  # the virtual display's server and window manager
app_pid=""
shooter_pid=""

stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  stop "$shooter_pid"
  stop "$app_pid"
  stop_started x_pids
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- the X server and the window manager --------------------------------------

# The server picks a display number nobody uses, so tests started at the same
# moment never share a server; its window manager closes the focused window
# on Alt+F4, as its close button does.
if ! start_virtual_display "$work" window "$SCREEN_WIDTH" "$SCREEN_HEIGHT" x_pids; then
  echo "SKIP: no virtual X server could be started"
  cat "$work/window-xvfb.log" 2>/dev/null || true
  exit 77
fi
export DISPLAY=$display

# --- helpers ----------------------------------------------------------------------

# Prints the colours (RRGGBB) of the given screen points of one screenshot,
# then the number of colours on the whole screen.
shoot() {
  local format="" point
  for point in "$@"; do
    format+="%[hex:p{$point}] "
  done
  timeout 20 xwd -root -silent | timeout 20 convert xwd:- -format "${format}%k\n" info:-
}

# The screen point at the centre of picture pixel (x, y) of a picture
# `width` pixels wide, full screen.
point() {
  local x=$1 y=$2 width=$3
  echo "$(((2 * x + 1) * SCREEN_WIDTH / (2 * width))),$(((2 * y + 1) * SCREEN_HEIGHT / 400))"
}

# Starts the program in a fresh directory holding the setup file.
start_app() {
  local name=$1
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  (cd "$work/$name" && exec "$binary" --window > transcript.txt 2> errors.txt) &
  app_pid=$!
  window=""
  local deadline=$((SECONDS + 30))
  while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
    ps -o stat= -p "$app_pid" | grep -qv '^Z' || break  # it ended without a window
    # A window that goes while xdotool looks at it is an error of xdotool's.
    window=$(timeout 10 xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | head -1) || true
    [ -n "$window" ] || sleep 0.1
  done
  if [ -z "$window" ]; then
    if grep -q 'no window host' "$work/$name/errors.txt"; then
      echo "SKIP: $(cat "$work/$name/errors.txt")"
      exit 77
    fi
    fail "$name: no window appeared"
    cat "$work/$name/errors.txt"
    exit 1
  fi
  timeout 10 xdotool windowactivate --sync "$window" || timeout 10 xdotool windowfocus "$window"
}

readonly MAGENTA=AA00AA WHITE=FFFFFF BLACK=000000 LIGHT_GREY=AAAAAA

# One colour over the whole screen, as only a strobe run shows (COLOUR, if
# given).
whole_screen_of() {
  read -r corner colours <<< "$1"
  [ "$colours" -eq 1 ] && { [ -z "${2:-}" ] || [ "$corner" = "$2" ]; }
}
in_a_run() { whole_screen_of "$1"; }
in_a_flash() { whole_screen_of "$1" "$WHITE"; }

# --- start 1: the question, the menu, a strobe run, Q ----------------------------

start_app first
timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return

# The menu on the light colour (5, magenta), the border included; its text in
# light grey, the dim set on a dark background.
menu_on_screen() {
  read -r corner other_corner text_pixel colours <<< "$1"
  [ "$corner" = "$MAGENTA" ] && [ "$other_corner" = "$MAGENTA" ] &&
    [ "$text_pixel" = "$LIGHT_GREY" ]
}
# "Q: Quit" is on row 18: the left side of the Q, column 1.
q_pixel=$(point 0 $((17 * 8 + 3)) 320)
shoot_until 20 menu_on_screen "0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))" "$q_pixel" \
  || fail "the menu was not shown on magenta: $(shoot 0,0 "$q_pixel")"

# Speed 9: the whole screen flashes white, then stays black.
timeout 10 xdotool key 9
seen_white=""
seen_black=""
whole_screen() {
  read -r corner colours <<< "$1"
  [ "$colours" -eq 1 ] || return 1
  [ "$corner" = "$WHITE" ] && seen_white=yes
  [ "$corner" = "$BLACK" ] && seen_black=yes
  [ -n "$seen_white" ] && [ -n "$seen_black" ]
}
shoot_until 60 whole_screen "0,0" \
  || fail "a strobe run did not show the whole screen white and black (white: ${seen_white:-no}, black: ${seen_black:-no})"

# A key ends the run: back to the menu.
timeout 10 xdotool key space
shoot_until 20 menu_on_screen "0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))" "$q_pixel" \
  || fail "the menu did not come back after the run"

# Q: the window goes at once. The closing screen is the terminal's; a window
# that closes the moment it is drawn shows it to no one.
timeout 10 xdotool key q
wait_app 10
[ "$status" -eq 0 ] || fail "Q: exit status $status, expected 0"
grep -qxF '   Vantorel Version 2.30' "$work/first/transcript.txt" \
  || fail "the first start's transcript has no menu"

# --- start 2: the window's close button ends the program normally -----------------

start_app second
timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return
shoot_until 20 menu_on_screen "0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))" "$q_pixel" \
  || fail "the second start shows no menu"
timeout 10 xdotool windowactivate --sync "$window" || true
timeout 10 xdotool key alt+F4
wait_app 30
[ "$status" -eq 0 ] || fail "closing the window: exit status $status, expected 0"
if [ -s "$work/second/errors.txt" ]; then
  fail "closing the window wrote to standard error: $(cat "$work/second/errors.txt")"
fi

# --- start 3: the start-up screen at once, then the close button in a long run --

now_ms() { date +%s%3N; }
launched=$(now_ms)
start_app third
# The question and the light bar with LIGHT ON under it, complete.
startup_on_screen() {
  read -r question bar stroke gap _ <<< "$1"
  [ "$question" = "$WHITE" ] && [ "$bar" = "$WHITE" ] &&
    [ "$stroke" = "$WHITE" ] && [ "$gap" = "$BLACK" ]
}
# "D" of the question at row 1; the bar at row 20; "LIGHT ON" on row 18
# from column 16, white on black: the stroke of the L and the gap beside it.
shoot_until 10 startup_on_screen "$(point 1 3 320)" "$(point 100 160 320)" \
  "$(point $((15 * 8 + 1)) $((17 * 8 + 3)) 320)" "$(point $((15 * 8 + 4)) $((17 * 8 + 3)) 320)" \
  || fail "the start-up screen was never complete: $(shoot "$(point 1 3 320)" "$(point 100 160 320)")"
startup_ms=$(($(now_ms) - launched))
# Generous: the machine may be loaded; the benchmark has the real figure.
[ "$startup_ms" -lt 3000 ] || fail "the start-up screen took $startup_ms ms"

timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return
shoot_until 20 menu_on_screen "0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))" "$q_pixel" \
  || fail "the third start shows no menu"
# M 1500 1500: a flash of 1.5 s and a rest of 15 s; the close button acts
# in the middle of it.
timeout 10 xdotool key m
wait_for_text "$work/third/transcript.txt" 'HOW LONG OF FLASH?' || fail "the third start asks for no flash length"
timeout 10 xdotool type --delay 50 1500
timeout 10 xdotool key Return
wait_for_text "$work/third/transcript.txt" 'HOW LONG OF REST?' || fail "the third start asks for no rest length"
timeout 10 xdotool type --delay 50 1500
timeout 10 xdotool key Return
shoot_until 20 in_a_flash "0,0" || fail "the long run's flash never came: $(shoot 0,0)"
timeout 10 xdotool windowactivate --sync "$window" || true
closed_at=$(now_ms)
timeout 10 xdotool key alt+F4
wait_app 10
close_ms=$(($(now_ms) - closed_at))
[ "$status" -eq 0 ] || fail "closing the window in a long run: exit status $status, expected 0"
[ "$close_ms" -lt 3000 ] || fail "closing the window in a long run took $close_ms ms"

# --- start 4: SIGTERM in a run ------------------------------------------------------

start_app fourth
timeout 10 xdotool type --delay 80 y
timeout 10 xdotool key Return
shoot_until 20 menu_on_screen "0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))" "$q_pixel" \
  || fail "the fourth start shows no menu"
timeout 10 xdotool key 9
shoot_until 20 in_a_run "0,0" || fail "SIGTERM: the run never started: $(shoot 0,0)"
term_pid=$app_pid
kill -TERM "$app_pid"
wait_app 10
[ "$status" -eq 143 ] || fail "SIGTERM in a run: exit status $status, expected 143"
if timeout 10 xdotool search --onlyvisible --pid "$term_pid" > /dev/null 2>&1; then
  fail "SIGTERM left the window on the screen"
fi

# --- start 5: Ctrl-C in a line ------------------------------------------------------

start_app fifth
timeout 10 xdotool key ctrl+c
break_on_screen() {
  read -r star _ <<< "$1"
  [ "$star" = "$WHITE" ]
}
# "*Break*" is on row 3: the middle of its star.
shoot_until 10 break_on_screen "$(point 3 $((2 * 8 + 3)) 320)" \
  || fail "Ctrl-C: *Break* is not in the window"
wait_for_text "$work/fifth/transcript.txt" 'Hit any key to return to system' \
  || fail "Ctrl-C: no 'Hit any key to return to system'"
app_running() { ps -o stat= -p "$app_pid" | grep -qv '^Z'; }
app_running || fail "Ctrl-C: the program ended without waiting for a key"
# Under the report the program pauses, then drops the keys typed so far and
# waits for one: the key goes again until the program has ended.
for ((i = 0; i < 100; i++)); do
  app_running || break
  timeout 10 xdotool key x
  sleep 0.2
done
wait_app 10
[ "$status" -eq 130 ] || fail "Ctrl-C in a line: exit status $status, expected 130"

# --- a display that cannot be opened: never an invisible window --------------------

set +e
DISPLAY=:99 timeout 20 "$binary" --window > /dev/null 2> "$work/no-display.txt"
status=$?
set -e
[ "$status" -eq 1 ] || fail "--window on :99: exit status $status, expected 1"
[ "$(wc -l < "$work/no-display.txt")" -eq 1 ] && grep -q ':99' "$work/no-display.txt" \
  || fail "--window on :99: not one line naming the display: $(cat "$work/no-display.txt")"
mkdir -p "$work/sixth"
printf '1,15,5\r\n' > "$work/sixth/DIREVO.DAT"
set +e
(cd "$work/sixth" && printf 'n\rq' | DISPLAY=:99 timeout 20 "$binary" > transcript.txt 2> errors.txt)
status=$?
set -e
[ "$status" -eq 0 ] || fail "no option on :99: exit status $status, expected 0"
grep -q "cannot open the display ':99'" "$work/sixth/errors.txt" \
  || fail "no option on :99: no line saying why: $(cat "$work/sixth/errors.txt")"
grep -q 'Do you have a color monitor?' "$work/sixth/transcript.txt" \
  || fail "no option on :99: no transcript"
if command -v script > /dev/null 2>&1; then
  # The keys go once the question is on the terminal, the input open until
  # the program has ended.
  mkfifo "$work/sixth/keys"
  (cd "$work/sixth" && DISPLAY=:99 TERM=xterm exec timeout 20 script -qec "$binary" /dev/null \
    < keys > terminal.txt 2>&1) &
  script_pid=$!
  exec {script_keys}> "$work/sixth/keys"
  wait_for_text "$work/sixth/terminal.txt" 'color monitor' || true
  printf 'n\rq' >&"$script_keys"
  wait "$script_pid" || true
  exec {script_keys}>&-
  grep -aq "cannot open the display ':99' .*; showing the strobe in this terminal" \
    "$work/sixth/terminal.txt" || fail "no option on :99 in a terminal: no fallback line"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window host end to end: all passed"
