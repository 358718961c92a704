# The preamble every end-to-end script starts with:
#   . "$(dirname "$0")/lib.sh"
#   e2e_start SECONDS "$0" "$@"
# A test runs the same wherever it is started: from a terminal, under make,
# in CI. So what the terminal or the desktop it was started from puts into
# the environment goes: make's note that its output is a terminal (which
# makes CMake colour its messages even into a file), forced colours, the
# terminal's type and size, the graphical displays, an enclosing tmux or
# make's job server. A script that needs one of them sets its own.
# Then the whole script runs under a hard time limit below the test runner's,
# so that its EXIT trap still ends what it started.

e2e_clean_environment() {
  unset MAKE_TERMOUT MAKE_TERMERR MAKEFLAGS MFLAGS MAKELEVEL \
    CLICOLOR CLICOLOR_FORCE CMAKE_COLOR_DIAGNOSTICS COLORTERM \
    TERM TERM_PROGRAM TERM_PROGRAM_VERSION COLUMNS LINES \
    DISPLAY WAYLAND_DISPLAY TMUX TMUX_PANE STY \
    SDL_VIDEODRIVER SDL_RENDER_DRIVER
}

# e2e_start SECONDS SCRIPT [ARG...]: cleans the environment and runs SCRIPT
# again under `timeout` (once: the run under the limit is marked); a limit
# reached is status 124, with the EXIT trap run.
e2e_start() {
  local seconds=$1 script=$2
  shift 2
  e2e_clean_environment
  if [ "${VANTOREL_E2E_LIMITED:-}" != "$script" ]; then
    export VANTOREL_E2E_LIMITED=$script
    exec timeout -k 5 "$seconds" bash "$script" "$@"
  fi
  trap 'exit 124' TERM INT
}

# skip_without TOOL...: the test is skipped (status 77), saying which tool
# is not installed, unless every TOOL is.
skip_without() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# skip_unless_built BINARY PATTERN PART: the test is skipped (status 77)
# unless BINARY's --version names PATTERN, the PART it needs.
skip_unless_built() {
  if ! "$1" --version | grep -q "$2"; then
    echo "SKIP: this build has no $3"
    exit 77
  fi
}

# wait_app [SECONDS]: waits for the program started as $app_pid to end (gone,
# or a zombie waiting for this script), killing it at the deadline (default
# 30 s); its exit status in `status`, and app_pid cleared.
wait_app() {
  local deadline=$((SECONDS + ${1:-30}))
  while [ $SECONDS -lt $deadline ] && ps -o stat= -p "$app_pid" | grep -qv '^Z'; do
    sleep 0.1
  done
  set +e
  if [ $SECONDS -ge $deadline ]; then
    kill "$app_pid" 2> /dev/null
  fi
  wait "$app_pid"
  status=$?
  set -e
  app_pid=""
}

# shoot_until SECONDS CHECK POINT...: takes the script's own `shoot` of the
# points until CHECK (a function of the shot's output) holds, or the
# deadline passes.
shoot_until() {
  local seconds=$1 check=$2
  shift 2
  local deadline=$((SECONDS + seconds)) shot
  while [ $SECONDS -lt $deadline ]; do
    shot=$(shoot "$@") || continue
    if "$check" "$shot"; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# wait_for_text FILE TEXT [SECONDS]: until FILE (made or not yet) holds
# TEXT, for at most SECONDS (default 20).
wait_for_text() {
  local deadline=$((SECONDS + ${3:-20}))
  until grep -qF -- "$2" "$1" 2> /dev/null; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
}

# e2e_unsanitized_only BUILD: a test that builds the program again runs once,
# in the build without the sanitizers, which would only repeat it slowly;
# elsewhere it ends as skipped.
e2e_unsanitized_only() {
  if grep -q '^VANTOREL_SANITIZE:BOOL=ON' "$1/CMakeCache.txt"; then exit 77; fi
}
