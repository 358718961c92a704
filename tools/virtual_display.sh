# Sourced by the scripts that need an X display of their own (bench/soak.sh,
# tools/screenshots.sh, the window tests).
#
# start_virtual_display WORK NAME WIDTH HEIGHT PIDS_ARRAY
#   Starts Xvfb on a display number it picks itself (so runs side by side
#   never collide) and openbox on it: a full-screen SDL window needs a window
#   manager, which closes the focused window on Alt+F4 as its close button
#   does. Appends both PIDs to the array named PIDS_ARRAY, for the caller
#   to end by PID, and sets `display` to ":N". Fails when no server came up.
start_virtual_display() {
  local work=$1 name=$2 width=$3 height=$4
  local -n started=$5
  local fd xvfb number="" deadline=$((SECONDS + 20))
  display=""
  exec {fd}> "$work/$name-display"
  Xvfb -displayfd "$fd" -screen 0 "${width}x${height}x24" -nolisten tcp \
    > "$work/$name-xvfb.log" 2>&1 &
  xvfb=$!
  exec {fd}>&-
  started+=("$xvfb")
  while [ $SECONDS -lt $deadline ] && kill -0 "$xvfb" 2> /dev/null; do
    number=$(tr -dc '0-9' < "$work/$name-display")
    if [ -n "$number" ] && DISPLAY=":$number" timeout 5 xdotool getdisplaygeometry > /dev/null 2>&1; then
      cat > "$work/$name-openbox.xml" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <focus><focusNew>yes</focusNew></focus>
</openbox_config>
XML
      DISPLAY=":$number" openbox --config-file "$work/$name-openbox.xml" \
        > "$work/$name-openbox.log" 2>&1 &
      started+=($!)
      sleep 1
      display=":$number"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# stop_started PIDS_ARRAY
#   Ends what start_virtual_display started, the window manager first.
stop_started() {
  local -n started=$1
  local i pid
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[$i]}
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
}
