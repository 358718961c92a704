#!/usr/bin/env bash
# End to end: the window host on Wayland, natively: weston draws into an X
# window of an Xvfb of its own, and only WAYLAND_DISPLAY names a display.
# Keys are typed into weston's X window, which hands them to the focused
# Wayland surface; screenshots of that X display show weston's output; one
# run goes without libdecor's plugin. Then westons with two outputs, which
# are unplugged while the program runs, and a headless weston, which offers
# no seat: the window is refused with one line, never a crash.
#   window_wayland_test.sh path/to/vantorel
# Exit status 77 (skipped) when weston, Xvfb, the X tools or the window host
# are missing.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

binary=$(realpath "$1")
. "$(dirname "$0")/../../tools/virtual_display.sh"

for tool in weston Xvfb xdotool xwd convert timeout; do
  if ! command -v "$tool" > /dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
if ! "$binary" --version | grep -q 'window (SDL2)'; then
  echo "SKIP: this build has no window host"
  exit 77
fi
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

if ! start_weston "$work" desk x11 servers; then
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

# Runs the program with only the Wayland display named, in a fresh directory
# holding the setup file; the rest of the line are its options.
wayland_run() {
  local runtime=$1 socket=$2
  shift 2
  env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" "$binary" "$@"
}

# start_app NAME [VARIABLE=VALUE...]
start_app() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  (cd "$work/$name" &&
    exec env XDG_RUNTIME_DIR="$desk_runtime" WAYLAND_DISPLAY="$desk_socket" "$@" \
      "$binary" --window > transcript.txt 2> errors.txt) &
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

point() {
  local x=$1 y=$2 width=$3
  echo "$(((2 * x + 1) * SCREEN_WIDTH / (2 * width))),$(((2 * y + 1) * SCREEN_HEIGHT / 400))"
}

readonly MAGENTA=AA00AA WHITE=FFFFFF BLACK=000000 LIGHT_GREY=AAAAAA
corners=("0,0" "$((SCREEN_WIDTH - 1)),$((SCREEN_HEIGHT - 1))")
q_pixel=$(point 0 $((17 * 8 + 3)) 320)

startup_shown() {
  read -r question bar _ <<< "$1"
  [ "$question" = "$WHITE" ] && [ "$bar" = "$WHITE" ]
}
menu_shown() {
  read -r corner other_corner text_pixel _ <<< "$1"
  [ "$corner" = "$MAGENTA" ] && [ "$other_corner" = "$MAGENTA" ] &&
    [ "$text_pixel" = "$LIGHT_GREY" ]
}
# Whether a character is drawn in the cell at ROW, COLUMN (from 1) of the
# 40-column screen: some of its pixels lit and some not, which neither the
# block cursor nor an empty cell is.
character_in_cell() {
  local row=$1 column=$2 x y
  x=$(((column - 1) * 8 * SCREEN_WIDTH / 320)) y=$(((row - 1) * 8 * SCREEN_HEIGHT / 200))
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
  shoot_until 30 startup_shown "$(point 1 3 320)" "$(point 100 160 320)" ||
    { fail "$name: the question never appeared: $(cat "$work/$name/errors.txt")"; return 1; }
  # The answer's echo after "Do you have a color monitor? (Y/N) ".
  character_in_cell 1 36 && { fail "$name: a character where the answer goes"; return 1; }
  key_until y character_in_cell 1 36 ||
    { fail "$name: the answer was not echoed"; return 1; }
  keys Return
  shoot_until 20 menu_shown "${corners[@]}" "$q_pixel" ||
    { fail "$name: the menu was not shown on magenta: $(shoot "${corners[@]}" "$q_pixel")"; return 1; }
}
no_errors() {
  local name=$1
  if [ -s "$work/$name/errors.txt" ]; then
    fail "$name: standard error is not empty: $(cat "$work/$name/errors.txt")"
  fi
}

# --- the question, the menu, preset 9 flashing, Q -----------------------------------

