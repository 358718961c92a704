#!/usr/bin/env bash
# The frames a strobe run's colours land in, the window's new path (each
# colour a pixmap the X server presents at its target frame) beside the old
# one (the whole picture presented as it comes: VANTOREL_PRESENT_PICTURES),
# in the same run of measurements, on one monitor of Xorg's dummy driver
# (1024x768 at 60 Hz; as root) or else Xvfb, for presets 4 and 0, on a quiet
# machine and under N busy loops, the program at normal priority.
# - frames hit: the share of colours whose target frame (the first frame to
#   begin at or after the colour's time) is the frame an outside probe saw
#   them appear in; and, for the new path, the log's own msc == target_msc;
# - onset: when the probe (bench/frame_probe: a 1x1 GetImage loop on the root
#   window at SCHED_FIFO on a core of its own, stamped with CLOCK_MONOTONIC)
#   first saw each colour, less the start of its target frame as the server
#   reports it; the first flash of each run included;
# - the X server's CPU time per colour, from runs of preset 4 without the
#   probe, ROUNDS rounds (default 3) of each path one after the other;
#   with --compare, an earlier build's frames chosen in each round too;
# - on a server whose frame clock is a timer (the dummy driver, Xvfb), how
#   long after its target frame's start the server ran each colour's copy.
#   bench/window_frames.sh [--seconds S] [--load N] [--x-realtime] [--x-nice N]
#       [--x-cores LIST] [--skip-quiet] [--cpu-rounds ROUNDS] [--compare PATH]
#       [--binary PATH] [--results DIR]
# DIR, when given, keeps each run's log and probe; --x-realtime gives the X
# server SCHED_FIFO 10, --x-nice N the nice value N (it runs at normal
# priority, nice 0, otherwise); --x-cores LIST pins it to those cores instead
# of the program's and the busy loops' 0-6 (the probe has 7); --skip-quiet
# runs only under the busy loops.
set -euo pipefail
arguments=("$@")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
. "$repo/tools/virtual_display.sh"

seconds=10 load=14 binary=$repo/build/vantorel results="" x_realtime="" x_nice="" x_cores=""
cpu_rounds=3 compare="" skip_quiet=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift ;;
    --load) load=$2; shift ;;
    --binary) binary=$2; shift ;;
    --compare) compare=$(realpath "$2"); shift ;;
    --cpu-rounds) cpu_rounds=$2; shift ;;
    --results) results=$2; shift ;;
    --x-realtime) x_realtime=yes ;;
    --x-nice) x_nice=$2; shift ;;
    --x-cores) x_cores=$2; shift ;;
    --skip-quiet) skip_quiet=yes ;;
    *) echo "window_frames.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
binary=$(realpath "$binary")
probe=$(dirname "$binary")/bench/frame_probe
[ -x "$probe" ] || { echo "window_frames.sh: no $probe (build with libxcb-present-dev)" >&2; exit 1; }
if [ -z "${VANTOREL_FRAMES_LIMITED:-}" ]; then
  export VANTOREL_FRAMES_LIMITED=1
  exec timeout --foreground -k 20 $(((8 + 3 * cpu_rounds) * (seconds + 20) + 120)) bash "$0" "${arguments[@]}"
fi
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
servers=() busy=() app_pid=""
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2> /dev/null || true; done
  busy=()
}
cleanup() {
  stop_busy
  if [ -n "$app_pid" ]; then kill "$app_pid" 2> /dev/null || true; wait "$app_pid" 2> /dev/null || true; fi
  stop_started servers
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT

if start_dummy_monitors "$work" frames servers 1; then
  server_name="Xorg dummy, 1024x768 at 60 Hz"
elif start_virtual_display "$work" frames 1024 768 servers; then
  server_name="Xvfb 1024x768 (its own 60 Hz clock)"
else
  echo "window_frames.sh: no X server could be started" >&2
  exit 1
fi
export DISPLAY=$display
x_pid=${servers[0]}
# The program, the X server and the busy loops share cores 0-6; the probe
# has core 7 and real-time priority, so that what it sees is theirs.
cores=0-6
taskset -a -p -c "${x_cores:-$cores}" "$x_pid" > /dev/null
[ -z "$x_realtime" ] || chrt -a -f -p 10 "$x_pid"
if [ -n "$x_nice" ]; then
  for task in "/proc/$x_pid/task/"*; do renice -n "$x_nice" -p "${task##*/}" > /dev/null; done
fi
# The server's CPU time (ns) and how often it went to sleep (its voluntary
# context switches: each is a wake-up to come).
x_cpu_ns() {
  echo "$(awk '{print $1}' "/proc/$x_pid/schedstat") $(awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$x_pid/status")"
}

