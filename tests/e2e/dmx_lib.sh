# Helpers of the DMX end-to-end tests, sourced once $here is set:
#   . "$here/dmx_lib.sh"
#   dmx_require "$1"          the binary in $binary, or SKIP (status 77)
#   work=$(mktemp -d); an EXIT trap that calls dmx_cleanup
#   dmx_start_olad            a private olad: $port, $server
# Failures are counted in $failures; the script ends with
#   [ "$failures" -eq 0 ] && echo PASS || exit 1

. "$here/olad.sh"

receiver_pid=
program_pid=

# dmx_require BINARY: a build with OLA, olad and ola-python, or the script
# ends as skipped.
dmx_require() {
  binary=$(realpath "$1")
  if ! "$binary" --version | grep -q 'DMX through OLA'; then
    echo "SKIP: built without OLA"
    exit 77
  fi
  if ! command -v olad > /dev/null || ! /usr/bin/python3 -c 'import ola' 2> /dev/null; then
    echo "SKIP: olad or ola-python is not installed"
    exit 77
  fi
}

dmx_start_olad() {
  chmod 755 "$work"
  port=$(free_port)
  start_olad "$work/olad" "$port" || { echo "olad did not start:"; cat "$work/olad/olad.log"; exit 1; }
  server="127.0.0.1:$port"
}

# What every DMX script's EXIT trap ends: the receiver, olad, the files.
dmx_cleanup() {
  [ -n "$receiver_pid" ] && kill "$receiver_pid" 2> /dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null || true
  stop_olad
  rm -rf "${work:?}"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# listen NAME UNIVERSE: a receiving client, its frames in $work/NAME.frames
# as "TIME CHANNEL...", registered before this returns.
listen() {
  local frames="$work/$1.frames" i
  /usr/bin/python3 "$here/dmx_receiver.py" "$port" "$2" > "$frames" &
  receiver_pid=$!
  for ((i = 0; i < 100; i++)); do
    grep -q registered "$frames" && return 0
    sleep 0.05
  done
  fail "$1: the receiver did not register"
}

# end_listening NAME: stops the receiver once the last frames are in: the
# zeros every ending sends (for at most 10 s: an olad that was lost may never
# pass them on); the frames without their times are in $work/NAME.channels.
end_listening() {
  local deadline=$((SECONDS + 10))
  until tail -n 1 "$work/$1.frames" | grep -qE '^[0-9]+( 0)+$' || [ $SECONDS -ge $deadline ]; do
    sleep 0.05
  done
  kill "$receiver_pid" 2> /dev/null || true
  wait "$receiver_pid" 2> /dev/null || true
  receiver_pid=
  grep -v registered "$work/$1.frames" | cut -d' ' -f2- > "$work/$1.channels" || true
}

# prepare NAME SETUP: a directory of its own holding SETUP as DIREVO.DAT.
prepare() {
  rm -rf "${work:?}/$1" && mkdir "$work/$1"
  printf '%b' "$2" > "$work/$1/DIREVO.DAT"
}

# launch NAME SETUP KEYS ARGS...: the program started with KEYS typed into
# its input, which stays open for type_keys and finish.
launch() {
  local name=$1 setup=$2 keys=$3
  shift 3
  prepare "$name" "$setup"
  mkfifo "$work/$name/keys"
  (cd "$work/$name" && exec timeout 30 "$binary" --dmx-server "$server" "$@" \
    < keys > out.txt 2> err.txt) &
  program_pid=$!
  exec {program_keys}> "$work/$name/keys"
  type_keys "$keys"
}

type_keys() { printf '%b' "$1" >&"$program_keys"; }

# finish REST: types REST, ends the input and waits for the program; its
# status in $status.
finish() {
  type_keys "$1"
  exec {program_keys}>&-
  set +e
  wait "$program_pid"
  status=$?
  set -e
  program_pid=
}

# wait_frame NAME CHANNELS [COUNT]: until the receiver of NAME got that frame
# (COUNT times, default once), for at most 20 s.
wait_frame() {
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    [ "$(grep -cE " $2\$" "$work/$1.frames")" -ge "${3:-1}" ] && return 0
    sleep 0.05
  done
  return 1
}

has_frame() { grep -qxF -- "$3" "$work/$1.channels" || fail "$1: no frame '$3' ($2)"; }
last_frame_is() {
  local last
  last=$(tail -n 1 "$work/$1.channels")
  [ "$last" = "$2" ] || fail "$1: the last frame is '$last', not '$2'"
}
expect_status() { [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2"; }
