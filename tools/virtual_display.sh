# Sourced by the scripts that need a display of their own (bench/soak.sh,
# tools/screenshots.sh, the window tests). Every server is started on a
# display number or socket it picks itself (so runs side by side never
# collide), and its PID is appended to the caller's array for the caller to
# end by PID with stop_started.
#
# start_virtual_display WORK NAME WIDTH HEIGHT PIDS_ARRAY
#   Starts Xvfb and openbox on it: a full-screen SDL window needs a window
#   manager, which closes the focused window on Alt+F4 as its close button
#   does. Sets `display` to ":N". Fails when no server came up.
start_virtual_display() {
  local work=$1 name=$2
  start_xvfb "$@" && start_window_manager "$work" "$name" "$5"
}

# start_xvfb WORK NAME WIDTH HEIGHT PIDS_ARRAY
#   Xvfb alone; sets `display`.
start_xvfb() {
  local work=$1 name=$2 width=$3 height=$4
  local -n xvfb_started=$5
  local fd
  display=""
  exec {fd}> "$work/$name-display"
  Xvfb -displayfd "$fd" -screen 0 "${width}x${height}x24" -nolisten tcp \
    > "$work/$name-xvfb.log" 2>&1 &
  xvfb_started+=($!)
  exec {fd}>&-
  wait_for_x_server "$work/$name-display" "$!"
}

# wait_for_x_server NUMBER_FILE PID
#   Waits until the server that writes its display number to NUMBER_FILE
#   answers; sets `display`.
wait_for_x_server() {
  local file=$1 pid=$2 number deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ] && kill -0 "$pid" 2> /dev/null; do
    number=$(tr -dc '0-9' < "$file")
    if [ -n "$number" ] && DISPLAY=":$number" timeout 5 xdotool getdisplaygeometry > /dev/null 2>&1; then
      display=":$number"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# start_window_manager WORK NAME PIDS_ARRAY
#   openbox on `display`, closing the focused window on Alt+F4.
start_window_manager() {
  local work=$1 name=$2
  local -n wm_started=$3
  cat > "$work/$name-openbox.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <focus><focusNew>yes</focusNew></focus>
</openbox_config>
XML
  DISPLAY=$display openbox --config-file "$work/$name-openbox.xml" \
    > "$work/$name-openbox.log" 2>&1 &
  wm_started+=($!)
  sleep 1
}

# start_dummy_monitors WORK NAME PIDS_ARRAY [COUNT]
#   Xorg with the dummy video driver and two monitors side by side, as a
#   laptop with a projector: DUMMY0 1024x768 at 60 Hz and DUMMY1 800x600 at
#   75 Hz right of it, and openbox. Sets `display`. With COUNT 1, DUMMY1
#   stays unplugged until connect_second_monitor. Xorg reads a config of
#   its own only when run by root (or through its wrapper from a console),
#   so elsewhere this fails and the caller skips.
start_dummy_monitors() {
  local work=$1 name=$2 count=${4:-2}
  local -n xorg_started=$3
  local fd
  display=""
  command -v Xorg > /dev/null && command -v xrandr > /dev/null || return 1
  cat > "$work/$name-xorg.conf" << 'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1824 768
  EndSubSection
EndSection
CONF
  exec {fd}> "$work/$name-display"
  Xorg -displayfd "$fd" -config "$work/$name-xorg.conf" -noreset -nolisten tcp \
    -novtswitch -sharevts -logfile "$work/$name-xorg.log" > "$work/$name-xorg.out" 2>&1 &
  xorg_started+=($!)
  exec {fd}>&-
  wait_for_x_server "$work/$name-display" "$!" || return 1
  DISPLAY=$display xrandr --output DUMMY0 --mode 1024x768 --rate 60 || return 1
  if [ "$count" -eq 2 ]; then
    connect_second_monitor || return 1
  fi
  start_window_manager "$work" "$name" "$3"
}

# connect_second_monitor
#   Plugs DUMMY1 in on `display`: the dummy driver counts an output as
#   connected once it has a mode. It gets the driver's own 800x600 mode at
#   75 Hz (VESA: 49.5 MHz), by its id: "800x600" names the 85 Hz one first,
#   and SDL passes over an output in a mode a client made with --newmode.
#   A full query then makes the server probe its outputs again and tell its
#   clients; until then the cheap query SDL makes still shows DUMMY1 off.
connect_second_monitor() {
  local mode
  mode=$(DISPLAY=$display xrandr --verbose |
    sed -n 's/^ *800x600 (\(0x[0-9a-f]*\)) *49\.500MHz.*/\1/p' | head -1)
  [ -n "$mode" ] &&
    DISPLAY=$display xrandr --addmode DUMMY1 "$mode" &&
    DISPLAY=$display xrandr --output DUMMY1 --mode "$mode" --right-of DUMMY0 &&
    DISPLAY=$display xrandr > /dev/null
}

