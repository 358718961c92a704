#!/usr/bin/env bash
# End to end with redirected standard input and output: the keys are the
# bytes of the input, the transcript is the output.
#   redirected_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"
binary=$(realpath "$1")
cases=$(dirname "$(realpath "$0")")/redirected
source_tree=$(realpath "$cases/../../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each folder in redirected/ is one case, compared whole so that a line too
# many, too few or out of order is caught:
#   DIREVO.DAT        the setup file the program starts with (none: no file)
#   keys              the bytes of standard input
#   transcript        standard output, byte for byte
#   status            the exit status
#   stderr            standard error ({source} for the source tree); none: empty
#   DIREVO.DAT.after  the setup file after the program; none: unchanged
# With UPDATE_CASES=1 the expected files are written from this test instead,
# for review in the diff.

# same CASE WHAT EXPECTED ACTUAL: compares two files, and shows how they differ.
same() {
  cmp -s "$3" "$4" && return
  fail "$1: $2 differs"
  diff -u --label expected --label actual "$3" "$4" | head -40 || true
}

for folder in "$cases"/*/; do
  name=$(basename "$folder")
  run_dir="$work/$name"
  mkdir "$run_dir"
  [ -e "$folder/DIREVO.DAT" ] && cp "$folder/DIREVO.DAT" "$run_dir/"
  set +e
  (cd "$run_dir" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$binary" \
    < "$folder/keys" > out.txt 2> err.txt)
  echo "$?" > "$run_dir/status.txt"
  set -e
  if [ -n "${UPDATE_CASES:-}" ]; then
    cp "$run_dir/out.txt" "$folder/transcript"
    cp "$run_dir/status.txt" "$folder/status"
    rm -f "$folder/stderr" "$folder/DIREVO.DAT.after"
    [ ! -s "$run_dir/err.txt" ] || sed "s|$source_tree|{source}|g" "$run_dir/err.txt" > "$folder/stderr"
    if [ -e "$run_dir/DIREVO.DAT" ] && ! cmp -s "$run_dir/DIREVO.DAT" "$folder/DIREVO.DAT" 2> /dev/null; then
      cp "$run_dir/DIREVO.DAT" "$folder/DIREVO.DAT.after"
    fi
  fi
  same "$name" "the transcript" "$folder/transcript" "$run_dir/out.txt"
  same "$name" "the status" "$folder/status" "$run_dir/status.txt"
  if [ -e "$folder/stderr" ]; then
    sed "s|{source}|$source_tree|g" "$folder/stderr" > "$run_dir/expected_err.txt"
  else
    : > "$run_dir/expected_err.txt"
  fi
  same "$name" "standard error" "$run_dir/expected_err.txt" "$run_dir/err.txt"
  if [ -e "$folder/DIREVO.DAT.after" ]; then
    same "$name" "the saved setup file" "$folder/DIREVO.DAT.after" "$run_dir/DIREVO.DAT"
  elif [ -e "$folder/DIREVO.DAT" ]; then
    same "$name" "the setup file" "$folder/DIREVO.DAT" "$run_dir/DIREVO.DAT"
  fi
done

expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1"; }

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

# A transcript that cannot be written: on a full disk one line on standard
# error at the first failed write, the program goes on to its end (Q), and the
# status says it failed. A reader that has gone away (a closed pipe, as `yes |
# head` meets) only ends the transcript: status 0, nothing said.
rm -rf "$work/transcript" && mkdir "$work/transcript" && printf '1,15,5\r\n' > "$work/transcript/DIREVO.DAT"
printf 'y\r1 q' > "$work/transcript/keys"
set +e
(cd "$work/transcript" && timeout 20 "$binary" < keys > /dev/full 2> err.txt)
status=$?
set -e
expect_status 1 "the transcript on a full disk"
[ "$(cat "$work/transcript/err.txt")" = "vantorel: the transcript cannot be written to standard output: No space left on device" ] \
  || fail "the transcript on a full disk: $(cat "$work/transcript/err.txt")"
set +e
(cd "$work/transcript" && timeout 20 python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
with open("keys", "rb") as keys:
    sys.exit(subprocess.run(sys.argv[1:], stdin=keys, stdout=write_end).returncode)
' "$binary" 2> err.txt)
status=$?
set -e
expect_status 0 "the transcript into a closed pipe"
[ ! -s "$work/transcript/err.txt" ] || fail "the transcript into a closed pipe: $(cat "$work/transcript/err.txt")"

# DIREVO.DAT that is no regular file: a pipe (without a writer the open
# would wait for one, with one the read would wait for its bytes) or a link to
# a device that never ends. Refused at once as a file that cannot be read is,
# and left as it was. Each case has a limit of its own well below the script's.
not_a_file_report="Path/File access error in module ROVOVE4  at address 1C11:0010
DIREVO.DAT must be a regular file that this user may read (not a directory, a pipe or a device)
A default setup file can be copied from $source_tree/share/DIREVO.DAT"
for kind in pipe held-pipe zero-link; do
  rm -rf "$work/notafile" && mkdir "$work/notafile"
  case $kind in
    pipe) mkfifo "$work/notafile/DIREVO.DAT" ;;
    held-pipe) mkfifo "$work/notafile/DIREVO.DAT" && exec {held}<> "$work/notafile/DIREVO.DAT" ;;
    zero-link) ln -s /dev/zero "$work/notafile/DIREVO.DAT" ;;
  esac
  set +e
  (cd "$work/notafile" && printf 'y\r' | timeout 10 "$binary" > out.txt 2> err.txt)
  status=$?
  set -e
  [ "$kind" = held-pipe ] && exec {held}<&-
  expect_status 1 "DIREVO.DAT as a $kind"
  [ "$(cat "$work/notafile/err.txt")" = "$not_a_file_report" ] \
    || fail "DIREVO.DAT as a $kind: $(cat "$work/notafile/err.txt")"
  [ -p "$work/notafile/DIREVO.DAT" ] || [ "$(readlink "$work/notafile/DIREVO.DAT")" = /dev/zero ] \
    || fail "DIREVO.DAT as a $kind: not left as it was"
done

# Saving over a pipe or a link to /dev/zero that took the file's place while
# the menu was shown: refused, and the pipe is not written. The keys come
# through a pipe of the test's own, so that D is typed only once the menu is
# there.
for kind in pipe zero-link; do
  rm -rf "$work/saveover" && mkdir "$work/saveover" && printf '1,15,5\r\n' > "$work/saveover/DIREVO.DAT"
  mkfifo "$work/saveover/keys"
  (cd "$work/saveover" && exec timeout 20 "$binary" < keys > out.txt 2> err.txt) &
  app_pid=$!
  exec {keys}> "$work/saveover/keys"
  printf 'y\r' >&$keys
  wait_for_text "$work/saveover/out.txt" 'Q: Quit' 15 || fail "saving over a $kind: no menu"
  rm "$work/saveover/DIREVO.DAT"
  case $kind in
    pipe) mkfifo "$work/saveover/DIREVO.DAT" && exec {held}<> "$work/saveover/DIREVO.DAT" ;;
    zero-link) ln -s /dev/zero "$work/saveover/DIREVO.DAT" ;;
  esac
  printf 'd' >&$keys
  exec {keys}>&-
  wait_app 20
  expect_status 1 "saving over a $kind"
  [ "$(cat "$work/saveover/err.txt")" = "Path/File access error in module ROVOVE4  at address 1C11:0124
DIREVO.DAT must be a regular file that this user may write (not a directory, a pipe or a device)" ] \
    || fail "saving over a $kind: $(cat "$work/saveover/err.txt")"
  if [ "$kind" = pipe ]; then
    [ -p "$work/saveover/DIREVO.DAT" ] || fail "saving over a pipe: the pipe is gone"
    written=$( (timeout 5 dd bs=64 count=1 iflag=nonblock <&$held 2> /dev/null || true) | wc -c)
    [ "$written" -eq 0 ] || fail "saving over a pipe: $written bytes went into it"
    exec {held}<&-
  else
    [ "$(readlink "$work/saveover/DIREVO.DAT")" = /dev/zero ] || fail "saving over a link to /dev/zero: the link is gone"
  fi
done

# --timing-log is opened before the setup is read: naming the setup file (by
# its name or another link), a pipe or a device is one line and status 2,
# with the setup left whole and nothing waiting for the pipe's reader.
rm -rf "$work/timinglog" && mkdir "$work/timinglog" && printf '1,15,5\r\n' > "$work/timinglog/DIREVO.DAT"
ln "$work/timinglog/DIREVO.DAT" "$work/timinglog/hard.log"
mkfifo "$work/timinglog/pipe.log"
for log in DIREVO.DAT hard.log pipe.log /dev/null; do
  set +e
  (cd "$work/timinglog" && printf 'y\rq' | timeout 10 "$binary" --timing-log "$log" > out.txt 2> err.txt)
  status=$?
  set -e
  expect_status 2 "--timing-log $log"
  case $log in
    /*) expected="vantorel: the timing log '$log' is not a regular file" ;;
    pipe.log) expected="vantorel: the timing log '$log' is not a regular file" ;;
    *) expected="vantorel: the timing log '$log' is the setup file DIREVO.DAT" ;;
  esac
  [ "$(cat "$work/timinglog/err.txt")" = "$expected" ] && [ ! -s "$work/timinglog/out.txt" ] \
    || fail "--timing-log $log: $(cat "$work/timinglog/err.txt")"
  [ "$(cat "$work/timinglog/DIREVO.DAT")" = $'1,15,5\r' ] || fail "--timing-log $log: the setup was eaten"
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
# What the words hold is shown, never obeyed: a terminal's title sequence
# and a line break in an option stay escaped, in one line.
usage $'vantorel: unknown option \'--\\x1b]0;pwned\\x07\'; try \'vantorel --help\'' $'--\e]0;pwned\a'
usage $'vantorel: invalid value \'1\\n0\' for \'--flash-hold\': a whole number of milliseconds from 0 to 1000; try \'vantorel --help\'' \
  --flash-hold $'1\n0'

# DISPLAY naming a display that cannot be opened, with a terminal's title
# sequence in its name: one line that shows the name escaped, then the
# transcript, status 0. Without a session bus SDL's libdbus then leaks in
# its attempt to start one (tests/lsan.supp), which the sanitizer build must
# not report as the program's.
if "$binary" --version | grep -q '^hosts: window'; then
  rm -rf "$work/baddisplay" && mkdir "$work/baddisplay" && printf '1,15,5\r\n' > "$work/baddisplay/DIREVO.DAT"
  set +e
  (cd "$work/baddisplay" && printf 'y\rq' | env -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY \
    XDG_RUNTIME_DIR= DISPLAY=$'\e]0;x\a:7' timeout 20 "$binary" > out.txt 2> err.txt)
  status=$?
  set -e
  expect_status 0 "a display that cannot be opened"
  [ "$(wc -l < "$work/baddisplay/err.txt")" -eq 1 ] \
    && grep -q "^vantorel: cannot open the display '\\\\x1b]0;x\\\\x07:7' .*; writing the transcript only$" "$work/baddisplay/err.txt" \
    || fail "a display that cannot be opened: $(cat -A "$work/baddisplay/err.txt")"
  grep -q 'Q: Quit' "$work/baddisplay/out.txt" || fail "a display that cannot be opened: no transcript"
fi

# --window where no graphical display is named at all: one line of its own
# (before any of SDL's), status 1, nothing shown. A build without the window
# says that instead.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR= timeout 20 "$binary" \
  --window < /dev/null > "$work/nodisplay.out" 2> "$work/nodisplay.err"
status=$?
set -e
expect_status 1 "--window with no display named"
if "$binary" --version | grep -q '^hosts: window'; then
  expected="vantorel: no graphical display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)"
else
  expected="vantorel: this build has no window host (SDL2 was not found when it was built)"
fi
[ "$(cat "$work/nodisplay.err")" = "$expected" ] && [ ! -s "$work/nodisplay.out" ] \
  || fail "--window with no display named: $(cat "$work/nodisplay.err" "$work/nodisplay.out")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "redirected end-to-end: all passed"
