#!/usr/bin/env bash
# End to end with a private olad: a strobe run in a terminal (a
# pseudo-terminal that timestamps each OSC 11) sending to --dmx, as a
# receiving client sees it. Under the DMX hold the frames alternate flash and
# black, each colour staying at least the hold, the last one too (the stop
# key lands anywhere in a cycle: the run's last colour keeps its hold and
# the menu's light follows it directly), and the screen shows the same
# sequence. The limits are loose, for a loaded machine; bench/dmx_bench.sh
# has the figures.
#   dmx_hold_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 120 "$0" "$@"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/dmx_lib.sh"
dmx_require "$1"

work=$(mktemp -d)
trap dmx_cleanup EXIT
trap 'exit 124' TERM INT
dmx_start_olad

# held NAME PRESET HOLD ARGS...: PRESET in a terminal until forty flashes
# have reached the receiver, the light red flash sent to universe 1; HOLD is
# the hold in ms both must show. The answer goes once the terminal has been
# probed (its first colour set), the preset once the menu's light is out.
held() {
  local name=$1 preset=$2 hold=$3 verdict keys
  shift 3
  prepare "$name" '1,12,5\r\n'
  listen "$name" 1
  mkfifo "$work/$name/keys"
  (cd "$work/$name" && exec timeout 30 /usr/bin/python3 "$here/pty_colors.py" - \
    "$binary" --terminal --dmx 1 --dmx-server "$server" "$@" < keys > colors.txt) &
  program_pid=$!
  exec {keys}> "$work/$name/keys"
  wait_for_text "$work/$name/colors.txt" '#' || fail "$name: the terminal was never coloured"
  printf 'y\r' >&"$keys"
  wait_frame "$name" '255 0 255 170' || fail "$name: no light at the menu"
  printf '%s' "$preset" >&"$keys"
  wait_frame "$name" '255 85 85 255' 40 || fail "$name: fewer than forty flashes came"
  printf ' q' >&"$keys"
  exec {keys}>&-
  wait "$program_pid" || fail "$name: the pseudo-terminal runner failed"
  program_pid=
  end_listening "$name"
  grep -qx 'status 0' "$work/$name/colors.txt" || fail "$name: did not end with status 0"
  verdict=$(/usr/bin/python3 - "$work/$name.frames" "$work/$name/colors.txt" "$hold" << 'PY'
import sys
frames_path, colors_path, hold = sys.argv[1], sys.argv[2], float(sys.argv[3])
LIGHT = {"255 0 255 170", "#aa00aa"}
NAMES = {"255 85 85 255": "F", "#ff5555": "F", "0 0 0 0": "B", "#000000": "B"}

def run_of(changes):
    """The colours of the strobe run, from its first flash to the light
    again after it, with their times in ms."""
    run = []
    for t, value in changes:
        if not run and NAMES.get(value) != "F":
            continue
        if value in LIGHT:
            return run, t / 1e6
        run.append((t / 1e6, NAMES.get(value, value)))
    return run, None

frames = [(int(l.split(" ", 1)[0]), l.split(" ", 1)[1].strip())
          for l in open(frames_path) if l[:1].isdigit()]
colors = [(int(t), c) for t, c in (l.split() for l in open(colors_path)) if t != "status"]
lights, lights_end = run_of(frames)
screen, _ = run_of(colors)
problems = []
sequence = "".join(c for _, c in lights)
# About 3 s of run: a colour every 25 to 40 ms, or every 150 under the long hold.
if len(sequence) < (10 if hold > 100 else 20):
    problems.append(f"only {len(sequence)} colours reached the receiver")
if any(c not in "FB" for c in sequence) or "FF" in sequence or "BB" in sequence:
    problems.append(f"the frames do not alternate flash and black: {sequence[:60]}")
# The last colour stays until the light again: its length is the run's end.
lengths = sorted(b[0] - a[0] for a, b in zip(lights, lights[1:]))
short = [x for x in lengths if x < hold - 1]
# A loaded machine may pass on a frame late, and the one after it on time;
# without the hold nearly every colour is short.
if lengths and (len(short) > len(lengths) // 4 or lengths[len(lengths) // 2] < hold - 1):
    problems.append(f"{len(short)} of {len(lengths)} colours shorter than {hold - 1} ms at the "
                    f"receiver (shortest {lengths[0]:.1f}, median {lengths[len(lengths) // 2]:.1f})")
# The stop: the run's last colour on the wire until the menu's light.
if lights and lights_end is not None and lights_end - lights[-1][0] < hold - 1:
    problems.append(f"the run's last colour ({lights[-1][1]}) stayed "
                    f"{lights_end - lights[-1][0]:.1f} ms before the menu's light")
screen_sequence = "".join(c for _, c in screen)
# At the run's end the lights take the model's black at once, while the
# screen may go straight to the light: the last rest is not compared.
if screen_sequence.rstrip("B") != sequence.rstrip("B"):
    problems.append(f"the screen showed {len(screen_sequence)} colours, the lights "
                    f"{len(sequence)}: {screen_sequence[:40]} / {sequence[:40]}")
print("; ".join(problems) if problems else
      f"ok: {len(sequence)} colours, shortest {lengths[0]:.1f} ms, median {lengths[len(lengths) // 2]:.1f} ms")
PY
  )
  case $verdict in
    ok:*) echo "$name: $verdict" ;;
    *) fail "$name: $verdict" ;;
  esac
}

# Preset 0 blips (no steps at all) under the default hold, 25 ms.
held preset-0 0 25
# Preset 4 (a 10 ms flash every 110 ms) under a longer one, both ways round.
held preset-4 4 40 --dmx-hold 40
held preset-4-screen 4 40 --flash-hold 40 --dmx-hold 30
# A hold longer than the flash's whole cycle: the stop finds a flash held.
held preset-4-long 4 150 --dmx-hold 150

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
