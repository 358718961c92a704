#!/usr/bin/env bash
# The install rules and the Debian package: both put the binary, the man page
# and the default setup file where they belong, and the installed program
# finds its way to that default.
#   install_test.sh path/to/vantorel   (the build directory is the binary's)
set -euo pipefail
build=$(dirname "$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || exit 77
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_tree() {
  local root=$1 prefix=$2
  for file in bin/vantorel share/man/man6/vantorel.6 share/vantorel/DIREVO.DAT; do
    [ -f "$root$prefix/$file" ] || fail "$root: no $prefix/$file"
  done
  [ "$(od -An -tx1 "$root$prefix/share/vantorel/DIREVO.DAT" | tr -d ' \n')" = "312c31352c350d0a" ] \
    || fail "$root: the default setup is not 1,15,5"
  "$root$prefix/bin/vantorel" --version | grep -q '^vantorel ' || fail "$root: --version"
}

DESTDIR="$work/tree" cmake --install "$build" > /dev/null
check_tree "$work/tree" "$prefix"
"$work/tree$prefix/bin/vantorel" --help | grep -qF "$prefix/share/vantorel/DIREVO.DAT" \
  || fail "--help does not name the installed default"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > /dev/null)
deb=$(ls "$work"/package/*.deb)
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root" /usr
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package names no libraries it needs"
if grep -q '^VANTOREL_HAVE_SDL' "$build/CMakeCache.txt" 2>/dev/null || "$1" --version | grep -q 'window (SDL2)'; then
  dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the package does not depend on SDL2"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install and package: all passed"
