#!/usr/bin/env bash
# End to end with redirected standard input and output: the keys are the
# bytes of the input, the transcript is the output.
#   redirected_test.sh path/to/vantorel
set -euo pipefail
binary=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME SETUP KEYS: runs the program with KEYS as its input, in a fresh
# directory holding SETUP as DIREVO.DAT (none when SETUP is "-").
run() {
  local name=$1 setup=$2 keys=$3
  rm -rf "$work/$name" && mkdir "$work/$name"
  [ "$setup" = "-" ] || printf '%b' "$setup" > "$work/$name/DIREVO.DAT"
  set +e
  (cd "$work/$name" && printf '%b' "$keys" | timeout 20 "$binary" > out.txt 2> err.txt)
  status=$?
  set -e
  out="$work/$name/out.txt"
  err="$work/$name/err.txt"
}

expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1"; }
expect_line() { grep -qxF -- "$2" "$out" || fail "$1: no line '$2' in the transcript"; }

# Start-up, the menu, a run stopped by a key, and quitting at the menu.
run startup '1,15,5\r\n' 'y\r4 q'
expect_status 0 startup
expect_line startup 'Do you have a color monitor? (Y/N) y'
expect_line startup '   Vantorel Version 2.30'
expect_line startup 'F: Change Color Of Flash'
expect_line startup 'LIGHT ON'

# The end of the input at the menu ends the program normally.
run end_at_menu '1,15,5\r\n' 'n\r'
expect_status 0 end_at_menu
expect_line end_at_menu 'L: Light (ON/OFF)'

# A save writes the file's exact bytes; a monochrome answer makes the flash 7.
run save '.5,12,3\r\n' 'n\rdq'
expect_status 0 save
expect_line save 'Writing setup to disk...'
[ "$(od -An -tx1 "$work/save/DIREVO.DAT" | tr -d ' \n')" = "2e352c372c330d0a" ] \
  || fail "save: DIREVO.DAT is $(od -An -tx1 "$work/save/DIREVO.DAT")"

# The computer-speed menu, then a save.
run speed '1,15,5\r\n' 'y\rs5\rdq'
expect_status 0 speed
expect_line speed 'Current Setting:  2 '
[ "$(cat "$work/speed/DIREVO.DAT")" = $'4,15,5\r' ] || fail "speed: file $(cat -A "$work/speed/DIREVO.DAT")"

# A missing setup file: the report in the transcript and on standard error,
# no key wait, status 1.
run missing - 'y\r'
expect_status 1 missing
grep -q 'File not found in module ROVOVE4  at address [0-9A-F]\{4\}:[0-9A-F]\{4\}' "$err" \
  || fail "missing: report not on standard error: $(cat "$err")"
grep -q 'File not found in module ROVOVE4  at add' "$out" || fail "missing: report not in the transcript"
grep -q 'Hit any key' "$out" && fail "missing: waited for a key with redirected streams"
# The hint names a default that is there: run from its build, the source tree's.
hint=$(sed -n 's/^A default setup file can be copied from //p' "$err")
[ -f "$hint" ] && [ "$(cat "$hint")" = $'1,15,5\r' ] || fail "missing: hint names '$hint'"

# Ctrl-C while typing an answer: *Break* after the typed text, status 130.
run break '1,15,5\r\n' 'y\rm12\003'
expect_status 130 break
expect_line break 'HOW LONG OF FLASH? (0-1500) 12*Break*'

# The end of the input inside a line is the fatal "Input past end of file".
run past_end '1,15,5\r\n' 'y\rm12'
expect_status 1 past_end
grep -q 'Input past end of file in module ROVOVE4  at address' "$err" || fail "past_end: $(cat "$err")"

# An empty setup file is "Input past end of file" at start-up.
run empty_setup '' 'y\r'
expect_status 1 empty_setup
grep -q 'Input past end of file' "$err" || fail "empty_setup: $(cat "$err")"

# No keyboard at all, as under cron or a service: no graphical display and
# standard input the null device (or closed). The first question meets the end
# of the input at once: "Input past end of file", status 1.
for input in null closed; do
  rm -rf "$work/nokeys" && mkdir "$work/nokeys" && printf '1,15,5\r\n' > "$work/nokeys/DIREVO.DAT"
  set +e
  if [ "$input" = null ]; then
    (cd "$work/nokeys" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$binary" \
      < /dev/null > out.txt 2> err.txt)
  else
    (cd "$work/nokeys" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$binary" \
      <&- > out.txt 2> err.txt)
  fi
  status=$?
  set -e
  expect_status 1 "no keyboard ($input)"
  grep -q '^Input past end of file in module ROVOVE4  at address' "$work/nokeys/err.txt" \
    || fail "no keyboard ($input): $(cat "$work/nokeys/err.txt")"
  grep -q 'Hit any key' "$work/nokeys/out.txt" && fail "no keyboard ($input): waited for a key"
done

# A command line that makes no sense: one line on standard error, status 2,
# nothing started.
usage() {
  local line=$1
  shift
  set +e
  timeout 20 "$binary" "$@" < /dev/null > "$work/usage.out" 2> "$work/usage.err"
  status=$?
  set -e
  expect_status 2 "options $*"
  [ "$(cat "$work/usage.err")" = "$line" ] && [ ! -s "$work/usage.out" ] \
    || fail "options $*: $(cat "$work/usage.err" "$work/usage.out")"
}
usage "vantorel: unknown option '--x'; try 'vantorel --help'" --x
usage "vantorel: --window and --terminal cannot be used together; try 'vantorel --help'" \
  --window --terminal

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "redirected end-to-end: all passed"
