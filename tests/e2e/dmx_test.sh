#!/usr/bin/env bash
# End to end with a private olad: what reaches a receiving OLA client for
# each background change, the zeros at every ending, olad absent or gone,
# and a follower showing what a leader sends.
#   dmx_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 150 "$0" "$@"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/dmx_lib.sh"
dmx_require "$1"

work=$(mktemp -d)
socket="vantorel-dmx-$$"
x_pids=()  # the virtual display's server and window manager
cleanup() {
  for pid in "${x_pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  tmux -L "$socket" kill-server > /dev/null 2>&1 || true
  dmx_cleanup
}
trap cleanup EXIT
trap 'exit 124' TERM INT
dmx_start_olad

# A steady flash colour: the light behind the menu, the flash and the rest,
# on the four channels from 5 (the ones before them 0); all 0 after Q.
listen steady 3
launch steady '1,12,5\r\n' 'y\r4' --dmx 3@5
wait_frame steady '0 0 0 0 255 85 85 255' || fail "steady: the run sent no flash"
finish ' q'
end_listening steady
expect_status steady 0
has_frame steady light '0 0 0 0 255 0 255 170'
has_frame steady flash '0 0 0 0 255 85 85 255'
has_frame steady rest '0 0 0 0 0 0 0 0'
last_frame_is steady '0 0 0 0 0 0 0 0'

# Two patches in one universe share a frame; a universe of its own gets its own.
listen two 7
launch two '1,12,5\r\n' 'y\r' --dmx 7 --dmx 7@509 --dmx 8
wait_frame two '255 0 255 170' || fail "two: no light at the menu"
finish 'q'
end_listening two
has_frame two light "255 0 255 170 $(printf '0 %.0s' $(seq 1 504))255 0 255 170"

# Many universes go out in one pass: the last of 300 full universes gets the
# menu's light, and the zeros of every channel at the end.
many=()
for ((u = 1; u <= 300; u++)); do many+=(--dmx "$u@509"); done
listen many 300
launch many '1,12,5\r\n' 'y\r' "${many[@]}"
wait_frame many '255 0 255 170' || fail "many: no light at the menu on the last universe"
finish 'q'
end_listening many
expect_status many 0
has_frame many light "$(printf '0 %.0s' $(seq 1 508))255 0 255 170"
last_frame_is many "$(printf '0 %.0s' $(seq 1 511))0"

# A rainbow: every colour of the cycle in turn.
rainbow=('85 255 255 255' '255 85 255 255' '255 255 255 255' '85 255 85 255' \
  '255 85 85 255' '255 255 85 255')
listen rainbow 1
launch rainbow '1,100,5\r\n' 'y\r4' --dmx 1
for flash in "${rainbow[@]}"; do
  wait_frame rainbow "$flash" || break
done
finish ' q'
end_listening rainbow
for flash in "${rainbow[@]}"; do
  has_frame rainbow "rainbow colour" "$flash"
done
last_frame_is rainbow '0 0 0 0'

# A fatal error (the input ends inside an answer) after the light was sent.
listen fatal 1
launch fatal '1,12,5\r\n' 'y\rm12' --dmx 1
wait_frame fatal '255 0 255 170' || fail "fatal: no light at the menu"
finish ''
end_listening fatal
expect_status fatal 1
has_frame fatal light '255 0 255 170'
last_frame_is fatal '0 0 0 0'

# terminated NAME UNIVERSE ARGS...: SIGTERM in the middle of a run, once its
# first flash reached the receiver; the program's status in $status.
terminated() {
  local name=$1 universe=$2 program
  shift 2
  listen "$name" "$universe"
  prepare "$name" '1,12,5\r\n'
  mkfifo "$work/$name/keys"
  (cd "$work/$name" && exec timeout 20 "$binary" --dmx-server "$server" --dmx "$universe" "$@" \
    < keys > out.txt 2> err.txt) &
  program=$!
  exec 3> "$work/$name/keys"
  printf 'y\r4' >&3
  wait_frame "$name" '255 85 85 255' || fail "$name: no flash before the signal"
  kill -TERM "$program"
  set +e
  wait "$program"
  status=$?
  set -e
  exec 3>&-
  end_listening "$name"
  has_frame "$name" flash '255 85 85 255'
  last_frame_is "$name" '0 0 0 0'
}
terminated term 1
[ "$status" -ne 0 ] || fail "term: status 0 after SIGTERM"

# Many universes: a signal's zeros reach every one the start accepted, the
# last of 1,024 whole universes (512 channels each) too.
universes=()
for ((u = 1; u <= 1024; u++)); do universes+=(--dmx "$u@509"); done
listen many 1024
prepare many '1,12,5\r\n'
mkfifo "$work/many/keys"
(cd "$work/many" && exec timeout 30 "$binary" --dmx-server "$server" "${universes[@]}" \
  < keys > out.txt 2> err.txt) &
