#!/usr/bin/env bash
# Runs one fuzz entry for a while:   tools/fuzz.sh NAME SECONDS [LIBFUZZER FLAGS...]
# Replays seed corpora once:         tools/fuzz.sh --replay [NAME...]   (no name: every entry)
#   and the entry's slow inputs (kept out of its corpus), each alone within the time and memory
#   tools/fuzz-limits.txt gives it. The name "programs" (run with every entry too) has the
#   sanitized pdfrender draw a page into a PNG and a PDF and formpen -d write the sample's job:
#   each must end well with no sanitizer report.
# Builds with clang and libFuzzer in build-fuzz/, starting from the entry's seed corpus.
# A finding is written to build-fuzz/findings/NAME/. FUZZ_BUILD_JOBS limits the build's jobs;
# FUZZ_NO_BUILD=1 runs what build-fuzz/ holds (several runs at once must not build together).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=()
[ -n "${FUZZ_BUILD_JOBS:-}" ] && jobs=(-j "$FUZZ_BUILD_JOBS")
build() {
  [ -n "${FUZZ_NO_BUILD:-}" ] && return
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DFORMPEN_FUZZ=ON -DFORMPEN_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build-fuzz "${jobs[@]}" "$@"
}
# The same leak suppressions as the sanitizer build's tests (system libraries' process-long data).
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

binary() { find build-fuzz -name "fuzz_$1" -type f -perm -u+x | head -1; }
corpus() { cat "build-fuzz/fuzz_corpora/$1" 2>/dev/null || true; }
slow() { cat "build-fuzz/fuzz_slow/$1" 2>/dev/null || true; }
# The seconds and megabytes a slow input may take: its line of tools/fuzz-limits.txt, else 10 and 1024.
limits() { awk -v f="$1" '$1 == f { print $2, $3; found = 1; exit } END { if (!found) print 10, 1024 }' tools/fuzz-limits.txt; }

# The programs of the sanitized build on a page and a job; the log is build-fuzz/findings/programs/.
programs() {
  local log=build-fuzz/findings/programs/replay.log out
  mkdir -p build-fuzz/findings/programs
  out=$(mktemp -d)
  local ok=1
  {
    build-fuzz/tools/pdfrender/pdfrender tools/pdfrender/tests/data/fonts_standard.pdf 1 96 "$out/page.png" &&
      build-fuzz/tools/pdfrender/pdfrender tools/pdfrender/tests/data/images_tiny.pdf "$out/page.pdf" &&
      mkdir -m 700 "$out/run" &&
      # Settings, runtime folder and registry of its own: a formpen running elsewhere is not this one.
      XDG_CONFIG_HOME="$out/config" XDG_STATE_HOME="$out/state" XDG_RUNTIME_DIR="$out/run" \
        FORMPEN_REGISTRY="$out/registry.xml" \
        build-fuzz/app/formpen -d examples/order_form.fpjx -f examples/order_form.csv -o "$out/job.pdf"
  } >"$log" 2>&1 || ok=0
  grep -qE 'runtime error|Sanitizer' "$log" && ok=0
  rm -rf "$out"
  if [ "$ok" = 1 ]; then echo "pass programs (pdfrender, formpen -d)"; else echo "FAIL programs (see $log)"; fi
  [ "$ok" = 1 ]
}

if [ "${1:-}" = --replay ]; then
  shift
  names=("$@")
  if [ ${#names[@]} -eq 0 ]; then
    build
    mapfile -t names < <(ls build-fuzz/fuzz_corpora)
    names+=(programs)
  else
    targets=()
    for name in "${names[@]}"; do
      if [ "$name" = programs ]; then targets+=(pdfrender formpen); else targets+=("fuzz_$name"); fi
    done
    build --target "${targets[@]}"
  fi
  failed=()
  for name in "${names[@]}"; do
    if [ "$name" = programs ]; then
      programs || failed+=(programs)
      continue
    fi
    dir=$(corpus "$name")
    bin=$PWD/$(binary "$name")
    log=build-fuzz/findings/$name/replay.log
    mkdir -p "build-fuzz/findings/$name"
    # -runs=0: the empty input and every seed once, no mutation; the seed folder is only read.
    ok=1
    [ -d "$dir" ] && [ -x "$bin" ] && (cd "build-fuzz/findings/$name" && "$bin" -runs=0 "$dir") >"$log" 2>&1 || ok=0
    slowDir=$(slow "$name")
    slowCount=0
    if [ "$ok" = 1 ] && [ -n "$slowDir" ]; then
      while IFS= read -r -d '' input; do
        read -r secs mb < <(limits "$(basename "$input")")
        slowCount=$((slowCount + 1))
        (cd "build-fuzz/findings/$name" && "$bin" -timeout="$secs" -rss_limit_mb="$mb" "$input") >>"$log" 2>&1 || ok=0
      done < <(find "$slowDir" -type f -print0 | sort -z)
    fi
    if [ "$ok" = 1 ]; then
      echo "pass $name ($(find "$dir" -type f | wc -l) seeds, $slowCount slow)"
    else
      echo "FAIL $name (see $log)"
      failed+=("$name")
    fi
  done
  echo "${#names[@]} entries, ${#failed[@]} failed${failed:+: ${failed[*]}}"
  [ ${#failed[@]} -eq 0 ]
  exit
fi

name=${1:?fuzz entry name}
secs=${2:-60}
shift $(($# < 2 ? $# : 2))
build --target "fuzz_$name"
dir=$(corpus "$name")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$dir" ] && [ -d "$dir" ] && cp -r "$dir"/. "$work"/
findings=build-fuzz/findings/$name
mkdir -p "$findings"
"$(binary "$name")" -max_total_time="$secs" -artifact_prefix="$findings/" "$@" "$work"
