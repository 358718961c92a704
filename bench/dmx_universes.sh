#!/usr/bin/env bash
# A leader patched on many universes, against an olad of its own: for each
# count N (default 1, 128 and 1,024), universes 1 to N with rgbi at channel
# 1 of each. First the in-process leader of dmx_bench, with a receiving
# client on the first universe and one on the last: how much later the last
# arrives; then the real program in a run at preset 4: its CPU over SECONDS
# (after a second to settle) and its memory at the most.
#   bench/dmx_universes.sh [BUILD_DIR] [SECONDS] [COUNTS]
# VANTOREL names another program to measure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
seconds=${2:-5}
counts=${3:-1,128,1024}
leader=${VANTOREL:-$build/vantorel}
. "$here/../tests/e2e/olad.sh"
work=$(mktemp -d)
leader_pid=""
finish() {
  [ -z "$leader_pid" ] || kill "$leader_pid" 2> /dev/null || true
  stop_olad
  rm -rf "$work"
}
trap finish EXIT
chmod 755 "$work"
port=$(free_port)
start_olad "$work/olad" "$port" || { echo "olad did not start"; exit 1; }
# CPU time in nanoseconds, every thread's.
cpu_ns() { cat "/proc/$1/task/"*/schedstat | awk '{ n += $1 } END { print n }'; }

echo "a leader on many universes ($(basename "$leader")):"
timeout 600 "$build/bench/dmx_bench" "$port" --universes "$counts" 100

universes_run() {
  local count=$1 dir="$work/universes-$1" patches=() fd u
  for ((u = 1; u <= count; u++)); do patches+=(--dmx "$u"); done
  mkdir -p "$dir"
  printf '1,15,5\r\n' > "$dir/DIREVO.DAT"
  mkfifo "$dir/keys"
  # The leader ends when its keys do.
  (cd "$dir" && exec "$leader" "${patches[@]}" --dmx-server "127.0.0.1:$port" \
    < keys > /dev/null 2>&1) &
  leader_pid=$!
  exec {fd}> "$dir/keys"
  printf 'y\r4' >&"$fd"
  sleep 1
  local c0 c1 peak
  c0=$(cpu_ns "$leader_pid")
  sleep "$seconds"
  c1=$(cpu_ns "$leader_pid")
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$leader_pid/status")
  exec {fd}>&-
  wait "$leader_pid" || true
  leader_pid=""
  awk -v n="$count" -v c=$((c1 - c0)) -v t="$seconds" -v kb="$peak" \
    'BEGIN { printf "%4d universes, the program at preset 4: CPU %6.3f %%  memory at the most %5.1f MB (%d kB)\n", n, c / 1e9 / t * 100, kb / 1024, kb }'
}
for count in ${counts//,/ }; do universes_run "$count"; done