program=$!
exec 3> "$work/many/keys"
printf 'y\r' >&3
wait_frame many '255 0 255 170' || fail "many: the light never reached universe 1024"
kill -TERM "$program"
set +e
wait "$program"
status=$?
set -e
exec 3>&-
end_listening many
expect_status many 143
last=$(tail -n 1 "$work/many.channels")
[ "$last" = "$(printf '0 %.0s' $(seq 1 511))0" ] || fail "many: universe 1024 was left at '...${last: -24}'"

# No olad at the address: one line, status 1, nothing shown.
closed_port=$(free_port)
prepare absent '1,12,5\r\n'
set +e
(cd "$work/absent" && timeout 10 "$binary" --dmx 1 --dmx-server "127.0.0.1:$closed_port" < /dev/null > out.txt 2> err.txt)
status=$?
set -e
expect_status absent 1
[ "$(cat "$work/absent/err.txt")" = "vantorel: cannot reach olad at '127.0.0.1:$closed_port'" ] \
  || fail "absent: standard error is '$(cat "$work/absent/err.txt")'"
[ ! -s "$work/absent/out.txt" ] || fail "absent: something was shown: $(cat "$work/absent/out.txt")"

# A follower on a pseudo-terminal shows what a leader sends: exactly the
# leader's light, the flash, the rest. The leader's run starts once the
# follower shows its light, and so takes the leader's frames; the follower's
# key comes once it has shown the black after the flash.
prepare follower '1,12,5\r\n'
mkfifo "$work/follower/keys"
(cd "$work/follower" && exec timeout 30 /usr/bin/python3 "$here/pty_colors.py" - \
  "$binary" --terminal --follow-dmx 2@9 --dmx-server "$server" < keys > colors.txt) &
follower=$!
exec {follower_keys}> "$work/follower/keys"
launch leader '1,12,5\r\n' 'y\r' --dmx 2@9
wait_for_text "$work/follower/colors.txt" '#aa00aa' || fail "follower: the leader's light never came"
type_keys '4'
wait_for_text "$work/follower/colors.txt" '#ff5555' || fail "follower: the leader's flash never came"
finish ' q'
black_after_flash() { sed -n '/#ff5555/,$p' "$work/follower/colors.txt" | grep -q '#000000'; }
for ((i = 0; i < 200; i++)); do
  black_after_flash && break
  sleep 0.05
done
printf 'q' >&"$follower_keys"
exec {follower_keys}>&-
wait "$follower" || fail "follower: the pseudo-terminal runner failed"
colors=$(grep -v status "$work/follower/colors.txt" | cut -d' ' -f2 | tr '\n' ' ')
for color in '#aa00aa' '#ff5555' '#000000'; do
  grep -qF "$color" <<< "$colors" || fail "follower: never showed $color: $colors"
done
black_after_flash || fail "follower: no black after the flash: $colors"
grep -qx 'status 0' "$work/follower/colors.txt" || fail "follower: did not end with status 0 at a key"

