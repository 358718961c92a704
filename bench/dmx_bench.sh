#!/usr/bin/env bash
# Runs dmx_bench against an olad of its own (own config directory and port,
# no plugins), then the existing strobe timing benchmark for comparison.
#   bench/dmx_bench.sh [BUILD_DIR] [CYCLES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
. "$here/../tests/e2e/olad.sh"
work=$(mktemp -d)
trap 'stop_olad; rm -rf "$work"' EXIT
chmod 755 "$work"
port=$(free_port)
start_olad "$work/olad" "$port" || { echo "olad did not start"; exit 1; }
timeout 300 "$build/bench/dmx_bench" "$port" "${2:-200}"
