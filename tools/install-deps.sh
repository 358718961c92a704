#!/usr/bin/env bash
# Installs the Debian packages Vantorel needs that are missing.
#   tools/install-deps.sh [--list] build|test|fuzz [CMAKE_ARG...]
#     build   what building, running, installing and packaging need
#     test    that, plus what the tests drive (tmux, Xvfb, olad, ...)
#     fuzz    that, plus clang's fuzzing runtime
#   The build's CMake arguments leave out what the build will not use:
#   -DVANTOREL_DMX=OFF the OLA packages (libola-dev brings olad, a service
#   started at boot) and the fixture library, -DVANTOREL_WINDOW=OFF SDL2 and the Wayland libraries,
#   -DVANTOREL_RTKIT=OFF libdbus.
#   --list prints the packages wanted, one a line, and installs nothing.
set -euo pipefail

build_packages=(build-essential cmake pkg-config file libsdl2-dev libx11-dev libxcb-present-dev
  libwayland-dev wayland-protocols libxkbcommon-dev libola-dev libpugixml-dev qlcplus-data libncurses-dev libdbus-1-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb openbox xdotool x11-apps imagemagick x11-utils xrestop desktop-file-utils python3-matplotlib ola ola-python
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils weston sway wtype grim lintian)
fuzz_packages=(clang libclang-rt-14-dev)
# The fixture library and its XML reader serve only the DMX output.
ola_packages=(libola-dev ola ola-python libpugixml-dev qlcplus-data)
window_packages=(libsdl2-dev libx11-dev libxcb-present-dev libwayland-dev wayland-protocols libxkbcommon-dev)
rtkit_packages=(libdbus-1-dev)

list_only=false
if [ "${1:-}" = --list ]; then list_only=true; shift; fi
kind=${1:-build}
[ $# -gt 0 ] && shift
wanted=("${build_packages[@]}")
case "$kind" in
  build) ;;
  test) wanted+=("${test_packages[@]}") ;;
  fuzz) wanted+=("${test_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "usage: $0 [--list] build|test|fuzz [CMAKE_ARG...]" >&2; exit 2 ;;
esac

# is_off NAME ARG...: whether the CMake arguments turn option NAME off
# (-DNAME=OFF, -D NAME:BOOL=0, ...; the last one given counts, as in CMake).
is_off() {
  local name=$1 value="" argument
  shift
  for argument in "$@"; do
    argument=${argument#-D}
    case "$argument" in
      "$name="* | "$name:"*=*) value=${argument#*=} ;;
    esac
  done
  case "${value^^}" in
    OFF | 0 | NO | FALSE | N | IGNORE | NOTFOUND | *-NOTFOUND) return 0 ;;
  esac
  return 1
}

# without PACKAGE...: takes those packages off the wanted list.
without() {
  local kept=() package unwanted keep
  for package in "${wanted[@]}"; do
    keep=true
    for unwanted in "$@"; do [ "$package" = "$unwanted" ] && keep=false; done
    $keep && kept+=("$package")
  done
  wanted=("${kept[@]}")
}
# "-D NAME=VALUE" as two words is the same as one.
arguments=()
while [ $# -gt 0 ]; do
  if [ "$1" = -D ] && [ $# -gt 1 ]; then arguments+=("-D$2"); shift 2; else arguments+=("$1"); shift; fi
done
if is_off VANTOREL_DMX "${arguments[@]}"; then without "${ola_packages[@]}"; fi
if is_off VANTOREL_WINDOW "${arguments[@]}"; then without "${window_packages[@]}"; fi
if is_off VANTOREL_RTKIT "${arguments[@]}"; then without "${rtkit_packages[@]}"; fi

if $list_only; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
# No package may stop to ask a question (keyboard-configuration asks for a
# layout): the answer is the default. sudo clears the environment, so the
# setting goes through env, as root.
as_root=(env DEBIAN_FRONTEND=noninteractive)
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo "${as_root[@]}")
fi
# Another apt-get (a second make, unattended upgrades) may hold the package
# manager's locks: wait for them instead of failing. apt-get waits for the
# dpkg lock itself, but not for the lock on the package lists.
wait_for_lock=(-o DPkg::Lock::Timeout=900)
for attempt in $(seq 180); do
  if output=$("${as_root[@]}" apt-get "${wait_for_lock[@]}" update -qq 2>&1); then
    break
  fi
  if ! grep -q 'Could not get lock' <<< "$output" || [ "$attempt" -eq 180 ]; then
    echo "$output" >&2
    exit 1
  fi
  [ "$attempt" -eq 1 ] && echo "Waiting for another package manager to finish..."
  sleep 5
done
"${as_root[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
