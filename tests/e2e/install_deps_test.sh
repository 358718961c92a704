#!/usr/bin/env bash
# The package lists of tools/install-deps.sh: packaging's tools are among the
# build packages, and a build without a part installs nothing of that part.
#   install_deps_test.sh path/to/vantorel   (the program is not used)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 60 "$0" "$@"
script="$(cd "$(dirname "$0")/../.." && pwd)/tools/install-deps.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# has LIST PACKAGE / lacks LIST PACKAGE
has() { grep -qxF "$2" <<< "$1" || fail "$3: $2 is not listed"; }
lacks() { ! grep -qxF "$2" <<< "$1" || fail "$3: $2 is listed"; }

build=$(timeout 10 "$script" --list build)
for package in build-essential cmake pkg-config file libncurses-dev libsdl2-dev libola-dev libpugixml-dev qlcplus-data; do
  has "$build" "$package" "build"
done
lacks "$build" libgtest-dev "build"
test=$(timeout 10 "$script" --list test)
for package in libgtest-dev tmux xvfb ola ola-python file lintian; do has "$test" "$package" "test"; done

# Each way of turning the DMX part off, and a later ON undoing it.
for arguments in "-DVANTOREL_DMX=OFF" "-D VANTOREL_DMX=off" "-DVANTOREL_DMX:BOOL=0" \
  "-DVANTOREL_DMX=NO -DCMAKE_BUILD_TYPE=Release"; do
  # shellcheck disable=SC2086  # the arguments are words
  for kind in build test; do
    list=$(timeout 10 "$script" --list "$kind" $arguments)
    for package in libola-dev ola ola-python libpugixml-dev qlcplus-data; do lacks "$list" "$package" "$kind $arguments"; done
    has "$list" libsdl2-dev "$kind $arguments"
  done
done
list=$(timeout 10 "$script" --list build -DVANTOREL_DMX=OFF -DVANTOREL_DMX=ON)
has "$list" libola-dev "OFF then ON"
list=$(timeout 10 "$script" --list build -DVANTOREL_WINDOW=OFF)
lacks "$list" libsdl2-dev "-DVANTOREL_WINDOW=OFF"
has "$list" libola-dev "-DVANTOREL_WINDOW=OFF"

# Installing as a user through sudo, which clears the environment: apt-get
# still gets no question to ask. Stand-ins on PATH play the user, sudo,
# dpkg-query (nothing installed) and apt-get (which notes how it was run).
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
stub() { printf '#!/bin/sh\n%s\n' "$2" > "$stubs/$1" && chmod +x "$stubs/$1"; }
stub id 'echo 1000'
stub sudo 'exec env -i PATH="$PATH" "$@"'
stub dpkg-query 'exit 1'
stub apt-get "echo \"\${DEBIAN_FRONTEND:-asks} \$*\" >> '$stubs/apt-get.log'"
PATH="$stubs:$PATH" timeout 10 "$script" build > /dev/null || fail "installing through sudo failed"
grep -q '^noninteractive .*install .*cmake' "$stubs/apt-get.log" 2> /dev/null \
  || fail "apt-get through sudo may ask questions: $(cat "$stubs/apt-get.log" 2> /dev/null)"

status=0
timeout 10 "$script" --list bogus > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown kind: status $status, expected 2"

[ "$failures" -eq 0 ] || exit 1
echo "install-deps lists: all passed"
