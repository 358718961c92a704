#!/usr/bin/env bash
# End to end with a private olad, what a real rig needs: the frame sent
# again while nothing changes (at the menu, in a long rest), each fixture's
# channel layout, a follower reading a layout back, and the follower's word
# on standard error when the frames stop and come back.
#   dmx_fixtures_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 150 "$0" "$@"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/dmx_lib.sh"
dmx_require "$1"

work=$(mktemp -d)
pids=()  # leaders and followers started in the background
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2> /dev/null || true; kill "$pid" 2> /dev/null || true; done
  dmx_cleanup
}
trap cleanup EXIT
trap 'exit 124' TERM INT
dmx_start_olad

# longest_gap NAME FROM TO: the longest time in ms between two frames of
# NAME, from the first frame carrying FROM up to the first carrying TO
# after it (both as " CHANNELS" at the line's end): from one flash to the
# next, say.
longest_gap() {
  /usr/bin/python3 - "$work/$1.frames" "$2" "$3" << 'PY'
import sys
path, first, last = sys.argv[1], " " + sys.argv[2], " " + sys.argv[3]
times, on = [], False
for line in open(path):
    line = line.rstrip("\n")
    if not line[:1].isdigit():
        continue
    if not on and line.endswith(first):
        on = True
    elif on and line.endswith(last):
        times.append(int(line.split()[0]))
        break
    if on:
        times.append(int(line.split()[0]))
gaps = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
print(f"{max(gaps):.0f} {len(times)}" if gaps else "none 0")
PY
}

# at_most_every NAME MS FROM TO WHAT: frames came at least every MS ms.
at_most_every() {
  local gap frames
  read -r gap frames <<< "$(longest_gap "$1" "$3" "$4")"
  if [ "$gap" = none ] || [ "$gap" -gt "$2" ]; then
    fail "$1: $5: the longest time without a frame is $gap ms over $frames frames"
  fi
}

# At the main menu until the light has come five times: again at least
# every 1.1 s.
listen menu 1
launch menu '1,12,5\r\n' 'y\r' --dmx 1
wait_frame menu '255 0 255 170' 5 \
  || fail "menu: the light came $(grep -c ' 255 0 255 170$' "$work/menu.frames") times"
finish 'q'
end_listening menu
expect_status menu 0
at_most_every menu 1100 '255 0 255 170' '0 0 0 0' 'at the menu'

# A manual run resting 3 s (a rest of 300, ten steps each): the black again
# in the rest, at least every 1.1 s.
listen rest 1
launch rest '1,12,5\r\n' 'y\rm100\r300\r' --dmx 1
wait_frame rest '255 85 85 255' 2 || fail "rest: no second flash after the rest"
finish ' q'
end_listening rest
expect_status rest 0
at_most_every rest 1100 '255 85 85 255' '255 85 85 255' 'in a rest of 3 s'

# Four fixtures in one universe, each its own layout: a dimmer-first par, an
# RGBW bar, a dimmer, an RGB par with a shutter channel. The light (magenta,
# not at full scale), the flash, the rest, then zeros on every channel.
listen layouts 6
launch layouts '1,12,5\r\n' 'y\r4' --dmx 6:irgb --dmx 6@5:rgbw --dmx 6@9:i --dmx 6@10:rgbo
wait_frame layouts '255 255 85 85 170 0 0 85 255 255 85 85 255' || fail "layouts: the run sent no flash"
finish ' q'
end_listening layouts
expect_status layouts 0
has_frame layouts light '170 255 0 255 170 0 170 0 170 170 0 170 255'
has_frame layouts flash '255 255 85 85 170 0 0 85 255 255 85 85 255'
has_frame layouts rest '0 0 0 0 0 0 0 0 0 0 0 0 255'
last_frame_is layouts '0 0 0 0 0 0 0 0 0 0 0 0 0'

