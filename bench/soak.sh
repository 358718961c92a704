#!/usr/bin/env bash
# Soak run: preset 0 (a blip every 9 ms) and preset 9 (a 180 ms flash every
# 1980 ms), each for MINUTES, through the terminal host on a pseudo-terminal
# and through the window host on a virtual X display of its own. Prints the
# schedule's drift and jitter and whether memory, descriptors and X resources
# stay flat.
#
#   bench/soak.sh [MINUTES] [--serial] [--only terminal|window]
#                 [--presets "0 4 9"] [--flash-hold MS]
#                 [--binary PATH] [--results DIR]
#   bench/soak.sh --load N [--cores LIST] [MINUTES] [--only ...] [--binary PATH]
#
# --load N: preset 4 under N busy loops pinned (taskset) to the cores LIST
# (default 0-6) that the program, its probe and the X server run on too,
# one run after another: in each host, with and without --no-realtime, with
# the probe and the X server at normal and at real-time priority (SCHED_FIFO
# 10), the program and then the reference loop (build/bench/reference_*:
# only sleeps to each deadline and writes or presents the colour). Prints
# the program's own lateness (its timing log) and the delivered lateness
# (the probe's), each beside the reference's and as a ratio to it.
#
# MINUTES defaults to 10. The four runs go side by side (MINUTES of wall time
# in all) unless --serial runs them one after another, each on a quieter
# machine. The binary defaults to build/vantorel. --results keeps the JSON
# figures of each run in DIR. --presets picks the presets (default 0 and 9;
# "m" is M 0 0, in the terminal only);
# --flash-hold passes that hold to the program. Not part of `make test`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
# shellcheck source=../tools/virtual_display.sh
. "$repo/tools/virtual_display.sh"

arguments=("$@")
minutes=10
serial=""
only=""
binary="$repo/build/vantorel"
results=""
presets="0 9"
program_args=()
load=""
cores=0-6
while [ $# -gt 0 ]; do
  case "$1" in
    --serial) serial=yes ;;
    --presets) presets=$2; shift ;;
    --flash-hold) program_args+=("--program-arg=--flash-hold=$2"); shift ;;
    --only) only=$2; shift ;;
    --binary) binary=$2; shift ;;
    --results) results=$2; shift ;;
    --load) load=$2; shift ;;
    --cores) cores=$2; shift ;;
    -h | --help) sed -n '2,27s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *[!0-9.]* | "") echo "soak.sh: unknown argument '$1'" >&2; exit 2 ;;
    *) minutes=$1 ;;
  esac
  shift
done
case "$only" in "" | terminal | window) ;; *) echo "soak.sh: --only terminal|window" >&2; exit 2 ;; esac

seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
[ "$seconds" -ge 5 ] || { echo "soak.sh: at least 5 seconds (0.1 minutes)" >&2; exit 2; }
preset_count=$(echo "$presets" | wc -w)
runs=$((2 * preset_count))
[ -z "$only" ] || runs=$preset_count
if [ -n "$load" ]; then
  # Two priorities of the program and two of the probe, the program and
  # the reference loop, in each host; one after another.
  runs=8
  [ -n "$only" ] || runs=16
  serial=yes
fi
# Each run needs its time plus start-up and ending; the whole script has a
# hard limit above that.
per_run_limit=$((seconds + 150))
if [ -n "$serial" ]; then
  overall_limit=$((runs * per_run_limit + 60))
else
  overall_limit=$((per_run_limit + 120))
fi
if [ -z "${VANTOREL_SOAK_LIMITED:-}" ]; then
  export VANTOREL_SOAK_LIMITED=1
  # Only the script gets the signal; its trap ends what it started.
  exec timeout --foreground -k 30 "$overall_limit" bash "$0" "${arguments[@]}"
fi

