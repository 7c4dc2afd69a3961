#!/usr/bin/env bash
# Times CI on a fresh clone: the README's test command (.ci/run) in a temporary
# folder, without ccache, on the given CPUs (two by default, so nproc is 2).
# Prints the phases, the total, the CPU time, the load average before and after,
# the ten slowest tests and the ten slowest build steps.
#
#   tools/ci-time.sh [REV]      REV defaults to HEAD
#   CI_TIME_CPUS=0-7 tools/ci-time.sh     other CPUs
#   CI_TIME_KEEP=1 tools/ci-time.sh       keep the clone (its path is printed)
set -euo pipefail
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rev=$(git -C "$repo" rev-parse "${1:-HEAD}")
cpus=${CI_TIME_CPUS:-0,1}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ci-time.XXXXXX")
if [ -z "${CI_TIME_KEEP:-}" ]; then trap 'rm -rf "$tmp"' EXIT; fi

git clone --quiet --no-checkout "$repo" "$tmp/src"
git -C "$tmp/src" checkout --quiet --detach "$rev"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$SECONDS
set +e
CCACHE_DISABLE=1 /usr/bin/time -f '%U %S' -o "$tmp/cpu" \
  taskset -c "$cpus" bash "$tmp/src/.ci/run" >"$tmp/run.log" 2>&1
rc=$?
set -e
wall=$((SECONDS - start))
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
read -r user sys < <(tail -n 1 "$tmp/cpu")
build=$tmp/src/build

echo "revision $(git -C "$repo" log -1 --format='%h %s' "$rev" | cut -c1-100)"
echo "cpus $cpus (nproc $(taskset -c "$cpus" nproc)), exit status $rc"
echo "load average before: $load_before; after: $load_after"
grep '^phases: ' "$tmp/run.log" || echo "phases: (no phase line; see the log)"
printf 'total %dm%02ds wall; cpu %.0fs user, %.0fs system\n' $((wall / 60)) $((wall % 60)) "$user" "$sys"
grep -E 'tests passed, [0-9]+ tests? failed out of' "$tmp/run.log" || true
# The lists end in awk, not head: head leaving early would fail the pipeline (pipefail) and end
# the script before its last lines.
echo "ten slowest tests:"
awk '/ Test +#[0-9]+: / && / sec$/ {
       name = $0; sub(/.* Test +#[0-9]+: /, "", name); sub(/ \.+.*/, "", name); sub(/ +\*+.*/, "", name)
       printf "%8.2f s  %s\n", $(NF-1), name }' "$tmp/run.log" | sort -rn | awk 'NR <= 10'
if [ -f "$build/.ninja_log" ]; then
  echo "ten slowest build steps:"
  awk -F'\t' 'NR > 1 { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$build/.ninja_log" |
    sort -rn | awk 'NR <= 10'
fi
[ -n "${CI_TIME_KEEP:-}" ] && echo "clone and log kept in $tmp"
tail -n 1 "$tmp/run.log"
exit "$rc"
