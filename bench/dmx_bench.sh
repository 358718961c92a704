#!/usr/bin/env bash
# Runs dmx_bench against an olad of its own (own config directory and port,
# no plugins), with a follower on a pseudo-terminal showing the same universe:
# the sender's figures from dmx_bench, then the follower's, from each of the
# leader's deadlines to the follower's OSC 11 for it.
#   bench/dmx_bench.sh [BUILD_DIR] [CYCLES]
# and then what olad takes in from a leader (below), a leader on many
# universes (bench/dmx_universes.sh) and what an idle follower costs
# (bench/follower_idle.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
cycles=${2:-200}
. "$here/../tests/e2e/olad.sh"
work=$(mktemp -d)
trap 'stop_olad; rm -rf "$work"' EXIT
chmod 755 "$work"
port=$(free_port)
start_olad "$work/olad" "$port" || { echo "olad did not start"; exit 1; }

# Long enough for both sending runs; the follower ends at its key after that.
seconds=$(awk -v c="$cycles" 'BEGIN { print c * 0.119 + 2 }')
timeout 600 /usr/bin/python3 "$here/../tests/e2e/pty_colors.py" "$seconds" q \
  "$build/vantorel" --terminal --follow-dmx 1 --dmx-server "127.0.0.1:$port" > "$work/follower.txt" &
follower=$!
sleep 1
timeout 600 "$build/bench/dmx_bench" "$port" "$cycles" "$work/deadlines.txt"
wait "$follower"

/usr/bin/python3 - "$work/deadlines.txt" "$work/follower.txt" <<'PY'
import bisect, sys
deadlines = sorted(int(line) for line in open(sys.argv[1]))
delays = []
for line in open(sys.argv[2]):
    t, color = line.split()
    if t == "status":
        continue
    i = bisect.bisect_right(deadlines, int(t))
    if i > 0 and int(t) - deadlines[i - 1] < 5_000_000:
        delays.append((int(t) - deadlines[i - 1]) / 1000)
delays.sort()
if delays:
    at = lambda q: delays[int(q * (len(delays) - 1))]
    print(f"follower, leader deadline to pseudo-terminal colour: changes {len(delays)}"
          f"  us p50 {at(0.5):.1f} p99 {at(0.99):.1f} max {delays[-1]:.1f}")
PY

# What olad takes in from a leader: frames and channel bytes a second at the
# main menu and in runs at presets 0, 4 and 9, over SECONDS each, as a
# receiving client registered for the universe counts them. The patch fills
# the universe (512 channels). VANTOREL names another binary to measure.
leader=${VANTOREL:-$build/vantorel}
window=${DMX_BENCH_SECONDS:-5}
intake() {
  local name=$1 keys=$2 dir="$work/$1"
  mkdir -p "$dir"
  printf '1,15,5\r\n' > "$dir/DIREVO.DAT"
  /usr/bin/python3 "$here/../tests/e2e/dmx_receiver.py" "$port" 2 > "$dir/frames.txt" &
  local receiver=$!
  for _ in $(seq 1 100); do grep -q registered "$dir/frames.txt" && break; sleep 0.05; done
  # The window starts a second after the keys, once the run is on.
  (cd "$dir" && { printf '%b' "$keys"; sleep "$((window + 2))"; printf ' q'; } |
    timeout 60 "$leader" --dmx 2@509 --dmx-server "127.0.0.1:$port" > /dev/null 2>&1) || true
  sleep 0.3
  kill "$receiver" 2> /dev/null || true
  wait "$receiver" 2> /dev/null || true
  /usr/bin/python3 - "$dir/frames.txt" "$name" "$window" <<'PY'
import sys
path, name, window = sys.argv[1], sys.argv[2], float(sys.argv[3])
frames = [line.split() for line in open(path) if line[0].isdigit()]
if not frames:
    print(f"{name:8} no frames"); sys.exit()
start = int(frames[0][0]) + 1_000_000_000
inside = [f for f in frames if start <= int(f[0]) < start + window * 1e9]
size = sum(len(f) - 1 for f in inside)
print(f"{name:8} frames/s {len(inside) / window:8.1f}  bytes/s {size / window:10.0f}")
PY
}
echo "olad's intake from $(basename "$leader"), ${window} s each:"
intake menu 'y\r'
intake preset-0 'y\r0'
intake preset-4 'y\r4'
intake preset-9 'y\r9'

"$here/dmx_universes.sh" "$build"
"$here/follower_idle.sh" "$build"
