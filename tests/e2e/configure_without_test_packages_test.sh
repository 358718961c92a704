#!/usr/bin/env bash
# A machine with only the build packages: configuring succeeds with a notice
# for the tests and the benchmarks, and the program is built.
#   configure_without_test_packages_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 580 "$0" "$@"
build=$(dirname "$(realpath "$1")")
source=$(realpath "$(dirname "$0")/../..")
e2e_unsanitized_only "$build"
scratch="$build/without-test-packages"
rm -rf "$scratch" && mkdir "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

timeout 120 cmake -S "$source" -B "$scratch" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$scratch/configure.out" 2> "$scratch/configure.err" \
  || { cat "$scratch/configure.out" "$scratch/configure.err"; exit 1; }
grep -q '^Tests not built: GoogleTest is missing' "$scratch/configure.err" \
  || fail "no notice for the tests"
grep -q '^Benchmarks not built: Google Benchmark is missing' "$scratch/configure.err" \
  || fail "no notice for the benchmarks"

# Two compilers, as many as ctest counts this test for.
timeout 600 cmake --build "$scratch" -j 2 > /dev/null
"$scratch/vantorel" --version | grep -q '^vantorel ' || fail "the program built does not run"
if [ -e "$scratch/tests" ] || [ -e "$scratch/bench" ]; then fail "tests or benchmarks configured"; fi

[ "$failures" -eq 0 ] || exit 1
echo "configure without the test packages: all passed"
