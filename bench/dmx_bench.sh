#!/usr/bin/env bash
# Runs dmx_bench against an olad of its own (own config directory and port,
# no plugins), with a follower on a pseudo-terminal showing the same universe:
# the sender's figures from dmx_bench, then the follower's, from each of the
# leader's deadlines to the follower's OSC 11 for it.
#   bench/dmx_bench.sh [BUILD_DIR] [CYCLES]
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