[ -x "$binary" ] || { echo "soak.sh: no program at $binary (build it first: make)" >&2; exit 1; }
binary=$(realpath "$binary")
command -v python3 > /dev/null || { echo "soak.sh: python3 is needed" >&2; exit 1; }

work=$(mktemp -d)
pids=()      # the helpers, each ending the program it started
servers=()   # Xvfb and openbox, ended last

stop_pid() {
  local pid=$1
  kill "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

# The busy loops of --load, ended first.
loads=()
# shellcheck disable=SC2317  # called by the trap
stop_loads() {
  local pid
  for pid in "${loads[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${loads[@]}"; do wait "$pid" 2> /dev/null || true; done
  loads=()
}

# shellcheck disable=SC2317  # called by the trap
cleanup() {
  local pid file
  stop_loads
  # Each helper is told first, so they all end their programs together.
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2> /dev/null || true; done
  # A helper killed before it could end its program leaves that program's
  # PID behind (a helper that reaped its program removed the file).
  for file in "$work"/*/app.pid; do
    [ -e "$file" ] || continue
    pid=$(cat "$file")
    if kill -0 "$pid" 2> /dev/null; then kill "$pid" 2> /dev/null || true; fi
  done
  for pid in "${servers[@]}"; do stop_pid "$pid"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "soak.sh: stopped before the end" >&2; exit 124' TERM INT

window_ok=yes
if [ "$only" != terminal ]; then
  for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" > /dev/null; then
      echo "soak.sh: $tool is missing (tools/install-deps.sh test): no window runs"
      window_ok=""
    fi
  done
  if [ -n "$window_ok" ] && ! "$binary" --version | grep -q 'X11 through SDL2'; then
    echo "soak.sh: this build has no window host: no window runs"
    window_ok=""
  fi
  command -v xrestop > /dev/null || echo "soak.sh: xrestop is missing: no X resource counts"
fi

# Starts an X server and a window manager for one window run; sets `display`.
start_display() {
  start_virtual_display "$work" "$1" 1024 768 servers
}

launch() {
  local host=$1 preset=$2 name="$1-$2"
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  local helper=(python3 "$here/soak_pty.py")
  if [ "$host" = window ]; then
    start_display "$name" || { echo "soak.sh: no X display could be started for $name"; return 0; }
    helper=(env "DISPLAY=$display" python3 "$here/soak_window.py")
  fi
  echo "soak.sh: $name for $seconds s${display:+ on $display}"
  # The helper ends the program it started when its time is up.
  timeout --foreground -k 10 "$per_run_limit" "${helper[@]}" --binary "$binary" --preset "$preset" \
    --seconds "$seconds" --workdir "$work/$name" --result "$work/$name.json" \
    ${program_args[@]+"${program_args[@]}"} > "$work/$name.log" 2>&1 &
  pids+=($!)
  if [ -n "$serial" ]; then
    wait "${pids[-1]}" || echo "soak.sh: $name ended with a failure"
    pids=("${pids[@]:0:${#pids[@]}-1}")
  fi
}

# --- --load: the program against the reference loop under busy loops ---------

# A program started at the probe's real-time priority would inherit it: each
# starts at normal priority, and takes real-time priority itself.
normal_priority_wrapper() {
  local path=$1 real=$2
  printf '#!/bin/sh\nexec chrt -o 0 %q "$@"\n' "$real" > "$path"
  chmod +x "$path"
}

# load_run HOST XPRIORITY PRIORITY WHO: one run of preset 4.
load_run() {
  local host=$1 xpriority=$2 priority=$3 who=$4
  local name="$host-$xpriority-$priority-$who" program=$binary
  [ "$who" = program ] || program="$work/reference_$host"
  normal_priority_wrapper "$work/$name.bin" "$program"
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  local args=("--program-arg=--timing-log=$work/$name.timing")
  [ "$priority" = rt ] || args+=("--program-arg=--no-realtime")
  local chrt=()
  [ "$xpriority" = normal ] || chrt=(chrt -f 10)
  local helper=(python3 "$here/soak_pty.py")
  display=""
  if [ "$host" = window ]; then
    local before=${#servers[@]}
    start_display "$name" || { echo "soak.sh: no X display for $name"; return 0; }
    local pid
    for pid in "${servers[@]:$before}"; do
      taskset -a -p -c "$cores" "$pid" > /dev/null
      [ "$xpriority" = normal ] || chrt -a -f -p 10 "$pid"
    done
    helper=(env "DISPLAY=$display" python3 "$here/soak_window.py")
  fi
  echo "soak.sh: $name for $seconds s"
  timeout --foreground -k 10 "$per_run_limit" taskset -c "$cores" ${chrt[@]+"${chrt[@]}"} \
    "${helper[@]}" --binary "$work/$name.bin" --preset 4 --seconds "$seconds" \
    --workdir "$work/$name" --result "$work/$name.json" "${args[@]}" > "$work/$name.log" 2>&1 ||
    { echo "soak.sh: $name ended with a failure:"; tail -5 "$work/$name.log"; }
  if [ "$host" = window ]; then
    local i
    for ((i = ${#servers[@]} - 1; i >= before; i--)); do stop_pid "${servers[$i]}"; done
    servers=("${servers[@]:0:$before}")
  fi
}

if [ -n "$load" ]; then
  hosts=()
  [ "$only" = window ] || hosts+=(terminal)
  [ "$only" = terminal ] || [ -z "$window_ok" ] || hosts+=(window)
  for host in "${hosts[@]}"; do
    reference="$(dirname "$binary")/bench/reference_$host"
    [ -x "$reference" ] || { echo "soak.sh: no reference loop at $reference (build it: make)" >&2; exit 1; }
    cp "$reference" "$work/reference_$host"
  done
  echo "soak.sh: preset 4, $load busy loops on cores $cores, $seconds s per run, $(nproc) CPUs"
  for ((i = 0; i < load; i++)); do
    taskset -c "$cores" bash -c 'while :; do :; done' &
    loads+=($!)
  done
  for host in "${hosts[@]}"; do
    for xpriority in normal rt; do
      for priority in rt normal; do
        for who in program reference; do
          load_run "$host" "$xpriority" "$priority" "$who"
        done
      done
    done
  done
  stop_loads
  echo
  echo "(the name: host-probe/X server priority-program priority)"
  python3 "$here/soak_load_report.py" "$work"
  if [ -n "$results" ]; then
    mkdir -p "$results"
    cp "$work"/*.json "$work"/*.timing "$results"/ 2> /dev/null || true
  fi
  exit 0
fi

jobs_wanted=()
for preset in $presets; do
  [ "$only" = window ] || jobs_wanted+=("terminal $preset")
done
for preset in $presets; do
  [ "$preset" != m ] || continue
  [ "$only" = terminal ] || [ -z "$window_ok" ] || jobs_wanted+=("window $preset")
done
order="side by side"
[ -z "$serial" ] || order="one after another"
echo "soak.sh: $minutes min per run, $order, $(nproc) CPUs"
for job in "${jobs_wanted[@]}"; do
  display=""
  # shellcheck disable=SC2086
  launch $job
done
if [ -z "$serial" ]; then
  while [ ${#pids[@]} -gt 0 ]; do
    wait "${pids[0]}" || echo "soak.sh: a run ended with a failure (see its log below)"
    pids=("${pids[@]:1}")
  done
fi
for log in "$work"/*.log; do
  case "$log" in *-xvfb.log | *-openbox.log) continue ;; esac
  [ -s "$log" ] && { echo "--- $(basename "$log"):"; cat "$log"; }
done

status=0
echo
python3 "$here/soak_report.py" "$work"/*.json || status=1
if [ -n "$results" ]; then
  mkdir -p "$results"
  cp "$work"/*.json "$results"/ 2> /dev/null || true
fi
exit "$status"
