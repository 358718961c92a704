#!/usr/bin/env bash
# Screenshots for the README, made by real runs of the program with the setup
# 1,15,5 (flash bright white, light magenta):
#   the window host on a virtual X display (1024x768, full screen): the
#   question, the main menu on the light, a flash;
#   the terminal host in an 80x25 tmux pane, captured with its colours and
#   drawn with the program's own 8x8 font: the question, the main menu, the
#   closing screen left in the pane.
#
#   tools/screenshots.sh OUTPUT_DIR [--binary PATH] [--only terminal|window]
#
# The binary defaults to build/vantorel. Needs python3 and tmux; the window
# screenshots also Xvfb, openbox and xdotool (tools/install-deps.sh test).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=virtual_display.sh
. "$here/virtual_display.sh"

arguments=("$@")
output=""
binary="$repo/build/vantorel"
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --binary) binary=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "screenshots.sh: unknown option '$1'" >&2; exit 2 ;;
    *) output=$1 ;;
  esac
  shift
done
[ -n "$output" ] || { echo "usage: tools/screenshots.sh OUTPUT_DIR [--binary PATH]" >&2; exit 2; }

if [ -z "${VANTOREL_SHOTS_LIMITED:-}" ]; then
  export VANTOREL_SHOTS_LIMITED=1
  # Only the script gets the signal; its trap ends what it started.
  exec timeout --foreground -k 10 300 bash "$0" "${arguments[@]}"
fi

[ -x "$binary" ] || { echo "screenshots.sh: no program at $binary (build it first: make)" >&2; exit 1; }
binary=$(realpath "$binary")
mkdir -p "$output"
output=$(realpath "$output")

work=$(mktemp -d)
socket="shots-$$"
pids=()
tm() { tmux -u -L "$socket" -f /dev/null "$@"; }
# Takes a PID that has been waited for off the list the trap ends.
unlist() {
  local kept=() pid
  for pid in "${pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  pids=("${kept[@]}")
}