# A leader at its menu, then a follower of the same layout started on a
# pseudo-terminal, its standard error in a file: it shows exactly the
# leader's magenta within about a second (the leader's next refresh). The
# leader stopped: after 2.5 s one line on standard error, the magenta kept;
# going on again: one more line. A second follower, its standard error the
# terminal it draws in, writes those lines only once it has given the
# terminal back.
prepare leader '1,12,5\r\n'
mkfifo "$work/leader/keys"
(cd "$work/leader" && exec "$binary" --dmx 2@3:irgb --dmx-server "$server" < keys > out.txt 2> err.txt) &
leader=$!
pids+=("$leader")
exec 3> "$work/leader/keys"
printf 'y\r' >&3
listen leader 2
wait_frame leader '0 0 170 255 0 255' || fail "leader: no light at the menu"
prepare follower ''
started=$(/usr/bin/python3 -c 'import time; print(time.monotonic_ns())')
mkfifo "$work/follower/keys"
(cd "$work/follower" && exec timeout 40 /usr/bin/python3 "$here/pty_colors.py" - \
  sh -c 'exec "$0" "$@" 2> err.txt' "$binary" --terminal --follow-dmx 2@3:irgb \
  --dmx-server "$server" < keys > colors.txt) &
follower=$!
pids+=("$follower")
exec 4> "$work/follower/keys"
prepare follower-tty ''
mkfifo "$work/follower-tty/keys"
(cd "$work/follower-tty" && PTY_COLORS_RAW=raw.bin exec timeout 40 /usr/bin/python3 \
  "$here/pty_colors.py" - "$binary" --terminal --follow-dmx 2@3:irgb \
  --dmx-server "$server" < keys > colors.txt) &
follower_tty=$!
pids+=("$follower_tty")
exec 5> "$work/follower-tty/keys"
wait_for_text "$work/follower/colors.txt" '#aa00aa' || true
wait_for_text "$work/follower-tty/colors.txt" '#aa00aa' || fail "follower-tty: never showed #aa00aa"
seen=$(grep -m1 '#aa00aa' "$work/follower/colors.txt" | cut -d' ' -f1)
if [ -z "$seen" ]; then
  fail "follower: never showed #aa00aa: $(cut -d' ' -f2 "$work/follower/colors.txt" | tr '\n' ' ')"
elif [ $(((seen - started) / 1000000)) -gt 2500 ]; then
  fail "follower: the leader's light came $(((seen - started) / 1000000)) ms after the start"
fi
silence="vantorel: no DMX frame for 2.5 s; the last colour stays on the screen"
coming="vantorel: DMX frames are coming again"
kill -STOP "$leader"
wait_for_text "$work/follower/err.txt" "$silence" || true
[ "$(cat "$work/follower/err.txt")" = "$silence" ] \
  || fail "follower: standard error in the silence: '$(cat "$work/follower/err.txt")'"
kill -CONT "$leader"
wait_for_text "$work/follower/err.txt" "$coming" || true
# The frame after the one that ended the silence: the second follower has
# had that one too by then.
frames=$(grep -c ' 0 0 170 255 0 255$' "$work/leader.frames")
wait_frame leader '0 0 170 255 0 255' $((frames + 1)) || fail "leader: no frame after going on"
printf 'q' >&4
printf 'q' >&5
exec 4>&- 5>&-
wait "$follower" || fail "follower: the pseudo-terminal runner failed"
wait "$follower_tty" || fail "follower-tty: the pseudo-terminal runner failed"
printf 'q' >&3
exec 3>&-
wait "$leader" || fail "leader: did not end with status 0"
end_listening leader
grep -qx 'status 0' "$work/follower/colors.txt" || fail "follower: did not end with status 0 at a key"
colors=$(grep -v status "$work/follower/colors.txt" | cut -d' ' -f2 | uniq | tr '\n' ' ')
# Black at the start, then the magenta, kept through the silence.
[ "$colors" = "#000000 #aa00aa " ] || fail "follower: showed $colors"
printf -v expected '%s\n%s' "$silence" "$coming"
[ "$(cat "$work/follower/err.txt")" = "$expected" ] \
  || fail "follower: standard error: '$(cat "$work/follower/err.txt")'"
/usr/bin/python3 - "$work/follower-tty/raw.bin" "$expected" << 'PY' || fail "follower-tty: the lines came while the picture was up"
import sys
data, lines = open(sys.argv[1], "rb").read(), sys.argv[2].encode()
given_back = data.rfind(b"\x1b[?1049l")  # leaving the alternate screen
sys.exit(0 if 0 <= given_back < data.find(lines.replace(b"\n", b"\r\n")) else 1)
PY

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
