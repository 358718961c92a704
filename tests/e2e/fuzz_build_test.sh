#!/usr/bin/env bash
# `make fuzz` as a developer runs it: every fuzz target of fuzz/ builds with
# clang's libFuzzer from today's sources and runs (here for a second each).
# Skipped where clang or its libFuzzer runtime is not installed
# (tools/install-deps.sh fuzz installs them).
#   fuzz_build_test.sh path/to/vantorel
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_start 580 "$0" "$@"
build=$(dirname "$(realpath "$1")")
source=$(realpath "$(dirname "$0")/../..")
e2e_unsanitized_only "$build"
scratch="$build/fuzz-build"
rm -rf "$scratch" && mkdir "$scratch"
trap 'rm -rf "$scratch"' EXIT
if ! command -v clang++ > /dev/null ||
  ! printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
  clang++ -x c++ -fsanitize=fuzzer - -o "$scratch/probe" 2> /dev/null; then
  echo "SKIP: no clang with libFuzzer"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Two compilers, as many as ctest counts this test for.
JOBS=2 timeout 540 "$source/tools/fuzz.sh" "$scratch" 1 > "$scratch/fuzz.out" 2>&1 \
  || { tail -40 "$scratch/fuzz.out"; exit 1; }
for harness in "$source"/fuzz/*_fuzz.cpp; do
  name=$(basename "$harness" .cpp)
  grep -q "^== $name: running" "$scratch/fuzz.out" || fail "$name did not run"
done
[ "$(grep -c '^Done [0-9]* runs' "$scratch/fuzz.out")" -eq "$(ls "$source"/fuzz/*_fuzz.cpp | wc -l)" ] \
  || fail "not every target ran to its end: $(grep -E '^(==|Done)' "$scratch/fuzz.out")"

[ "$failures" -eq 0 ] || exit 1
echo "fuzz build: every target built and ran"