# shellcheck disable=SC2317  # called by the trap
cleanup() {
  local pid
  tmux -L "$socket" kill-server > /dev/null 2>&1 || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

made=()
missed=()

# --- the terminal ------------------------------------------------------------------

pane_text() { tm capture-pane -p -t shots; }
pane() { tm display-message -p -t shots "$1"; }

wait_pane() {
  local text=$1 i
  for ((i = 0; i < 200; i++)); do
    pane_text | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  return 1
}

# shoot_pane NAME FALLBACK_BG: renders the pane as it is now; cells in the
# default colours take the pane's colours as the program set them with
# OSC 10 and 11, or the terminal's own (light grey on black) once it reset
# them at the end.
shoot_pane() {
  local name=$1 fallback_bg=$2 fg bg cursor=()
  sleep 0.3  # the rest of the frame
  tm capture-pane -p -e -N -t shots > "$work/$name.txt"
  fg=$(pane '#{pane_fg}')
  bg=$(pane '#{pane_bg}')
  case "$fg" in \#??????) ;; *) fg=aaaaaa ;; esac
  case "$bg" in \#??????) ;; *) bg=$fallback_bg ;; esac
  read -r flag x y <<< "$(pane '#{cursor_flag} #{cursor_x} #{cursor_y}')"
  [ "$flag" != 1 ] || cursor=(--cursor "$x,$y")
  python3 "$here/render_pane.py" "$work/$name.txt" "$output/$name.png" --columns 80 --rows 25 \
    --fg "${fg#\#}" --bg "${bg#\#}" "${cursor[@]}"
  made+=("$name.png")
}

terminal_shots() {
  command -v tmux > /dev/null || { missed+=("terminal: tmux is not installed"); return 0; }
  local dir="$work/terminal"
  mkdir -p "$dir"
  printf '1,15,5\r\n' > "$dir/DIREVO.DAT"
  # After the program ends the pane waits for a line, so the closing screen
  # stays in it as the user's terminal keeps it.
  # shellcheck disable=SC2016  # the script's own arguments
  printf '#!/bin/sh\ncd "$1" && "$2" --terminal\nread -r _\n' > "$work/run.sh"
  tm new-session -d -s shots -x 80 -y 25 -e COLORTERM=truecolor \
    "sh $(printf %q "$work/run.sh") $(printf %q "$dir") $(printf %q "$binary")"
  if wait_pane "color monitor? (Y/N)"; then shoot_pane terminal-question 000000; else missed+=("terminal: no question"); return 0; fi
  tm send-keys -t shots y Enter
  if wait_pane "Q: Quit"; then shoot_pane terminal-menu aa00aa; else missed+=("terminal: no menu"); return 0; fi
  tm send-keys -t shots q
  if wait_pane "█"; then shoot_pane terminal-closing 000000; else missed+=("terminal: no closing screen"); fi
  tm kill-server > /dev/null 2>&1 || true
}

# --- the window --------------------------------------------------------------------

readonly WIDTH=1024 HEIGHT=768

# The screen point at the centre of picture pixel (x, y) of a picture
# `columns` x 8 pixels wide and 200 high, shown full screen.
point() { echo "$(((2 * $1 + 1) * WIDTH / ($3 * 16))),$(((2 * $2 + 1) * HEIGHT / 400))"; }

start_display() {
  start_virtual_display "$work" shots "$WIDTH" "$HEIGHT" pids && export DISPLAY="$display"
}

# shoot_window NAME [xshot.py options]
shoot_window() {
  local name=$1
  shift
  if python3 "$here/xshot.py" "$output/$name.png" "$@"; then
    made+=("$name.png")
  else
    missed+=("window: $name not caught")
  fi
}

window_shots() {
  local tool
  for tool in Xvfb openbox xdotool; do
    command -v "$tool" > /dev/null || { missed+=("window: $tool is not installed"); return 0; }
  done
  "$binary" --version | grep -q 'X11 through SDL2' || { missed+=("window: no window host in this build"); return 0; }
  start_display || { missed+=("window: no X display could be started"); return 0; }
  local dir="$work/window" app window="" i
  mkdir -p "$dir"
  printf '1,15,5\r\n' > "$dir/DIREVO.DAT"
  (cd "$dir" && exec "$binary" --window > stdout.txt 2> stderr.txt) &
  app=$!
  pids+=("$app")
  for ((i = 0; i < 100 && ${#window} == 0; i++)); do
    window=$(timeout 10 xdotool search --onlyvisible --pid "$app" 2> /dev/null | head -1) || true
    [ -n "$window" ] || sleep 0.1
  done
  [ -n "$window" ] || { missed+=("window: no window appeared: $(cat "$dir/stderr.txt")"); return 0; }
  timeout 10 xdotool windowactivate --sync "$window" || timeout 10 xdotool windowfocus "$window"

  local black=000000 white=FFFFFF magenta=AA00AA grey=AAAAAA
  # The question above the light bar (rows 18 to 23, bright white).
  sleep 1
  shoot_window window-question --when "$((WIDTH - 1)),$((HEIGHT / 2))=$black" \
    --when "$(point 80 156 40)=$white"
  timeout 10 xdotool type --delay 80 y
  timeout 10 xdotool key Return
  # The menu on the light: magenta, its last line "Q: Quit" drawn (row 18).
  shoot_window window-menu --when "0,0=$magenta" --when "$(point 0 139 40)=$grey" \
    --when "$((WIDTH - 1)),$((HEIGHT - 1))=$magenta"
  # Preset 9: a 180 ms flash every 1980 ms; the whole screen white.
  timeout 10 xdotool key 9
  shoot_window window-flash --when "0,0=$white" --uniform --timeout 30
  timeout 10 xdotool key space
  python3 "$here/xshot.py" "$work/back.png" --when "0,0=$magenta" --timeout 20 || true
  # Q: the closing screen is drawn and the window goes at once, so no one
  # sees it there; the terminal's closing screen is the one shot.
  timeout 10 xdotool key q
  local status=0
  wait "$app" || status=$?
  unlist "$app"
  [ "$status" -eq 0 ] || missed+=("window: the program's exit status was $status")
}

case "$only" in
  terminal) terminal_shots ;;
  window) window_shots ;;
  *) terminal_shots; window_shots ;;
esac

for name in "${made[@]}"; do echo "made: $output/$name"; done
for what in "${missed[@]}"; do echo "missed: $what"; done
[ ${#missed[@]} -eq 0 ]
