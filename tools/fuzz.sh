#!/usr/bin/env bash
# Builds each fuzz target in fuzz/ with clang's libFuzzer and the sanitizers
# and runs it for a bounded time on its seed corpus.
#   tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-30}
mkdir -p "$build"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
# The layers below the application but the window and OLA's lights (the
# targets need neither library), and the setup file reader.
library=(pc/*.cpp platform/*.cpp console/*.cpp host/*.cpp host/terminal/*.cpp lights/*.cpp app/setup_file.cpp)
status=0
for target in fuzz/*_fuzz.cpp; do
  name=$(basename "$target" .cpp)
  corpus=fuzz/corpus/${name%_fuzz}
  work="$build/$name-corpus"
  mkdir -p "$work"
  echo "== $name: building"
  clang++ "${flags[@]}" -DVANTOREL_VERSION='"fuzz"' -DVANTOREL_DEFAULT_SETUP='"fuzz"' \
    "$target" "${library[@]}" $(pkg-config --libs tinfo) -o "$build/$name"
  echo "== $name: running for ${seconds}s"
  if ! "$build/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$work" "$corpus"; then
    status=1
  fi
done
exit $status
