#!/usr/bin/env bash
# Runs fuzz entries one per core until a queue is empty:
#   tools/fuzz-queue.sh QUEUE LOG SECONDS CORE... [-- LIBFUZZER FLAGS...]
# QUEUE holds entry names, one a line; the first is taken off whenever a core is free, so
# names may be added while it runs. Each run is tools/fuzz.sh NAME SECONDS on its own core
# (nothing is built: build build-fuzz/ first); its output goes to build-fuzz/findings/NAME/run-TIME.log
# and LOG gets a line when it starts and one with its executions and end. With FUZZ_END=HH:MM
# (today's; any time date -d reads) no run starts that would end after that time, and an end
# that has gone by runs nothing.
set -uo pipefail
cd "$(dirname "$0")/.."
queue=${1:?queue file} log=${2:?log file} secs=${3:?seconds}
shift 3
cores=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do cores+=("$1"); shift; done
[ "${1:-}" = -- ] && shift
flags=("$@")
declare -A pid=() entry=() output=()
end=
if [ -n "${FUZZ_END:-}" ]; then
  end=$(date -d "$FUZZ_END" +%s 2>/dev/null) || { echo "FUZZ_END=$FUZZ_END is not a time" >&2; exit 2; }
  # A time of day that has gone by names today's, not tomorrow's: nothing is started.
  if [ "$end" -le "$(date +%s)" ]; then
    echo "FUZZ_END=$FUZZ_END has gone by (it is $(date +%T)): nothing run" | tee -a "$log" >&2
    exit 1
  fi
fi

finish() {  # core
  local c=$1 n=${entry[$1]} rc=0
  wait "${pid[$c]}" || rc=$?
  local out=${output[$1]}
  local units
  units=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out" | grep -o '[0-9]*$' | tail -1)
  [ -n "$units" ] || units=$(grep -o '^#[0-9]*' "$out" | tail -1 | tr -d '#')
  local what="clean"
  [ "$rc" -eq 0 ] || what="FINDING rc=$rc: $(grep -m1 -E 'ERROR|SUMMARY|Test unit written' "$out" | cut -c1-160)"
  echo "$(date +%T) end $n core $c executions ${units:-?} $what" >>"$log"
  unset "pid[$c]" "entry[$c]" "output[$c]"
}

while :; do
  for c in "${cores[@]}"; do
    if [ -n "${pid[$c]:-}" ] && ! kill -0 "${pid[$c]}" 2>/dev/null; then finish "$c"; fi
    [ -n "${pid[$c]:-}" ] && continue
    if [ -n "$end" ] && [ $(($(date +%s) + secs + 30)) -gt "$end" ]; then
      continue
    fi
    n=$(head -1 "$queue" 2>/dev/null)
    [ -n "$n" ] || continue
    sed -i 1d "$queue"
    mkdir -p "build-fuzz/findings/$n"
    output[$c]=build-fuzz/findings/$n/run-$(date +%H%M%S).log
    FUZZ_NO_BUILD=1 taskset -c "$c" tools/fuzz.sh "$n" "$secs" "${flags[@]}" >"${output[$c]}" 2>&1 &
    pid[$c]=$!
    entry[$c]=$n
    echo "$(date +%T) start $n core $c (${output[$c]})" >>"$log"
  done
  [ ${#pid[@]} -eq 0 ] && [ ! -s "$queue" ] && break
  if [ ${#pid[@]} -eq 0 ] && [ -n "$end" ] && [ $(($(date +%s) + secs + 30)) -gt "$end" ]; then
    echo "$(date +%T) stopped: no time left for $(wc -l <"$queue") entries" >>"$log"
    break
  fi
  sleep 5
done
