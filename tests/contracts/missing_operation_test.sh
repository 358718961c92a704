#!/usr/bin/env bash
# A host or lights that miss an operation do not compile, and the compiler
# names the contract they break and the operation missing; with nothing
# missing the same file compiles.
#   missing_operation_test.sh COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1
source=$2
fixture="$source/tests/contracts/host_and_lights.cpp"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

compile() { timeout 120 "$compiler" -std=c++20 -fsyntax-only -I "$source" -DWITHOUT="$1" "$fixture" > "$out" 2>&1; }

compile 0 || { cat "$out"; fail "the complete host and lights do not compile"; }

# left out | the contract named | the operation named
while read -r left concept operation; do
  if compile "$left"; then
    fail "$left: compiled"
    continue
  fi
  grep -q "concept vantorel::$concept\b" "$out" || { cat "$out"; fail "$left: $concept not named"; }
  grep -qF "$operation" "$out" || { cat "$out"; fail "$left: $operation not named"; }
done << 'CASES'
LEFT_OUT_BEEP HostOperations host.beep()
LEFT_OUT_TAKE_SHOWN HostOperations host.takeShown()
LEFT_OUT_KEEP_ALIVE LightsOperations lights.keepAlive(now)
LEFT_OUT_LOST_MESSAGE FollowedLightsOperations seen.lostMessage()
LEFT_OUT_WATCH HostOperations host.watch(wait)
LEFT_OUT_DESCRIPTOR FollowedLightsOperations seen.descriptor()
CASES

[ "$failures" -eq 0 ] || exit 1
echo "contracts: a missing operation is refused by name"
