#!/usr/bin/env bash
# Runs one fuzz entry for a while: tools/fuzz.sh NAME SECONDS
# Builds with clang and libFuzzer in build-fuzz/, starting from the entry's seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?fuzz entry name}
secs=${2:-60}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DFORMPEN_FUZZ=ON -DFORMPEN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz --target "fuzz_$name"
corpus=$(cat "build-fuzz/fuzz_corpora/$name" 2>/dev/null || true)
work=$(mktemp -d)
[ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
# The same leak suppressions as the sanitizer build's tests (system libraries' process-long data).
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$(find build-fuzz -name "fuzz_$name" -type f | head -1)" -max_total_time="$secs" "$work"
