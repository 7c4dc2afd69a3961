#!/usr/bin/env bash
# tools/fuzz-queue.sh with an end that has gone by, or that leaves no room for a run: it says so,
# starts nothing and leaves the queue as it was.
set -u
script=$(cd "$(dirname "$0")/.." && pwd)/fuzz-queue.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'corelib_xml\ncorelib_util\n' >"$dir/queue"
FUZZ_END=@$(($(date +%s) - 60)) bash "$script" "$dir/queue" "$dir/log" 10 0 2>"$dir/err"
rc=$?
[ "$rc" -ne 0 ] || fail "an end gone by ended well"
grep -q 'has gone by' "$dir/err" || fail "no word of the end: $(cat "$dir/err")"
grep -q 'unbound' "$dir/err" && fail "$(cat "$dir/err")"
[ "$(wc -l <"$dir/queue")" -eq 2 ] || fail "the queue lost entries"
grep -q start "$dir/log" && fail "a run started"

# In the future but closer than one run: nothing starts either.
FUZZ_END=@$(($(date +%s) + 20)) bash "$script" "$dir/queue" "$dir/log" 600 0 2>"$dir/err" || fail "rc $?: $(cat "$dir/err")"
grep -q 'stopped: no time left for 2 entries' "$dir/log" || fail "no stop line: $(cat "$dir/log")"
grep -q start "$dir/log" && fail "a run started"

FUZZ_END='not a time' bash "$script" "$dir/queue" "$dir/log" 10 0 2>"$dir/err" && fail "a bad end ran"
grep -q 'is not a time' "$dir/err" || fail "no word of the bad end"
echo pass
