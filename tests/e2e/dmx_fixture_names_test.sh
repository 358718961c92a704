#!/usr/bin/env bash
# End to end: fixtures named from the fixture library. --list-fixtures and
# the lines for a name that means no mode or several, from the program
# without a screen; then with a private olad, leaders patched by name (two
# real definitions of Debian's qlcplus-data, skipped where it is absent, and
# one of our own in the user's folder): at the menu each fixture's channels
# carry what white, yellow and grey need, and at the end 0 on every channel
# of its footprint.
#   dmx_fixture_names_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 120 "$0" "$@"

here=$(cd "$(dirname "$0")" && pwd)
. "$here/dmx_lib.sh"
dmx_require "$1"

work=$(mktemp -d)
trap dmx_cleanup EXIT
trap 'exit 124' TERM INT
# The user's own definitions: ours, in a home of the test's own.
export HOME="$work/home"
mkdir -p "$HOME/.qlcplus/fixtures"
cp "$here/../lights/fixtures/Vantorel_Test/"*.qxf "$HOME/.qlcplus/fixtures/"

# answers NAME STATUS ARGS...: the program's standard output, error and
# status, without a screen.
answers() {
  local name=$1 expected=$2
  shift 2
  set +e
  timeout 20 "$binary" "$@" < /dev/null > "$work/$name.out" 2> "$work/$name.err"
  status=$?
  set -e
  expect_status "$name" "$expected"
}

answers list 0 --list-fixtures vantorel test par
printf -v expected '%s\n' "Vantorel Test/Strobe Par RGBW/6 Channel (6 channels)" \
  "Vantorel Test/Strobe Par RGBW/9 Channel (9 channels)" \
  "Vantorel Test/Strobe Par RGBW/Broken (2 channels; no layout: the mode names a channel 'Amber' the definition does not have)"
[ "$(cat "$work/list.out")" = "${expected%$'\n'}" ] || fail "list: $(cat "$work/list.out")"
[ ! -s "$work/list.err" ] || fail "list: standard error: $(cat "$work/list.err")"
answers list-none 1 --list-fixtures vantorel no-such-word
[ ! -s "$work/list-none.out" ] || fail "list-none: printed $(cat "$work/list-none.out")"
[ "$(wc -l < "$work/list-none.err")" -eq 1 ] || fail "list-none: $(cat "$work/list-none.err")"

answers several 2 --dmx "1:Vantorel Test/Strobe Par"
[ "$(cat "$work/several.err")" = "vantorel: invalid value '1:Vantorel Test/Strobe Par' for '--dmx': 'Vantorel Test/Strobe Par' names 3 fixture modes: Vantorel Test/Strobe Par RGBW/6 Channel, Vantorel Test/Strobe Par RGBW/9 Channel, Vantorel Test/Strobe Par RGBW/Broken (--list-fixtures lists them; name one with MAKER/MODEL/MODE); try 'vantorel --help'" ] \
  || fail "several: $(cat "$work/several.err")"
answers unknown 2 --dmx "1@5:Vantorel Test/Strobe Par RGBW/7 Channel"
grep -qx "vantorel: invalid value '1@5:Vantorel Test/Strobe Par RGBW/7 Channel' for '--dmx': no fixture in the library is named 'Vantorel Test/Strobe Par RGBW/7 Channel' (nearest: Vantorel Test/Strobe Par RGBW/6 Channel, .*); try 'vantorel --help'" "$work/unknown.err" \
  || fail "unknown: $(cat "$work/unknown.err")"
answers refused 2 --follow-dmx "1:vantorel-test/flash"
grep -q "no layout: its shutter or strobe channel 'Rate' has no range that keeps the light on" "$work/refused.err" \
  || fail "refused: $(cat "$work/refused.err")"
answers too-far 2 --dmx "1@505:Strobe Par RGBW/9 Channel"
grep -q "channel 505 leaves no room for the 9 channels of 'Vantorel Test/Strobe Par RGBW/9 Channel' (1 to 504)" "$work/too-far.err" \
  || fail "too-far: $(cat "$work/too-far.err")"