# run_one NAME PRESET PATH PROBE: one run of the program, keys by xdotool;
# PATH new, old (the pictures presented whole) or compare (the earlier
# build's frames chosen).
run_one() {
  local name=$1 preset=$2 path=$3 with_probe=$4 deadline probe_pid="" window=""
  mkdir -p "$work/$name"
  printf '1,15,5\r\n' > "$work/$name/DIREVO.DAT"
  local pictures=() program=$binary
  [ "$path" != old ] || pictures=(VANTOREL_PRESENT_PICTURES=1)
  [ "$path" != compare ] || program=$compare
  (cd "$work/$name" && exec env ${pictures[@]+"${pictures[@]}"} taskset -c "$cores" \
    "$program" --window --no-realtime --timing-log "$work/$name.log" > /dev/null 2> errors.txt) &
  app_pid=$!
  deadline=$((SECONDS + 30))
  while [ -z "$window" ] && [ $SECONDS -lt $deadline ]; do
    window=$(timeout 5 xdotool search --onlyvisible --pid "$app_pid" 2> /dev/null | head -1) || true
    sleep 0.2
  done
  [ -n "$window" ] || { echo "window_frames.sh: $name: no window"; return 0; }
  timeout 10 xdotool windowactivate --sync "$window" > /dev/null 2>&1 || true
  sleep 0.5
  timeout 10 xdotool type --delay 80 y
  timeout 10 xdotool key Return
  sleep 1.5
  local before after
  before=$(x_cpu_ns)
  if [ "$with_probe" = probe ]; then
    chrt -f 20 taskset -c 7 "$probe" 10 10 "$((seconds + 1))" "$work/$name.probe" &
    probe_pid=$!
    sleep 0.3
  fi
  timeout 10 xdotool key "$preset"
  sleep "$seconds"
  timeout 10 xdotool key space
  [ -z "$probe_pid" ] || wait "$probe_pid" || true
  after=$(x_cpu_ns)
  echo "$before $after" > "$work/$name.xcpu"
  sleep 0.5
  timeout 10 xdotool key q
  deadline=$((SECONDS + 20))
  while kill -0 "$app_pid" 2> /dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill "$app_pid" 2> /dev/null || true
  wait "$app_pid" 2> /dev/null || true
  app_pid=""
}

echo "window_frames.sh: $server_name${x_realtime:+ at SCHED_FIFO 10}${x_nice:+ at nice $x_nice}${x_cores:+ on cores $x_cores}, $seconds s a run, $(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg)"
loads=(0 "$load")
[ -z "$skip_quiet" ] || loads=("$load")
for busy_loops in "${loads[@]}"; do
  for ((i = 0; i < busy_loops; i++)); do
    taskset -c "$cores" bash -c 'while :; do :; done' &
    busy+=($!)
  done
  for preset in 4 0; do
    for path in new old; do
      run_one "load$busy_loops-preset$preset-$path" "$preset" "$path" probe
    done
  done
  stop_busy
done
paths=(new old)
[ -z "$compare" ] || paths+=(compare)
for ((round = 1; round <= cpu_rounds; round++)); do
  for path in "${paths[@]}"; do
    run_one "cpu$round-preset4-$path" 4 "$path" noprobe
  done
done
/usr/bin/python3 "$here/window_frames.py" "$work"
if [ -n "$results" ]; then
  mkdir -p "$results"
  cp "$work"/*.log "$work"/*.probe "$work"/*.xcpu "$results"/ 2> /dev/null || true
fi