# A follower in a window on a virtual display of its own: the leader's light
# fills it while the leader waits at its menu, black once the leader ends; a
# key ends the follower with status 0.
. "$here/../../tools/virtual_display.sh"
if command -v Xvfb > /dev/null && command -v xwd > /dev/null &&
  start_virtual_display "$work" follower-x 640 400 x_pids; then
  centre() { DISPLAY=$display timeout 20 xwd -root -silent | timeout 20 convert xwd:- -format '%[hex:p{320,200}]' info:-; }
  wait_centre() {
    local i
    for ((i = 0; i < 100; i++)); do
      [ "$(centre)" = "$1" ] && return 0
      sleep 0.1
    done
    return 1
  }
  prepare window '1,12,5\r\n'
  # As in the window test: in a sanitizer build the libraries behind the
  # window keep memory to the end, which is no leak of the program's.
  (cd "$work/window" && DISPLAY=$display ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    exec timeout 30 "$binary" --window --follow-dmx 4 \
    --dmx-server "$server" > out.txt 2> err.txt) &
  window_follower=$!
  # The leader waits at its menu until the follower was seen showing its light.
  wait_centre 000000 || fail "window follower: no black window at the start: $(centre)"
  prepare window-leader '1,12,5\r\n'
  mkfifo "$work/window-leader/keys"
  (cd "$work/window-leader" && exec timeout 30 "$binary" --dmx 4 --dmx-server "$server" \
    < keys > out.txt 2> err.txt) &
  window_leader=$!
  exec 4> "$work/window-leader/keys"
  printf 'y\r' >&4
  wait_centre AA00AA || fail "window follower: the light was not shown: $(centre)"
  printf 'q' >&4
  exec 4>&-
  wait "$window_leader" || true
  wait_centre 000000 || fail "window follower: not black after the leader ended: $(centre)"
  DISPLAY=$display timeout 10 xdotool key q || true
  set +e
  wait "$window_follower"
  status=$?
  set -e
  expect_status window-follower 0
  [ "$status" -eq 0 ] || cat "$work/window/err.txt"

  # Closing the follower's window (the window manager's close) ends it normally.
  (cd "$work/window" && DISPLAY=$display ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    exec timeout 30 "$binary" --window --follow-dmx 4 \
    --dmx-server "$server" > out.txt 2> err.txt) &
  window_follower=$!
  # The window is the program's, the child of its time limit.
  follower_window=
  for ((i = 0; i < 100; i++)); do
    follower_pid=$(pgrep -P "$window_follower" | head -1) || true
    follower_window=$(DISPLAY=$display timeout 10 xdotool search --onlyvisible --pid "${follower_pid:-0}" \
      2> /dev/null | head -1) || true
    [ -n "$follower_window" ] && break
    sleep 0.1
  done
  [ -n "$follower_window" ] || fail "closed follower: no window found"
  wait_centre 000000 || fail "closed follower: no black window at the start: $(centre)"
  DISPLAY=$display timeout 10 xdotool windowactivate --sync "$follower_window" || true
  DISPLAY=$display timeout 10 xdotool key alt+F4 || true
  set +e
  wait "$window_follower"
  status=$?
  set -e
  expect_status closed-follower 0
  [ ! -s "$work/window/err.txt" ] || fail "closed follower: standard error: $(cat "$work/window/err.txt")"

  # SIGTERM to a run in the window: the zeros go out, the signal's status.
  DISPLAY=$display ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    terminated window-term 5 --window
  expect_status window-term 143

  # The X server killed under a window at the menu: the fixture goes dark,
  # Xlib's one line, status 1. A server of its own, the others still serve.
  lost_x=()
  if start_xvfb "$work" lost-x 640 400 lost_x; then
    listen lost-x 6
    prepare lost-x '1,12,5\r\n'
    mkfifo "$work/lost-x/keys"
    (cd "$work/lost-x" && DISPLAY=$display ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      exec timeout 30 "$binary" --window --dmx 6 --dmx-server "$server" \
      < keys > out.txt 2> err.txt) &
    program=$!
    exec 3> "$work/lost-x/keys"
    printf 'y\r' >&3
    wait_frame lost-x '255 0 255 170' || fail "lost X server: the menu's light never came"
    kill -KILL "${lost_x[0]}"
    wait "${lost_x[0]}" 2> /dev/null || true
    set +e
    wait "$program"
    status=$?
    set -e
    exec 3>&-
    end_listening lost-x
    expect_status lost-x 1
    last_frame_is lost-x '0 0 0 0'
    [ "$(wc -l < "$work/lost-x/err.txt")" = 1 ] && grep -q "^X connection to $display broken" "$work/lost-x/err.txt" \
      || fail "lost X server: standard error is '$(cat "$work/lost-x/err.txt")'"
  else
    echo "lost X server: no second virtual display, case left out"
  fi
else
  echo "window follower: no virtual display, case left out"
fi

tm() { tmux -u -L "$socket" "$@"; }

# terminal_run NAME [KEY]: the program in a terminal of its own (tmux
# session NAME) sending to universe 1, at its menu once this returns, or in
# the run of KEY (default 4; - for none); its process id is in NAME/pid.txt,
# and its status is written to NAME/status.txt when it ends.
terminal_run() {
  local name=$1 key=${2:-4} i
  prepare "$name" '1,12,5\r\n'
  listen "$name" 1
  tm -f /dev/null new-session -d -s "$name" -x 80 -y 25 \
    "cd $work/$name && timeout --foreground 40 sh -c 'echo \$\$ > pid.txt; exec \"\$0\" \"\$@\"' $binary --terminal --dmx 1 --dmx-server $server 2> err.txt; echo \"status \$?\" > status.txt; sleep 30"
  for ((i = 0; i < 100; i++)); do
    tm capture-pane -p -t "$name" | grep -q 'color monitor' && break
    sleep 0.1
  done
  tm send-keys -t "$name" y Enter
  # The light is sent once the question is answered; the run is on at the first flash.
  wait_frame "$name" '255 0 255 170' || fail "$name: the menu's light never came"
  [ "$key" = - ] && return 0
  tm send-keys -t "$name" "$key"
  wait_frame "$name" '255 85 85 255' || fail "$name: the run did not start"
}

lost_line() { echo "vantorel: the connection to olad at '$server' was lost"; }
waiting_line() { echo "vantorel: waiting up to 10 s for olad at '$server' to take the zeros that turn the lights off"; }

