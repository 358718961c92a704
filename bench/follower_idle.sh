#!/usr/bin/env bash
# What an idle follower costs: `--follow-dmx` against an olad of its own that
# no leader sends to, on each host (a pseudo-terminal, no screen with
# /dev/null for keys, keys from a pipe, the window under Xvfb and on a
# headless weston when they are there). Over SECONDS each, after a second to settle: the wake-ups a second
# (voluntary and involuntary context switches, /proc/PID/status) and the
# CPU it used (/proc/PID/stat).
#   bench/follower_idle.sh [BUILD_DIR] [SECONDS]
# VANTOREL names another binary to measure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
seconds=${2:-6}
binary=${VANTOREL:-$build/vantorel}
. "$here/../tests/e2e/olad.sh"
. "$here/../tools/virtual_display.sh"
work=$(mktemp -d)
started=()
finish() {
  for pid in "${started[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2> /dev/null || true; done
  stop_olad
  rm -rf "$work"
}
trap finish EXIT
chmod 755 "$work"
port=$(free_port)
start_olad "$work/olad" "$port" || { echo "olad did not start"; exit 1; }

# The follower's process: the runner's child when a runner starts it.
follower_of() {
  local pid=$1 child
  for _ in $(seq 1 100); do
    if [ "$(readlink "/proc/$pid/exe" 2> /dev/null)" = "$(realpath "$binary")" ]; then
      echo "$pid"
      return
    fi
    child=$(cat "/proc/$pid/task/"*/children 2> /dev/null | tr ' ' '\n' | grep -m1 . || true)
    [ -n "$child" ] && pid=$child
    sleep 0.05
  done
  echo "$pid"
}

switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
# CPU time in nanoseconds, every thread's.
cpu_ns() { cat "/proc/$1/task/"*/schedstat | awk '{ n += $1 } END { print n }'; }

measure() {
  local name=$1 pid
  pid=$(follower_of "$2")
  sleep 1
  local s0 c0 s1 c1
  s0=$(switches "$pid")
  c0=$(cpu_ns "$pid")
  sleep "$seconds"
  s1=$(switches "$pid")
  c1=$(cpu_ns "$pid")
  awk -v n="$name" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v t="$seconds" \
    'BEGIN { printf "%-28s wake-ups %6d in %d s (%7.1f a second)  CPU %6.3f %%\n", n, s, t, s / t, c / 1e9 / t * 100 }'
  kill "$2" 2> /dev/null || true
  wait "$2" 2> /dev/null || true
}

server=(--follow-dmx 1 --dmx-server "127.0.0.1:$port")
echo "an idle follower ($(basename "$binary")), no frames coming:"

timeout 60 /usr/bin/python3 "$here/../tests/e2e/pty_colors.py" 30 q \
  "$binary" --terminal "${server[@]}" > /dev/null &
started+=($!)
measure "terminal (pseudo-terminal)" $!

timeout 60 "$binary" "${server[@]}" < /dev/null > /dev/null 2>&1 &
started+=($!)
measure "no screen, keys /dev/null" $!

mkfifo "$work/keys"
timeout 60 "$binary" "${server[@]}" < "$work/keys" > /dev/null 2>&1 &
started+=($!)
follower=$!
exec 3> "$work/keys"
measure "no screen, keys from a pipe" "$follower"
exec 3>&-

if command -v Xvfb > /dev/null && command -v xdotool > /dev/null && command -v openbox > /dev/null &&
  start_virtual_display "$work" idle 800 600 started; then
  DISPLAY=$display SDL_RENDER_DRIVER=software timeout 60 "$binary" --window "${server[@]}" \
    > /dev/null 2>&1 &
  started+=($!)
  measure "window (Xvfb)" $!
else
  echo "window (Xvfb)                skipped: no Xvfb, xdotool or openbox"
fi

if start_weston "$work" idle-wayland headless started; then
  XDG_RUNTIME_DIR="$wayland_runtime" WAYLAND_DISPLAY="$wayland_socket" timeout 60 "$binary" \
    --window "${server[@]}" < /dev/null > /dev/null 2>&1 &
  started+=($!)
  measure "window (Wayland, weston)" $!
else
  echo "window (Wayland, weston)     skipped: no weston"
fi
