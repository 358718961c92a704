#!/usr/bin/env bash
# The install rules and the Debian package: both put the binary, the man page
# and the default setup file where they belong, and the installed program
# finds its way to that default.
#   install_test.sh path/to/vantorel   (the build directory is the binary's)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 170 "$0" "$@"
build=$(dirname "$(realpath "$1")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v cpack >/dev/null && command -v dpkg-deb >/dev/null || exit 77
command -v desktop-file-validate >/dev/null || { echo "FAIL: no desktop-file-validate"; exit 1; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_tree() {
  local root=$1 prefix=$2
  for file in bin/vantorel share/man/man6/vantorel.6.gz share/vantorel/DIREVO.DAT \
    share/doc/vantorel/copyright share/doc/vantorel/changelog.gz \
    share/applications/vantorel.desktop libexec/vantorel/vantorel-desktop \
    share/icons/hicolor/scalable/apps/vantorel.svg share/icons/hicolor/48x48/apps/vantorel.png; do
    [ -f "$root$prefix/$file" ] || fail "$root: no $prefix/$file"
  done
  desktop-file-validate "$root$prefix/share/applications/vantorel.desktop" \
    || fail "$root: the desktop entry is not valid"
  grep -qxF "Exec=\"$prefix/libexec/vantorel/vantorel-desktop\"" \
    "$root$prefix/share/applications/vantorel.desktop" || fail "$root: Exec is not the launcher"
  [ -x "$root$prefix/libexec/vantorel/vantorel-desktop" ] || fail "$root: the launcher cannot run"
  [ "$(od -An -tx1 "$root$prefix/share/vantorel/DIREVO.DAT" | tr -d ' \n')" = "312c31352c350d0a" ] \
    || fail "$root: the default setup is not 1,15,5"
  "$root$prefix/bin/vantorel" --version | grep -q '^vantorel ' || fail "$root: --version"
}

DESTDIR="$work/tree" cmake --install "$build" > /dev/null
check_tree "$work/tree" "$prefix"
"$work/tree$prefix/bin/vantorel" --help | grep -qF "$prefix/share/vantorel/DIREVO.DAT" \
  || fail "--help does not name the installed default"
gzip -dc "$work/tree$prefix/share/man/man6/vantorel.6.gz" \
  | grep -xF ".I $prefix/share/vantorel/DIREVO.DAT" > /dev/null \
  || fail "the manual page does not name the installed default"

# The launcher of the desktop entry, pointed at this tree: it starts the program
# in the user's data directory, seeded once with the default.
# launch NAME KEYS [VAR=VALUE...]: runs it with KEYS as the input.
sed -e "s|^default_setup=.*|default_setup='$work/tree$prefix/share/vantorel/DIREVO.DAT'|" \
  -e "s|^program=.*|program='$work/tree$prefix/bin/vantorel'|" \
  "$work/tree$prefix/libexec/vantorel/vantorel-desktop" > "$work/launcher"
launch() {
  local name=$1 keys=$2
  shift 2
  set +e
  (cd / && printf '%b' "$keys" | env -u XDG_DATA_HOME HOME="$work/home" "$@" \
    timeout 20 sh "$work/launcher" > "$work/$name.out" 2> "$work/$name.err")
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "launcher $name: status $status: $(cat "$work/$name.err")"
}
launch default 'n\rq'
[ ! -s "$work/default.out" ] || fail "launcher: the transcript went to standard output"
[ "$(cat "$work/home/.local/share/vantorel/DIREVO.DAT")" = $'1,15,5\r' ] \
  || fail "launcher: ~/.local/share/vantorel not seeded with the default"
launch saved 'n\rdq'
[ "$(cat "$work/home/.local/share/vantorel/DIREVO.DAT")" = $'1,7,5\r' ] \
  || fail "launcher: the save did not go to ~/.local/share/vantorel"
launch again 'y\rq'
[ "$(cat "$work/home/.local/share/vantorel/DIREVO.DAT")" = $'1,7,5\r' ] \
  || fail "launcher: the saved setup was seeded over"
launch data_home 'n\rq' XDG_DATA_HOME="$work/data home"
[ -f "$work/data home/vantorel/DIREVO.DAT" ] || fail "launcher: XDG_DATA_HOME not used"
launch relative 'n\rq' XDG_DATA_HOME=relative
[ ! -e /relative ] || fail "launcher: a relative XDG_DATA_HOME was used"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > /dev/null)
deb=$(ls "$work"/package/*.deb)
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root" "$prefix"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package names no libraries it needs"
if grep -q '^VANTOREL_HAVE_SDL' "$build/CMakeCache.txt" 2>/dev/null || "$1" --version | grep -q 'X11 through SDL2'; then
  dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the package does not depend on SDL2"
fi
# OLA's library only when the lights are built in, and olad and the fixture
# library recommended then.
if "$1" --version | grep -q 'DMX through OLA'; then
  dpkg-deb -f "$deb" Depends | grep -q 'libola1' || fail "the package does not depend on libola1"
  [ "$(dpkg-deb -f "$deb" Recommends)" = "ola, qlcplus-data" ] ||
    fail "the package does not recommend ola and qlcplus-data"
else
  ! dpkg-deb -f "$deb" Depends | grep -q 'libola' || fail "the package depends on OLA without it"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install and package: all passed"