# given_up NAME: the program of terminal_run NAME found olad gone (a close, or
# two seconds without an answer): the terminal is given back, standard error
# says so and that the zeros wait for olad.
given_up() {
  local name=$1 i
  for ((i = 0; i < 100; i++)); do
    grep -qF "$(waiting_line)" "$work/$name/err.txt" 2> /dev/null && break
    sleep 0.1
  done
  [ "$(cat "$work/$name/err.txt")" = "$(lost_line)"$'\n'"$(waiting_line)" ] \
    || fail "$name: standard error is '$(cat "$work/$name/err.txt")'"
  [ "$(tm display-message -p -t "$name" '#{alternate_on}')" = 0 ] \
    || fail "$name: the terminal was not given back"
}

# ended_as_lost NAME [LAST]: the program of terminal_run NAME ended within
# the ten seconds of its wait for olad with status 1, standard error the
# loss, the wait and LAST (a line) when given.
ended_as_lost() {
  local name=$1 expected i
  expected="$(lost_line)"$'\n'"$(waiting_line)${2:+$'\n'$2}"
  for ((i = 0; i < 150; i++)); do
    [ -s "$work/$name/status.txt" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/$name/status.txt" 2> /dev/null)" = "status 1" ] \
    || fail "$name: $(cat "$work/$name/status.txt" 2> /dev/null || echo 'still running')"
  [ "$(cat "$work/$name/err.txt")" = "$expected" ] \
    || fail "$name: standard error is '$(cat "$work/$name/err.txt")'"
}

# olad stopped (for a few seconds) during a run, and at the menu: it takes
# nothing more and answers nothing, yet the kernel keeps accepting frames for
# it for a long while. The program must not wait for it: after two seconds
# it gives the terminal back, and its zeros go once olad goes on, after the
# frames it still held, so the fixture is left dark.
for at in 4 -; do
  name=stopped-${at/-/menu}
  terminal_run "$name" "$at"
  kill -STOP "$OLAD_PID"
  given_up "$name"
  kill -CONT "$OLAD_PID"
  ended_as_lost "$name"
  end_listening "$name"
  last_frame_is "$name" '0 0 0 0'
  tm kill-session -t "$name" 2> /dev/null || true
done

# settling NAME: SIGTERM once the terminal was given back at the end, while
# the zeros wait for a stopped olad; olad goes on a moment later, while the
# signal's own zeros still wait for its answer. Status in $status.
settling() {
  local name=$1 lights i
  terminal_run "$name"
  lights=$(grep -c ' 255 0 255 170$' "$work/$name.frames")
  tm send-keys -t "$name" ' '
  # The menu's light again, then olad stops taking anything in.
  for ((i = 0; i < 100; i++)); do
    [ "$(grep -c ' 255 0 255 170$' "$work/$name.frames")" -gt "$lights" ] && break
    sleep 0.05
  done
  kill -STOP "$OLAD_PID"
  tm send-keys -t "$name" q
  for ((i = 0; i < 250; i++)); do
    [ "$(tm display-message -p -t "$name" '#{alternate_on}')" = 0 ] && break
    sleep 0.02
  done
  kill -TERM "$(cat "$work/$name/pid.txt")" 2> /dev/null || true
  for ((i = 0; i < 3; i++)); do
    kill -0 "$(cat "$work/$name/pid.txt")" 2> /dev/null || break
    sleep 0.05
  done
  kill -CONT "$OLAD_PID"
  for ((i = 0; i < 100; i++)); do
    [ -s "$work/$name/status.txt" ] && break
    sleep 0.1
  done
  status=$(sed -n 's/^status //p' "$work/$name/status.txt" 2> /dev/null)
  end_listening "$name"
  tm kill-session -t "$name" 2> /dev/null || true
}
# A loaded machine may end the settling before the signal comes (status 0):
# that try tells nothing, and another is made.
for try in 1 2 3; do
  settling "settling-$try"
  [ "${status:-}" = 0 ] || break
done
expect_status "settling-$try" 143
last_frame_is "settling-$try" '0 0 0 0'

# olad killed during a run in a terminal: the terminal back, one line, status 1.
terminal_run gone
# A follower of the same universe loses olad at the same moment.
(cd "$work/gone" && exec timeout 30 /usr/bin/python3 "$here/pty_colors.py" 25 q \
  "$binary" --terminal --follow-dmx 1 --dmx-server "$server" > follower.txt) &
gone_follower=$!
for ((i = 0; i < 100; i++)); do
  grep -q ' #' "$work/gone/follower.txt" 2> /dev/null && break
  sleep 0.1
done
stop_olad
given_up gone
# No olad comes back within the ten seconds: the last line says what may be lit.
ended_as_lost gone "vantorel: the lights on universe 1 may still be lit"
wait "$gone_follower" || true
grep -qx 'status 1' "$work/gone/follower.txt" || fail "gone: the follower did not end with status 1"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