start_app first
if to_menu first; then
  keys 9
  seen_white="" seen_black=""
  whole_screen() {
    read -r corner colours <<< "$1"
    [ "$colours" -eq 1 ] || return 1
    [ "$corner" = "$WHITE" ] && seen_white=yes
    [ "$corner" = "$BLACK" ] && seen_black=yes
    [ -n "$seen_white" ] && [ -n "$seen_black" ]
  }
  shoot_until 60 whole_screen "0,0" ||
    fail "preset 9 did not flash the whole output (white: ${seen_white:-no}, black: ${seen_black:-no})"
  keys space
  shoot_until 20 menu_shown "${corners[@]}" "$q_pixel" || fail "the menu did not come back after the run"
  keys q
fi
wait_app 10
[ "$status" -eq 0 ] || fail "Q: exit status $status, expected 0"
grep -qxF '   Vantorel Version 2.30' "$work/first/transcript.txt" || fail "the transcript has no menu"
no_errors first

# --- SIGTERM in a run ------------------------------------------------------------------

# The signal goes once the run is on: one colour over the whole output.
in_a_run() {
  read -r _ colours <<< "$(shoot 0,0)"
  [ "$colours" -eq 1 ]
}
start_app second
if to_menu second; then
  key_until 9 in_a_run || fail "SIGTERM: the run never started: $(shoot 0,0)"
fi
kill -TERM "$app_pid"
wait_app 10
[ "$status" -eq 143 ] || fail "SIGTERM in a run: exit status $status, expected 143"
no_errors second

# --- Ctrl-C in a line -------------------------------------------------------------------

start_app third
shoot_until 30 startup_shown "$(point 1 3 320)" "$(point 100 160 320)" ||
  fail "third: the question never appeared"
break_shown() {
  read -r star _ <<< "$(shoot "$(point 3 $((2 * 8 + 3)) 320)")"
  [ "$star" = "$WHITE" ]
}
key_until ctrl+c break_shown || fail "Ctrl-C: *Break* is not in the window"
# Under the report the program pauses, then drops the keys typed so far and
# waits for one: a key typed while it pauses is dropped, so the key goes
# again until the program has ended.
app_ended() { ! ps -o stat= -p "$app_pid" | grep -qv '^Z'; }
key_until x app_ended || fail "Ctrl-C: a key after the report did not end the program"
wait_app 10
[ "$status" -eq 130 ] || fail "Ctrl-C in a line: exit status $status, expected 130"
no_errors third

# --- without libdecor's plugin: nothing on standard error -----------------------------

# The program draws no frame through libdecor, so whether its plugin is
# installed makes no difference: libdecor would say it found none.

mkdir -p "$work/no-plugins"
start_app plain LIBDECOR_PLUGIN_DIR="$work/no-plugins"
shoot_until 30 startup_shown "$(point 1 3 320)" "$(point 100 160 320)" ||
  fail "without libdecor's plugin: the question never appeared: $(cat "$work/plain/errors.txt")"
kill -TERM "$app_pid"
wait_app 10
[ "$status" -eq 143 ] || fail "without libdecor's plugin: exit status $status, expected 143"
no_errors plain

# --- an output unplugged while running: its window goes, the program goes on ----------

# weston's outputs are X windows here; closing one unplugs that output.
if ! start_weston "$work" pair x11 servers 2; then
  fail "weston with two outputs could not be started: $(cat "$work/pair-weston.log")"
