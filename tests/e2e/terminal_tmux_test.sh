#!/usr/bin/env bash
# End to end in a real terminal: tmux runs the program in a pane of its own
# server, the test types with send-keys and reads the screen with
# capture-pane.
#   terminal_tmux_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 150 "$0" "$@"

if ! command -v tmux > /dev/null; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

binary=$(realpath "$1")
work=$(mktemp -d)
socket="vantorel-e2e-$$"
tm() { tmux -u -L "$socket" "$@"; }
cleanup() {
  tmux -L "$socket" kill-server > /dev/null 2>&1 || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM INT  # the time limit: still clean up

failures=0
fail() {
  echo "FAIL: $*"
  echo "--- the pane:"
  screen || true
  echo "---"
  failures=$((failures + 1))
}

# The pane's screen as text, one line per row, trailing blanks removed.
screen() { tm capture-pane -p -t test; }
row() { screen | sed -n "${1}p"; }
pane() { tm display-message -p -t test "$1"; }

# wait_for TEXT [SECONDS]: until TEXT is on the screen.
wait_for() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if screen | grep -qF -- "$text"; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# wait_gone TEXT [SECONDS]: until TEXT has left the screen.
wait_gone() {
  local text=$1 limit=${2:-10} i
  for ((i = 0; i < limit * 20; i++)); do
    if ! screen | grep -qF -- "$text"; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# wait_prompt TEXT [SECONDS]: TEXT, which ends in a blank, is on the screen
# and the terminal's cursor waits right after it.
wait_prompt() {
  local text=$1 limit=${2:-10} trimmed=${1% } i found row_number row_text before
  for ((i = 0; i < limit * 20; i++)); do
    found=$(screen | grep -nF -- "$trimmed" | head -n 1 || true)
    if [ -n "$found" ]; then
      row_number=${found%%:*}
      row_text=${found#*:}
      before=${row_text%%"$trimmed"*}
      if [ "$(pane '#{cursor_flag} #{cursor_x} #{cursor_y}')" = \
        "1 $((${#before} + ${#text})) $((row_number - 1))" ]; then
        return 0
      fi
    fi
    sleep 0.05
  done
  return 1
}

keys() { tm send-keys -t test "$@"; }
typed() { tm send-keys -t test -l "$1"; }
alternate_on() { pane '#{alternate_on}'; }

prompt='$ '
# start: a fresh pane of 80x25 running a plain shell in the work directory.
# A session that lives as long as the script keeps the server up while
# the test's own session is replaced: a server that has just lost its last
# session may exit under the next new-session.
start() {
  tm has-session -t keep > /dev/null 2>&1 || tm -f /dev/null new-session -d -s keep -x 80 -y 25
  tm kill-session -t test > /dev/null 2>&1 || true
  tm new-session -d -s test -x 80 -y 25 -c "$work" \
    "env -i PATH='$PATH' HOME='$work' LANG=C.UTF-8 TERM=screen PS1='$prompt' bash --norc --noprofile -i"
  wait_for '$' || fail "start: no shell prompt"
}

# run_program: runs the program from the shell through run.sh, which notes
# the terminal settings before and after (an interactive shell would mend
# them itself) and the program's pid.
run_program() {
  rm -f "$work/before.txt" "$work/after.txt" "$work/settings.txt" "$work/pid.txt"
  typed 'sh run.sh'
  keys Enter
}
cat > "$work/run.sh" << EOF
stty -g > before.txt
sh -c 'echo \$\$ > pid.txt; exec "\$0" --terminal' "$binary"
echo "status=\$?"
stty -g > after.txt
stty -a > settings.txt
EOF

# settings_given_back: the terminal settings after the program are those before.
settings_given_back() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$work/settings.txt" ] && break
    sleep 0.05
  done
  cmp -s "$work/before.txt" "$work/after.txt" || return 1
  grep -qw 'echo' "$work/settings.txt" && grep -qw 'icanon' "$work/settings.txt" \
    && grep -qw 'isig' "$work/settings.txt" && grep -qw 'ixon' "$work/settings.txt"
}

printf '1,15,5\r\n' > "$work/DIREVO.DAT"

# --- the question, the colour menu, a strobe run, a line edited, the end ---
start
run_program
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "the question is not shown"
[ "$(alternate_on)" = 1 ] || fail "the program does not run on the alternate screen"
typed 'y'
keys Enter
wait_for '   Vantorel Version 2.30' || fail "no menu after y"
wait_for 'F: Change Color Of Flash' || fail "no colour menu after y"
# The 40-column grid is centred in the 80-column pane.
[ "$(row 1)" = "$(printf '%23s' '')Vantorel Version 2.30" ] || fail "the menu is not centred"
[ "$(pane '#{cursor_flag}')" = 0 ] || fail "the cursor is shown at the menu"

# A strobe run clears the screen until a key stops it.
typed '4'
wait_gone 'Vantorel Version 2.30' || fail "the strobe run did not start"
typed 'x'
wait_for '   Vantorel Version 2.30' || fail "the menu did not come back after the run"

# A line edited with the arrows, Home and Backspace: 1234, Left Left,
# Backspace (134), Home, 9 over the 1 (934).
typed 'M'
wait_prompt 'HOW LONG OF FLASH? (0-1500) ' || fail "no flash prompt after M"
typed '1234'
keys Left Left BSpace Home
typed '9'
wait_for 'HOW LONG OF FLASH? (0-1500) 934' || fail "the edited line is not 934"
keys Enter
wait_prompt 'HOW LONG OF REST? (0-1500) ' || fail "934 was not accepted"
typed '1'
keys Enter
wait_gone 'HOW LONG OF REST?' || fail "the manual run did not start"
typed ' '
wait_for '   Vantorel Version 2.30' || fail "the menu did not come back after the manual run"

# Quit: the closing screen stays on the normal screen, the shell's prompt at
# row 10 above the bar.
typed 'Q'
wait_for 'status=0' || fail "the program did not end with status 0"
[ "$(alternate_on)" = 0 ] || fail "the alternate screen was not left"
bar=$(printf '█%.0s' $(seq 79))
for r in 18 19 20 21 22 23; do
  [ "$(row "$r")" = "$bar" ] || fail "row $r of the closing screen is not the bar"
done
[[ "$(row 10)" == "status=0"* ]] || fail "the shell does not continue at row 10"
settings_given_back || fail "the terminal settings differ after the end"

# --- the monochrome menu ---
start
run_program
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "mono: the question is not shown"
typed 'n'
keys Enter
wait_for 'L: Light (ON/OFF)' || fail "no monochrome menu after n"
screen | grep -qF 'F: Change Color Of Flash' && fail "the monochrome menu offers the flash colour"
keys Escape
wait_for 'status=0' || fail "mono: Esc did not end the program"

# --- SIGTERM during a run gives the terminal back ---
start
typed 'echo before the run'
keys Enter
run_program
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "signal: the question is not shown"
typed 'y'
keys Enter
wait_for '   Vantorel Version 2.30' || fail "signal: no menu"
typed '0'
wait_gone 'Vantorel Version 2.30' || fail "signal: the strobe run did not start"
kill -TERM "$(cat "$work/pid.txt")"
wait_for 'status=143' || fail "SIGTERM did not end the program by the signal"
[ "$(alternate_on)" = 0 ] || fail "signal: the alternate screen was not left"
settings_given_back || fail "signal: the terminal settings were not given back"
[ "$(pane '#{cursor_flag}')" = 1 ] || fail "signal: the cursor is still hidden"
# The user's screen is back as it was before the program.
screen | grep -qxF "before the run" || fail "signal: the user's screen did not come back"

# The pane's terminal settings that tell raw mode from the user's own.
line_mode() {
  stty -a < "$(pane '#{pane_tty}')" | tr ' ' '\n' | grep -xE -- '-?(icanon|echo|isig|icrnl)' | sort | tr '\n' ' '
}
user_mode='echo icanon icrnl isig '
raw_mode='-echo -icanon -icrnl -isig '

# wait_mode MODE: until the pane's terminal is in MODE.
wait_mode() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(line_mode)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# stopped_and_given_back WHAT: after kill -TSTP the terminal is the user's.
stopped_and_given_back() {
  wait_mode "$user_mode" || fail "$1: the terminal stays raw while stopped: $(line_mode)"
  [ "$(alternate_on)" = 0 ] || fail "$1: the alternate screen stays while stopped"
  [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$1: the cursor stays hidden while stopped"
  screen | grep -qxF "before the run" || fail "$1: the user's screen is not shown while stopped"
}

# taken_again WHAT: after kill -CONT, raw mode and the alternate screen are
# back.
taken_again() {
  wait_mode "$raw_mode" || fail "$1: not raw after continuing: $(line_mode)"
  [ "$(alternate_on)" = 1 ] || fail "$1: no alternate screen after continuing"
}

# --- stop and continue: at the menu, in a line, during a run ---
start
typed 'echo before the run'
keys Enter
run_program
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "stop: the question is not shown"
typed 'y'
keys Enter
wait_for '   Vantorel Version 2.30' || fail "stop: no menu"
pid=$(cat "$work/pid.txt")
kill -TSTP "$pid"
stopped_and_given_back "menu"
kill -CONT "$pid"
taken_again "menu"
wait_for '   Vantorel Version 2.30' || fail "menu: the menu is not drawn again after continuing"
[ "$(pane '#{cursor_flag}')" = 0 ] || fail "menu: the cursor is shown after continuing"

typed 'M'
wait_prompt 'HOW LONG OF FLASH? (0-1500) ' || fail "stop: no flash prompt"
typed '12'
wait_for 'HOW LONG OF FLASH? (0-1500) 12' || fail "stop: 12 is not echoed"
kill -TSTP "$pid"
stopped_and_given_back "line"
kill -CONT "$pid"
taken_again "line"
wait_for 'HOW LONG OF FLASH? (0-1500) 12' || fail "line: the line is not drawn again"
[ "$(pane '#{cursor_flag} #{cursor_x}')" = "1 50" ] || fail "line: the cursor is not after 12"
typed '3'
keys Enter
wait_prompt 'HOW LONG OF REST? (0-1500) ' || fail "line: the line does not go on after continuing"
screen | grep -qF 'HOW LONG OF FLASH? (0-1500) 123' || fail "line: the line is not 123"
typed '5'
keys Enter

wait_gone 'HOW LONG OF REST?' || fail "stop: the manual run did not start"
kill -TSTP "$pid"
stopped_and_given_back "run"
kill -CONT "$pid"
taken_again "run"
typed ' '
wait_for '   Vantorel Version 2.30' || fail "run: the run does not take keys after continuing"
keys Escape
wait_for 'status=0' || fail "stop: the program did not end with status 0"
settings_given_back || fail "stop: the terminal settings differ after the end"

# --- the shell's own job control: suspended, then fg ---
# The job is the program itself (sh execs it), its pid noted on the way.
start
rm -f "$work/pid.txt"
typed "sh -c 'echo \$\$ > pid.txt; exec \"\$0\" --terminal' '$binary'"
keys Enter
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "fg: the question is not shown"
pid=$(cat "$work/pid.txt")
kill -TSTP "$pid"
wait_for 'Stopped' || fail "fg: the shell does not report the job stopped"
[ "$(alternate_on)" = 0 ] || fail "fg: the alternate screen stays while stopped"
typed 'fg'
keys Enter
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "fg: the question is not back after fg"
typed 'n'
keys Enter
wait_for 'L: Light (ON/OFF)' || fail "fg: keys do not reach the program after fg"
# SIGSTOP reaches no handler; the shell takes the terminal, and fg gives the
# program raw mode and its picture again.
kill -STOP "$pid"
wait_for 'Stopped' || fail "fg: the shell does not report the job stopped by SIGSTOP"
typed 'fg'
keys Enter
wait_mode "$raw_mode" || fail "fg: not raw after SIGSTOP and fg: $(line_mode)"
wait_for 'L: Light (ON/OFF)' || fail "fg: the menu is not drawn again after SIGSTOP and fg"
keys Escape
wait_gone 'L: Light (ON/OFF)' || fail "fg: the program did not end"

# --- no screen: keys from the terminal, the transcript into a pipe, SIGTERM ---
cat > "$work/piped.sh" << EOF
stty -g > before.txt
sh -c 'echo \$\$ > pid.txt; exec "\$0"' "$binary" | cat > transcript.txt
stty -g > after.txt
stty -a > settings.txt
echo "piped done"
EOF
start
rm -f "$work/before.txt" "$work/after.txt" "$work/settings.txt" "$work/pid.txt"
typed 'sh piped.sh'
keys Enter
for ((i = 0; i < 200; i++)); do
  grep -qF 'Do you have a color monitor?' "$work/transcript.txt" 2> /dev/null && break
  sleep 0.05
done
grep -qF 'Do you have a color monitor?' "$work/transcript.txt" || fail "piped: no question in the transcript"
wait_mode "$raw_mode" || fail "piped: the keys' terminal is not raw: $(line_mode)"
kill -TERM "$(cat "$work/pid.txt")"
wait_for 'piped done' || fail "piped: SIGTERM did not end the program"
settings_given_back || fail "piped: SIGTERM left the terminal raw"

# --- terminfo: a terminal that cannot place the cursor, one without an
# alternate screen ---
start
typed "TERM=dumb '$binary' --terminal; echo status=\$?"
keys Enter
wait_for 'status=1' || fail "dumb: the program was not refused with status 1"
screen | grep -qxF "vantorel: the terminal type 'dumb' cannot place the cursor" \
  || fail "dumb: no one-line reason"
[ "$(alternate_on)" = 0 ] || fail "dumb: the alternate screen was entered"

start
typed "TERM=linux '$binary' --terminal; echo status=\$?"
keys Enter
wait_prompt 'Do you have a color monitor? (Y/N) ' || fail "linux: the question is not shown"
[ "$(alternate_on)" = 0 ] || fail "linux: the alternate screen was entered"
typed 'n'
keys Enter
wait_for 'L: Light (ON/OFF)' || fail "linux: no menu"
keys Escape
wait_for 'status=0' || fail "linux: the program did not end with status 0"
[ "$(alternate_on)" = 0 ] || fail "linux: the alternate screen is left behind"

# --- a terminal too small: the notice, keys kept, the picture after a resize ---
start
tm resize-window -t test -x 20 -y 10
run_program
wait_for 'at least 40x25' || fail "small: no notice in a 20x10 pane"
[ "$(row 5)" = " Make this terminal" ] || fail "small: the notice is not centred"
# The answer is typed while the notice is up, and the pane grows only once
# the program has read it (its count of bytes read has gone up by two).
bytes_read() { sed -n 's/^rchar: //p' "/proc/$(cat "$work/pid.txt")/io"; }
before=$(bytes_read)
typed 'y'
keys Enter
for ((i = 0; i < 200; i++)); do
  [ "$(bytes_read)" -ge $((before + 2)) ] && break
  sleep 0.05
done
tm resize-window -t test -x 80 -y 25
wait_for '   Vantorel Version 2.30' || fail "small: no menu after the resize (the answer typed meanwhile was lost?)"
screen | grep -qF 'Make this terminal' && fail "small: the notice stays after the resize"
tm resize-window -t test -x 60 -y 25
wait_for 'at least 40x25' 2 && fail "small: a 60x25 pane is too small for the menu"
tm resize-window -t test -x 39 -y 25
wait_for 'Make this terminal at least 40x25' || fail "small: no notice in a 39x25 pane"
typed 'Q'
wait_for 'status=0' || fail "small: the program did not end with status 0"
settings_given_back || fail "small: the terminal settings differ after the end"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "terminal end-to-end: all passed"
