#!/usr/bin/env bash
# The package `make package` leaves, as Debian's own checker sees it: lintian
# reports no error and no warning (a stripped program, the copyright file and
# the changelog, the manual page compressed, a description, a fitting
# section).
#   package_lintian_test.sh path/to/vantorel   (the build directory is the binary's)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 580 "$0" "$@"
build=$(dirname "$(realpath "$1")")
e2e_unsanitized_only "$build"
command -v lintian > /dev/null || { echo "FAIL: no lintian"; exit 1; }
scratch="$build/package-lintian"
rm -rf "$scratch" && mkdir "$scratch"
trap 'rm -rf "$scratch"' EXIT

# The packages were installed before the tests ran (-o deps installs
# nothing); two compilers, as many as ctest counts this test for.
timeout 560 make -C "$(dirname "$0")/../.." -o deps package PACKAGE_BUILD="$scratch/build" JOBS=2 \
  > "$scratch/make.out" 2>&1 || { tail -n 30 "$scratch/make.out"; exit 1; }
deb=$(ls "$scratch"/build/vantorel_*.deb)

set +e
timeout 120 lintian --fail-on error,warning "$deb" > "$scratch/lintian.out" 2> "$scratch/lintian.err"
status=$?
set -e
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' "$scratch/lintian.out"; then
  cat "$scratch/lintian.out" "$scratch/lintian.err"
  echo "FAIL: lintian status $status"
  exit 1
fi
echo "package under lintian: all passed"
