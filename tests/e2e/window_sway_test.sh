#!/usr/bin/env bash
# End to end: the window on sway, without a screen (wlroots' headless
# backend, two outputs) and sway, the program and the tools that talk to
# sway run as an unprivileged user: one window full screen on each output
# (as sway's tree says); keys typed by wtype, each through a virtual
# keyboard of its own that comes with the key and goes after it, 20 of them:
# the program never falls over, and each key is read as typed (the answers
# in the transcript, the colours on both outputs, the setup file saved); Q
# ends it with status 0 and nothing on standard error.
#   window_sway_test.sh path/to/vantorel
# Exit status 77 (skipped) when sway, wtype, grim or ImageMagick is missing,
# the build has no window on Wayland, or no unprivileged user can run sway.
set -euo pipefail

. "$(dirname "$0")/lib.sh"
e2e_start 150 "$0" "$@"
binary=$(realpath "$1")

skip_without sway swaymsg wtype grim convert python3 setpriv timeout
skip_unless_built "$binary" 'window (Wayland' "window on Wayland"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

work=$(mktemp -d)
sway_pid=""
app_pid=""
cleanup() {
  local pid
  for pid in "$app_pid" "$sway_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2> /dev/null || true
      wait "$pid" 2> /dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# As root, everything that talks to sway runs as nobody (sway refuses no
# root, but a compositor is a user's program, and so is the strobe): the
# work folder is theirs, and nothing else on the system changes. The
# runtime directory, with sway's sockets, is the test's own.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id nobody > /dev/null 2>&1; then
    echo "SKIP: running as root, and there is no user nobody to run sway as"
    exit 77
  fi
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  chmod 755 "$work"
  chown nobody "$work"
fi
if ! "${as_user[@]}" test -x "$binary"; then
  echo "SKIP: $(id -un 2> /dev/null || echo this user) cannot reach the program as nobody: $binary"
  exit 77
fi
runtime="$work/runtime"
"${as_user[@]}" mkdir -m 700 "$runtime" "$work/app"
: > "$work/sway.config"
# A clean environment: the caller's desktop is none of sway's business.
in_sway=(env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$runtime"
  ASAN_OPTIONS="$ASAN_OPTIONS" ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"})
"${as_user[@]}" "${in_sway[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman \
  sway -c "$work/sway.config" > "$work/sway.log" 2>&1 &
sway_pid=$!
socket="" ipc=""
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ] && kill -0 "$sway_pid" 2> /dev/null; do
  socket=$(cd "$runtime" && ls wayland-* 2> /dev/null | grep -v '\.lock$' | head -1) || true
  ipc=$(ls "$runtime"/sway-ipc.*.sock 2> /dev/null | head -1) || true
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  sleep 0.05
done
if [ -z "$socket" ] || [ -z "$ipc" ]; then
  echo "SKIP: sway could not be started: $(tail -5 "$work/sway.log")"
  exit 77
fi
in_sway+=(WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc")
on_sway() { "${as_user[@]}" "${in_sway[@]}" "$@"; }

printf '1,15,5\r\n' | on_sway tee "$work/app/DIREVO.DAT" > /dev/null
(cd "$work/app" && exec "${as_user[@]}" "${in_sway[@]}" VANTOREL_WINDOW_INFO=1 \
  "$binary" --window > "$work/transcript.txt" 2> "$work/errors.txt") &
app_pid=$!

running() { ps -o stat= -p "$app_pid" | grep -qv '^Z'; }
# shot OUTPUT: the colour of the output's corner and how many it shows.
shot() {
  on_sway timeout 10 grim -o "$1" "$work/shot.png" 2> /dev/null &&
    timeout 10 convert "$work/shot.png" -format '%[hex:p{0,0}] %k\n' info:-
}
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  while [ $SECONDS -lt $deadline ]; do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
fullscreen_views() {
  on_sway timeout 10 swaymsg -t get_tree | python3 -c 'import json, sys
def views(node, output=None):
    if node.get("type") == "output":
        output = node["name"]
    if node.get("app_id") == "vantorel":
        yield output, node.get("fullscreen_mode")
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from views(child, output)
print(" ".join(sorted(f"{o}:{m}" for o, m in views(json.load(sys.stdin)))))'
}
fullscreen_on_both() { [ "$(fullscreen_views)" = "HEADLESS-1:1 HEADLESS-2:1" ]; }
# colour_on COLOUR OUTPUT...: each output's corner shows COLOUR, and more
# than that colour (a menu, not a flash).
colour_on() {
  local colour=$1 output corner colours
  shift
  for output in "$@"; do
    read -r corner colours <<< "$(shot "$output")" || return 1
    [ "$corner" = "$colour" ] && [ "$colours" -gt 1 ] || return 1
  done
}
# typed KEY...: each key (a keysym's name) by a wtype of its own: a virtual
# keyboard made for the key and gone after it. The key is held a while, as a
# hand holds it: a press and its release both sent before the program could
# ask for the new keyboard would reach no one (the compositor's keyboard
# comes to the program only after its capabilities change), while a key
# still held then comes with the keyboard's first enter. The hold is below
# sway's repeat delay (600 ms), so no key repeats.
typed() {
  local key
  for key in "$@"; do
    on_sway timeout 10 wtype -P "$key" -s 250 -p "$key" || fail "wtype $key failed"
    running || { fail "the program ended at the keyboard of '$key': $(cat "$work/errors.txt")"; return 1; }
  done
}
answered() { grep -qF -- "$1" "$work/transcript.txt"; }

until_true 30 fullscreen_on_both ||
  fail "not one full-screen window on each output: $(fullscreen_views)"
until_true 30 answered 'Do you have a color monitor? (Y/N)' || fail "the question was not shown"
# 4 keys: a letter taken back, then the answer: the colour menu on the light
# colour 5 (magenta) on both outputs.
typed x BackSpace y Return
until_true 30 colour_on AA00AA HEADLESS-1 HEADLESS-2 ||
  fail "the colour menu is not on both outputs: $(shot HEADLESS-1) / $(shot HEADLESS-2)"
answered 'Do you have a color monitor? (Y/N) y' || fail "the answer was not y"
# 7 keys: a manual run of 12 and 34 steps, ended by a key.
typed m 1 2 Return
until_true 20 answered 'HOW LONG OF REST?' || fail "no second question"
typed 3 4 Return
answered 'HOW LONG OF FLASH? (0-1500) 12' || fail "the flash length was not 12"
until_true 20 answered 'HOW LONG OF REST? (0-1500) 34' || fail "the rest length was not 34"
typed a
# 6 keys: the computer speed 4 (3 times every delay), the light colour
# choice 2 (Medium Blue, colour 9) on both outputs; 2 more: the setup saved,
# and Q.
typed s
until_true 20 answered 'Number:' || fail "no computer speed question"
typed 4 Return l
until_true 20 answered 'NUMBER:' || fail "no light colour question"
typed 2 Return
until_true 30 colour_on 5555FF HEADLESS-1 HEADLESS-2 ||
  fail "the menu is not on the blue light on both outputs: $(shot HEADLESS-1) / $(shot HEADLESS-2)"
typed d
until_true 20 grep -q '^3,15,9' "$work/app/DIREVO.DAT" ||
  fail "the setup saved is $(od -c "$work/app/DIREVO.DAT" | head -2), not 3,15,9"
on_sway timeout 10 wtype -P q -s 250 -p q || fail "wtype q failed"
wait_app 20
[ "$status" -eq 0 ] || fail "Q: exit status $status, expected 0"
grep -v 'window(s)' "$work/errors.txt" | grep -q . && fail "standard error: $(cat "$work/errors.txt")"
kill -0 "$sway_pid" 2> /dev/null || fail "sway ended: $(tail -5 "$work/sway.log")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "window on sway: all passed"