# start_weston WORK NAME BACKEND PIDS_ARRAY [OUTPUTS]
#   weston on a socket of its own in a runtime directory of its own:
#   BACKEND x11 draws into a window of an Xvfb of its own (1024x768; keys
#   go to that X window, and screenshots of that X display show weston's
#   output), headless has one output of 1024x640 drawn in memory (shot with
#   weston-screenshooter, which --debug allows) and no seat. Sets
#   `wayland_runtime` (for XDG_RUNTIME_DIR), `wayland_socket` (for
#   WAYLAND_DISPLAY), and for x11 `display` and `weston_window` (the X
#   window weston draws in). With OUTPUTS (x11 only) weston has that many
#   outputs of 1024x768 side by side, each an X window, moved side by side
#   on the X display too (weston puts them all at its corner): output N at
#   x = 1024 (N - 1). `weston_windows` lists them in order, and closing one
#   (WM_DELETE_WINDOW) unplugs that output.
start_weston() {
  local work=$1 name=$2 backend=$3 outputs=${5:-1}
  local -n weston_started=$4
  local deadline=$((SECONDS + 20)) options=()
  command -v weston > /dev/null || return 1
  wayland_runtime="$work/$name-runtime"
  wayland_socket="$name-wayland"
  weston_window="" weston_windows=""
  mkdir -p -m 700 "$wayland_runtime"
  case "$backend" in
    x11)
      start_xvfb "$work" "$name" $((1024 * outputs)) 768 "$4" || return 1
      options=(--backend=x11-backend.so --width=1024 --height=768 --use-pixman
        --output-count="$outputs") ;;
    headless) options=(--backend=headless-backend.so --use-pixman --debug) ;;
    *) return 1 ;;
  esac
  env -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} XDG_RUNTIME_DIR="$wayland_runtime" \
    weston "${options[@]}" --socket="$wayland_socket" --no-config \
    > "$work/$name-weston.log" 2>&1 &
  weston_started+=($!)
  # Ready when its shell is up: the socket is there before it is.
  while [ $SECONDS -lt $deadline ] && kill -0 "$!" 2> /dev/null; do
    if grep -qs "launching '.*weston-desktop-shell'" "$work/$name-weston.log"; then
      sleep 0.5
      [ "$backend" = headless ] && return 0
      weston_windows=$(sed -n 's/.*x11 output .*window id \([0-9]*\).*/\1/p' "$work/$name-weston.log")
      weston_window=$(head -1 <<< "$weston_windows")
      [ -n "$weston_window" ] && [ "$(wc -l <<< "$weston_windows")" -eq "$outputs" ] || return 1
      local window place=0
      for window in $weston_windows; do
        DISPLAY=$display timeout 10 xdotool windowmove "$window" $((1024 * place)) 0 || return 1
        place=$((place + 1))
      done
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# stop_started PIDS_ARRAY
#   Ends what the functions above started, the last started first.
stop_started() {
  local -n started=$1
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[$i]}
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}

# wait_for_weston_desktop SECONDS
#   Waits until weston (x11 backend, started by start_weston) shows its
#   desktop: weston never gives the keyboard to a window mapped before its
#   shell is ready, and on a loaded machine the shell comes up seconds after
#   weston says it launches it. Weston also often draws nothing at all after
#   its start until some input comes, so while its output is black the
#   pointer moves over it. The desktop is there when the middle of the
#   output is neither black nor still fading in.
wait_for_weston_desktop() {
  local deadline=$((SECONDS + $1)) previous="" pixel corner=0
  while [ $SECONDS -lt $deadline ]; do
    pixel=$(DISPLAY=$display timeout 20 xwd -root -silent |
      timeout 20 convert xwd:- -format '%[hex:p{512,384}]' info:-) || pixel=""
    if [ -n "$pixel" ] && [ "$pixel" != 000000 ] && [ "$pixel" = "$previous" ]; then
      return 0
    fi
    if [ "$pixel" = 000000 ]; then
      corner=$((1 - corner))
      DISPLAY=$display timeout 10 xdotool mousemove "$corner" "$corner" 2> /dev/null || true
    fi
    previous=$pixel
    sleep 0.2
  done
  return 1
}
