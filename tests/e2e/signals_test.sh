#!/usr/bin/env bash
# End to end: every signal whose default action ends the process, sent to
# the program at its menu in a terminal of its own (a pseudo-terminal) with
# a fixture patched through a private olad: the fixture goes dark, the
# terminal is given back, and the program ends by that signal (128 + n).
# A signal the program was started ignoring stays ignored; a terminal that
# no longer reads does not keep a signal from ending the program.
#   signals_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/dmx_lib.sh"
dmx_require "$1"

work=$(mktemp -d)
trap dmx_cleanup EXIT
trap 'exit 124' TERM INT
dmx_start_olad

# A fixture with an open shutter channel: the menu's light (colour 5) is
# '255 0 255 170 255', dark is all five at 0.
patch=1:rgbio
dark='0 0 0 0 0'
listen fixture 1
prepare signals '1,15,5\r\n'

# ended NAME EXPECTED OPTIONS... SIGNAL: the program on a pseudo-terminal;
# once the fixture shows $lit (the menu's light unless set), the signal. The runner's report, its time left out, must match EXPECTED (an
# extended regular expression) and the fixture's last frame be dark.
ended() {
  local name=$1 expected=$2 runner frames i
  shift 2
  frames=$(wc -l < "$work/fixture.frames")
  rm -f "$work/go" "$work/report"
  # A sanitizer build would report the memory a killed process still held.
  (cd "$work/signals" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    exec timeout 40 /usr/bin/python3 "$here/pty_signal.py" --go "$work/go" "$@" \
    "$binary" --terminal --dmx "$patch" --dmx-server "$server" > "$work/report" 2>&1) &
  runner=$!
  for ((i = 0; i < 200; i++)); do
    tail -n +"$((frames + 1))" "$work/fixture.frames" | grep -q -- " ${lit:-255 0 255 170 255}\$" && break
    sleep 0.05
  done
  touch "$work/go"
  wait "$runner" || true
  echo "$name: $(cat "$work/report")"
  sed 's/ seconds [0-9.]*//' "$work/report" | grep -qxE -- "$expected" \
    || fail "$name: '$(cat "$work/report")', expected '$expected'"
  wait_last_frame "$dark" || fail "$name: the fixture was left at '$(last_channels)'"
}

last_channels() { tail -n 1 "$work/fixture.frames" | cut -d' ' -f2-; }
wait_last_frame() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(last_channels)" = "$1" ] && return 0
    sleep 0.03
  done
  return 1
}

# Each signal that ends the process by default, the real-time ones too,
# the crash signals among them (each with its core, were cores on).
for signal in HUP INT QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 ALRM TERM STKFLT \
  XCPU XFSZ VTALRM PROF IO PWR SYS RTMIN RTMIN+1 RTMAX; do
  number=$(kill -l "$signal")
  ended "$signal" "status $((128 + number)) signal $number settings yes screen yes" "$signal"
done

# The same in the middle of a run (preset 4: 10 ms of bright white).
lit='255 255 255 255 255' ended run-SEGV "status 139 signal 11 settings yes screen yes" \
  --run 4 '#ffffff' SEGV

# Started ignoring a signal (nohup, a background job): it stays ignored, and
# Q after it ends the program as ever.
ended ignored-HUP "status 0 signal 0 settings yes screen yes" --ignore HUP --then q HUP
ended ignored-USR1 "status 0 signal 0 settings yes screen yes" --ignore USR1 --then q USR1

# A terminal that no longer reads (stopped, a frozen connection): the program
# waits to write to it, and a signal still ends it, the fixture dark first,
# the terminal's settings given back; what gives back its screen is written
# only as far as the terminal takes it.
for signal in TERM INT HUP; do
  number=$(kill -l "$signal")
  ended "stalled-$signal" "status $((128 + number)) signal $number settings yes screen (yes|no)" \
    --stall "$signal"
done

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