for name in list-none several unknown refused too-far; do
  [ "$(wc -l < "$work/$name.err")" -eq 1 ] || fail "$name: not one line: $(cat "$work/$name.err")"
done

dmx_start_olad

# lights NAME LIGHT ARGS...: a leader at its menu on the light colour
# LIGHT (15 white, 14 yellow, 7 grey), quit at once.
lights() {
  local name=$1 light=$2
  shift 2
  listen "$name" 1
  launch "$name" "1,15,$light\r\n" 'y\rq' "$@"
  finish ''
  end_listening "$name"
  expect_status "$name" 0
}

# Our own 9-channel par at channel 3: a 16-bit dimmer, the strobe held at the
# middle of its "No Effect", the program at its "No function".
own=(--dmx "1@3:vantorel test/strobe par rgbw/9 channel")
lights own-white 15 "${own[@]}"
has_frame own-white white '0 0 255 255 0 0 0 255 7 14 0'
lights own-grey 7 "${own[@]}"
has_frame own-grey grey '0 0 170 170 0 0 0 255 7 14 0'
last_frame_is own-grey '0 0 0 0 0 0 0 0 0 0 0'

if [ -z "$(ls /usr/share/qlcplus/fixtures 2> /dev/null)" ]; then
  echo "SKIP: the real definitions: qlcplus-data is not installed"
else
  # An RGBAW+UV par in its 12-channel mode at channel 1, a moving head with
  # fine pan and tilt and a 16-bit dimmer at channel 20.
  real=(--dmx "1@1:Chauvet/SlimPAR Pro H USB/12 Channel" --dmx "1@20:Robe/Robin 100 LEDBeam/Mode 2 - RGBW")
  gap='0 0 0 0 0 0 0'
  lights white 15 "${real[@]}"
  has_frame white white "255 0 0 0 0 255 0 7 7 15 0 0 $gap 128 0 128 0 0 0 0 0 0 0 0 0 255 255 0 0 239 255 255"
  lights yellow 14 "${real[@]}"
  has_frame yellow yellow "255 0 0 0 170 85 0 7 7 15 0 0 $gap 128 0 128 0 0 0 170 170 170 170 0 0 85 85 0 0 239 255 255"
  lights grey 7 "${real[@]}"
  has_frame grey grey "170 0 0 0 0 255 0 7 7 15 0 0 $gap 128 0 128 0 0 0 0 0 0 0 0 0 255 255 0 0 239 170 170"
  last_frame_is grey "$(printf '0 %.0s' $(seq 37))0"
fi

# A follower patched past the end of the leader's frames: one line on
# standard error, once, and black. Both wait on keys of their own.
prepare short-leader '1,15,15\r\n'
prepare short-follower ''
mkfifo "$work/short-leader/keys" "$work/short-follower/keys"
(cd "$work/short-follower" && exec timeout 30 "$binary" --follow-dmx 1@100:rgb \
  --dmx-server "$server" < keys > out.txt 2> err.txt) &
follower=$!
exec 4> "$work/short-follower/keys"
(cd "$work/short-leader" && exec timeout 30 "$binary" --dmx 1:rgb --dmx-server "$server" \
  < keys > out.txt 2> err.txt) &
leader=$!
exec 3> "$work/short-leader/keys"
printf 'y\r' >&3
for ((i = 0; i < 100; i++)); do
  [ -s "$work/short-follower/err.txt" ] && break
  sleep 0.05
done
# Past the leader's next refresh: the line is still one.
listen short 1
wait_frame short '255 255 255' || fail "short: no refresh of the leader's light"
end_listening short
printf 'q' >&4
printf 'q' >&3
exec 3>&- 4>&-
wait "$follower" || fail "short: the follower did not end with status 0"
wait "$leader" || fail "short: the leader did not end with status 0"
[ "$(cat "$work/short-follower/err.txt")" = "vantorel: universe 1 carried 3 channels, but the patch reads channels 100 to 102; what is not there counts as 0" ] \
  || fail "short: standard error: '$(cat "$work/short-follower/err.txt")'"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
