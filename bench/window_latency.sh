#!/usr/bin/env bash
# The window host's latency as a user meets it (window_latency.py) on a
# virtual X display of its own at 1024x768 with openbox, then on Wayland:
# weston drawing into an X display of its own at 1024x768, the program given
# only the Wayland display; in each, a run of preset 4 with --timing-log,
# how many flashes had a frame of their own.
#
#   bench/window_latency.sh [--runs N] [--only x11|wayland] [BINARY...]
#
# BINARY defaults to build/vantorel; give two to compare. Not part of
# `make test`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=../tools/virtual_display.sh
. "$repo/tools/virtual_display.sh"

runs=10
only=""
binaries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) binaries+=("--binary" "$(realpath "$1")") ;;
  esac
  shift
done
[ ${#binaries[@]} -gt 0 ] || binaries=("--binary" "$repo/build/vantorel")
for tool in Xvfb openbox xdotool python3; do
  command -v "$tool" > /dev/null || { echo "window_latency.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
servers=()
cleanup() {
  stop_started servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

limit=$((runs * 120 + 300))
if [ "$only" != wayland ]; then
  start_virtual_display "$work" latency 1024 768 servers \
    || { echo "window_latency.sh: no X display could be started" >&2; exit 1; }
  DISPLAY=$display timeout --foreground -k 10 "$limit" python3 "$here/window_latency.py" \
    --runs "$runs" "${binaries[@]}"
fi
if [ "$only" != x11 ]; then
  command -v weston > /dev/null || { echo "window_latency.sh: weston is missing" >&2; exit 1; }
  start_weston "$work" weston x11 servers \
    || { echo "window_latency.sh: weston could not be started" >&2; exit 1; }
  wait_for_weston_desktop 30 \
    || { echo "window_latency.sh: weston's desktop never came up" >&2; exit 1; }
  echo
  DISPLAY=$display timeout --foreground -k 10 "$limit" python3 "$here/window_latency.py" \
    --runs "$runs" --wayland "$wayland_runtime" "$wayland_socket" "$weston_window" "${binaries[@]}"
fi