else
  mkdir -p "$work/pair"
  printf '1,15,5\r\n' > "$work/pair/DIREVO.DAT"
  (cd "$work/pair" &&
    exec env XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" \
      VANTOREL_WINDOW_INFO=1 "$binary" --window > transcript.txt 2> errors.txt) &
  app_pid=$!
  # VANTOREL_WINDOW_INFO says how many windows there are, again after each
  # change of the displays.
  reports_windows() {
    local count=$1 deadline=$((SECONDS + 30))
    while [ $SECONDS -lt $deadline ]; do
      [ "$(grep -o '^vantorel: [0-9]* window(s)' "$work/pair/errors.txt" | tail -1)" = \
        "vantorel: $count window(s)" ] && return 0
      sleep 0.1
    done
    return 1
  }
  if ! reports_windows 2; then
    fail "two outputs: not a window on each: $(cat "$work/pair/errors.txt")"
  else
    DISPLAY=$display timeout 10 python3 "$(dirname "$0")/close_window.py" \
      "$(tail -1 <<< "$weston_windows")"
    reports_windows 1 ||
      fail "an output unplugged: its window was not closed: $(cat "$work/pair/errors.txt")"
    ps -o stat= -p "$app_pid" | grep -qv '^Z' ||
      fail "an output unplugged: the program did not go on: $(cat "$work/pair/errors.txt")"
    # weston ends with its last output; the program ends as when its window
    # is closed.
    DISPLAY=$display timeout 10 python3 "$(dirname "$0")/close_window.py" \
      "$(head -1 <<< "$weston_windows")"
  fi
  wait_app 20
  [ "$status" -eq 0 ] || fail "the last output unplugged: exit status $status, expected 0"
fi

# --- the one output shown unplugged: the program ends as when its window is closed ------

if ! start_weston "$work" single x11 servers 2; then
  fail "weston with two outputs could not be started: $(cat "$work/single-weston.log")"
else
  weston_pid=${servers[-1]}
  mkdir -p "$work/single"
  printf '1,15,5\r\n' > "$work/single/DIREVO.DAT"
  (cd "$work/single" &&
    exec env XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" \
      VANTOREL_WINDOW_INFO=1 "$binary" --window --display 2 > transcript.txt 2> errors.txt) &
  app_pid=$!
  deadline=$((SECONDS + 30))
  until grep -q '^vantorel: 1 window(s)' "$work/single/errors.txt" || [ $SECONDS -ge $deadline ]; do
    sleep 0.1
  done
  # Both of weston's outputs have the same name: the one left is not taken
  # for the one shown.
  DISPLAY=$display timeout 10 python3 "$(dirname "$0")/close_window.py" \
    "$(tail -1 <<< "$weston_windows")"
  wait_app 20
  [ "$status" -eq 0 ] || fail "the output shown unplugged: exit status $status, expected 0"
  kill -0 "$weston_pid" 2> /dev/null ||
    fail "the output shown unplugged: weston ended, so the program's own ending went untried"
  grep -q 'window on 1' "$work/single/errors.txt" &&
    fail "the output shown unplugged: a window opened on the other output"
fi

# --- a compositor without a seat -------------------------------------------------------

if ! start_weston "$work" bare headless servers; then
  fail "headless weston could not be started: $(cat "$work/bare-weston.log")"
else
  set +e
  wayland_run "$wayland_runtime" "$wayland_socket" --window < /dev/null > /dev/null 2> "$work/bare.txt"
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "--window without a seat: exit status $status, expected 1"
  [ "$(wc -l < "$work/bare.txt")" -eq 1 ] && grep -q 'no seat' "$work/bare.txt" ||
    fail "--window without a seat: not one line saying so: $(cat "$work/bare.txt")"
  mkdir -p "$work/bare"
  printf '1,15,5\r\n' > "$work/bare/DIREVO.DAT"
  set +e
  (cd "$work/bare" && printf 'n\rq' |
    wayland_run "$wayland_runtime" "$wayland_socket" > transcript.txt 2> errors.txt)
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "no option without a seat: exit status $status, expected 0"
  grep -q 'no seat.*; writing the transcript only' "$work/bare/errors.txt" ||
    fail "no option without a seat: no fallback line: $(cat "$work/bare/errors.txt")"
  grep -q 'Do you have a color monitor?' "$work/bare/transcript.txt" ||
    fail "no option without a seat: no transcript"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window host on Wayland end to end: all passed"
