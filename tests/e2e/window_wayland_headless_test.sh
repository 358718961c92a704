#!/usr/bin/env bash
# End to end: the window on a Wayland compositor without a seat (a headless
# weston, as a kiosk without a keyboard): a follower (--follow-dmx, which
# reads no keys) shows the universe's colour and ends at SIGTERM; the strobe
# with its keys from a pipe runs preset 9 and ends with status 0 at the
# pipe's end; the strobe with no key source at all is refused with one line.
# weston draws its output in memory; weston-screenshooter shoots it.
#   window_wayland_headless_test.sh path/to/vantorel
# Exit status 77 (skipped) when weston or ImageMagick is missing or the
# build has no window on Wayland; the follower is left out without OLA.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_start 120 "$0" "$@"
binary=$(realpath "$1")
. "$here/../../tools/virtual_display.sh"

skip_without weston weston-screenshooter convert timeout
skip_unless_built "$binary" 'window (Wayland' "window on Wayland"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
servers=()
app_pid=""
leader_pid=""
cleanup() {
  local pid
  for pid in "$app_pid" "$leader_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2> /dev/null || true
      wait "$pid" 2> /dev/null || true
    fi
  done
  stop_started servers
  [ -n "${OLAD_PID:-}" ] && stop_olad
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! start_weston "$work" bare headless servers; then
  echo "SKIP: a headless weston could not be started"
  cat "$work/bare-weston.log" 2> /dev/null || true
  exit 77
fi

# The colour of the output's corner and how many colours it shows.
shot() {
  local dir
  dir=$(mktemp -d "$work/shot.XXXX")
  (cd "$dir" && XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" \
    timeout 10 weston-screenshooter > /dev/null 2>&1) || true
  # The screenshot keeps the output's alpha, which says nothing here.
  timeout 20 convert "$dir"/*.png -alpha off -format '%[hex:p{0,0}] %k\n' info:- 2> /dev/null
  rm -rf "$dir"
}
# shot_until SECONDS CHECK
shot_until() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    "$2" "$(shot)" && return 0
    sleep 0.1
  done
  return 1
}
in_dir() {
  rm -rf "${work:?}/$1" && mkdir "$work/$1"
  printf '1,15,5\r\n' > "$work/$1/DIREVO.DAT"
}
on_weston() { env XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" "$@"; }

# --- the strobe with no key source: one line, status 1 -------------------------------

in_dir nokeys
set +e
(cd "$work/nokeys" && on_weston timeout 20 "$binary" --window < /dev/null > out.txt 2> err.txt)
status=$?
set -e
[ "$status" -eq 1 ] || fail "no key source: exit status $status, expected 1"
[ "$(wc -l < "$work/nokeys/err.txt")" -eq 1 ] && grep -q 'offers no seat' "$work/nokeys/err.txt" ||
  fail "no key source: not one line saying so: $(cat "$work/nokeys/err.txt")"

# --- the strobe with its keys from a pipe: preset 9, status 0 at the pipe's end --------

in_dir piped
mkfifo "$work/piped/keys"
(cd "$work/piped" && exec env XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" \
  timeout 60 "$binary" --window < keys > transcript.txt 2> errors.txt) &
app_pid=$!
exec 4> "$work/piped/keys"
printf 'y\r' >&4
menu() { read -r corner colours <<< "$1"; [ "$corner" = AA00AA ] && [ "$colours" -gt 2 ]; }
shot_until 30 menu || fail "piped keys: the menu on magenta was not shown: $(shot)"
printf '9' >&4
whole_white() { [ "$1" = "FFFFFF 1" ]; }
whole_black() { [ "$1" = "000000 1" ]; }
shot_until 30 whole_white || fail "piped keys: preset 9 never showed a white output"
shot_until 30 whole_black || fail "piped keys: preset 9 never showed a black output"
exec 4>&-
wait_app 20
[ "$status" -eq 0 ] || fail "piped keys: exit status $status at the pipe's end, expected 0"
[ -s "$work/piped/errors.txt" ] && fail "piped keys: standard error: $(cat "$work/piped/errors.txt")"

# --- a follower: the universe's colour, SIGTERM 143 ---------------------------------------

if "$binary" --version | grep -q 'DMX through OLA' && command -v olad > /dev/null; then
  . "$here/olad.sh"
  chmod 755 "$work"
  port=$(free_port)
  start_olad "$work/olad" "$port" || { fail "olad did not start: $(cat "$work/olad/olad.log")"; exit 1; }
  in_dir follower
  (cd "$work/follower" && exec env XDG_RUNTIME_DIR="$wayland_runtime" \
    WAYLAND_DISPLAY="$wayland_socket" timeout 60 "$binary" --window --follow-dmx 1 \
    --dmx-server "127.0.0.1:$port" < /dev/null > out.txt 2> err.txt) &
  app_pid=$!
  # The leader sends its light, magenta, while it waits at its menu.
  in_dir leader
  mkfifo "$work/leader/keys"
  (cd "$work/leader" && exec timeout 60 "$binary" --dmx 1 --dmx-server "127.0.0.1:$port" \
    < keys > out.txt 2> err.txt) &
  leader_pid=$!
  exec 5> "$work/leader/keys"
  printf 'y\r' >&5
  whole_magenta() { [ "$1" = "AA00AA 1" ]; }
  shot_until 30 whole_magenta ||
    fail "follower: the universe's magenta was not shown: $(shot); $(cat "$work/follower/err.txt")"
  kill -TERM "$app_pid"
  wait_app 10
  [ "$status" -eq 143 ] || fail "follower: SIGTERM gave exit status $status, expected 143"
  exec 5>&-
  wait "$leader_pid" || true
  leader_pid=""
else
  echo "no OLA in this build or no olad: the follower is left out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window on a Wayland compositor without a seat: all passed"
