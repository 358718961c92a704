#!/usr/bin/env bash
# Builds every fuzz target of fuzz/ with clang's libFuzzer and the sanitizers
# (the CMake build with VANTOREL_FUZZ=ON, in a folder of its own) and runs
# each for a bounded time on its seed corpus.
#   tools/fuzz.sh BUILD_DIR SECONDS [CMAKE_ARG...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
shift $(($# < 2 ? $# : 2))
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOREL_FUZZ=ON -DVANTOREL_TESTS=OFF -DVANTOREL_BENCH=OFF "$@" > /dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target fuzzers
status=0
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus=fuzz/corpus/${name%_fuzz}
  # What a run finds new is kept beside the build, the seeds stay as they are.
  work="$build/$name-corpus"
  mkdir -p "$work"
  echo "== $name: running for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work" "$corpus"; then
    status=1
  fi
done
exit $status
