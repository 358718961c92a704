#!/usr/bin/env bash
# Installs the Debian packages Vantorel needs that are missing.
#   tools/install-deps.sh build   what building and running needs
#   tools/install-deps.sh test    that, plus what the tests drive (tmux, Xvfb, ...)
#   tools/install-deps.sh fuzz    that, plus clang's fuzzing runtime
set -euo pipefail

build_packages=(build-essential cmake pkg-config libsdl2-dev libwayland-dev libdecor-0-plugin-1-cairo libola-dev libncurses-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb openbox xdotool x11-apps imagemagick x11-utils xrestop desktop-file-utils ola ola-python
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils weston)
fuzz_packages=(clang libclang-rt-14-dev)

wanted=("${build_packages[@]}")
case "${1:-build}" in
  build) ;;
  test) wanted+=("${test_packages[@]}") ;;
  fuzz) wanted+=("${test_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "usage: $0 build|test|fuzz" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt-get (a second make, unattended upgrades) may hold the package
# manager's locks: wait for them instead of failing. apt-get waits for the
# dpkg lock itself, but not for the lock on the package lists.
wait_for_lock=(-o DPkg::Lock::Timeout=900)
for attempt in $(seq 180); do
  if output=$("${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq 2>&1); then
    break
  fi
  if ! grep -q 'Could not get lock' <<< "$output" || [ "$attempt" -eq 180 ]; then
    echo "$output" >&2
    exit 1
  fi
  [ "$attempt" -eq 1 ] && echo "Waiting for another package manager to finish..."
  sleep 5
done
"${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
