#!/usr/bin/env bash
# A strobe run on two monitors (window_monitors.py) under Xorg's dummy
# driver, as a laptop with a projector: DUMMY0 1024x768 at 60 Hz and DUMMY1
# 800x600 at 75 Hz right of it, and openbox. Each monitor's flash starts
# against the schedule and the skew between the two, presets 4 and 9.
#
#   bench/window_monitors.sh [--seconds N] [BINARY]
#
# BINARY defaults to build/vantorel; N (default 30) is each preset's run.
# Xorg reads a config of its own only when run by root. Not part of
# `make test`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=../tools/virtual_display.sh
. "$repo/tools/virtual_display.sh"

seconds=30
binary=$repo/build/vantorel
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) binary=$(realpath "$1") ;;
  esac
  shift
done
for tool in Xorg xrandr openbox xdotool python3; do
  command -v "$tool" > /dev/null || { echo "window_monitors.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
servers=()
cleanup() {
  stop_started servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

if ! start_dummy_monitors "$work" monitors servers; then
  echo "window_monitors.sh: Xorg with the dummy driver and two monitors could not be started" >&2
  tail -5 "$work/monitors-xorg.log" >&2 2> /dev/null || true
  exit 1
fi
echo "two monitors: $(DISPLAY=$display xrandr | grep -c ' connected') connected, $binary"
for preset in 4 9; do
  DISPLAY=$display timeout --foreground -k 10 $((${seconds%.*} + 120)) \
    python3 "$here/window_monitors.py" --binary "$binary" --preset "$preset" --seconds "$seconds"
done
