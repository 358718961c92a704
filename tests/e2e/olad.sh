# A private olad for a test: its own config directory, its own RPC port, no
# web server, every plugin off so it touches no device and no network.
# Sourced by the DMX tests and benchmark.
#   start_olad DIR PORT   sets OLAD_PID; returns 1 when it does not answer
#   stop_olad             ends it by its process id

OLA_PLUGINS=(artnet dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx
  openpixelcontrol osc pathport renard sandnet shownet spi stageprofi uartdmx usbdmx usbserial)

# olad refuses to run as root: it runs as its own system user when there is
# one, else as nobody.
olad_user() {
  if [ "$(id -u)" -ne 0 ]; then echo ""; elif id olad >/dev/null 2>&1; then echo olad; else echo nobody; fi
}

start_olad() {
  local dir=$1 port=$2 user
  mkdir -p "$dir"
  for plugin in "${OLA_PLUGINS[@]}"; do echo "enabled = false" > "$dir/ola-$plugin.conf"; done
  user=$(olad_user)
  local run=()
  if [ -n "$user" ]; then
    chown -R "$user" "$dir"
    run=(setpriv --reuid="$user" --regid="$(id -g nobody)" --clear-groups)
  fi
  "${run[@]}" olad --config-dir "$dir" --rpc-port "$port" --no-http --no-register-with-dns-sd \
    >"$dir/olad.log" 2>&1 &
  OLAD_PID=$!
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    kill -0 "$OLAD_PID" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

stop_olad() {
  if [ -n "${OLAD_PID:-}" ]; then
    kill "$OLAD_PID" 2>/dev/null || true
    wait "$OLAD_PID" 2>/dev/null || true
    OLAD_PID=
  fi
}

# A free TCP port on the loopback interface, away from olad's usual ones.
free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
