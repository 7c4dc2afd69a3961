#!/usr/bin/env bash
# Projects of many objects in batch, as whole processes under /usr/bin/time -v: seconds and peak
# memory for 20,000 and 200,000 text boxes with a short text each and for 200,000 rectangles, with
# the memory per object over the sample project (the run's base), and the goals for 200,000 text
# boxes (at most 1 GB and 5 s, at most 3 KB a box).
#   bench/text_boxes/run.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

make() { python3 bench/text_boxes/make_project.py "$work/$1.fpjx" "$2" --kind "$3"; }
make text20k 20000 text
make text200k 200000 text
make rect200k 200000 rect
python3 bench/text_boxes/make_project.py "$work/pages1000.fpjx" 200000 --per-page 200 --paper-pages 1000
cp examples/order_form.fpjx "$work/base.fpjx"

run() {  # name -> "seconds peak-KiB"
  /usr/bin/time -v -o "$work/time" "$formpen" -d "$work/$1.fpjx" -o "$work/$1.pdf" >/dev/null 2>&1
  awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); v = 0; for (i = 1; i <= n; ++i) v = v * 60 + t[i]; s = v}
              /Maximum resident set size/ {m = $2} END {print s, m}' "$work/time"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

: > "$work/results"
for r in $(seq "$rounds"); do
  for p in base text20k text200k rect200k pages1000; do
    read -r s m < <(run "$p")
    echo "$p $s $m" >> "$work/results"
  done
done
get() { awk -v p="$1" -v c="$2" '$1 == p {print $c}' "$work/results" | median; }

bm=$(get base 3)
printf '%-10s %8s  %8s  %9s  %12s\n' project objects seconds "peak MB" "KB / object"
for row in "base 0" "text20k 20000" "text200k 200000" "rect200k 200000" "pages1000 200000"; do
  set -- $row
  awk -v p="$1" -v n="$2" -v s="$(get "$1" 2)" -v m="$(get "$1" 3)" -v bm="$bm" 'BEGIN {
    per = n ? sprintf("%.2f", (m - bm) / n) : "-"
    printf "%-10s %8d  %8.2f  %9.1f  %12s\n", p, n, s, m / 1024, per }'
done
awk -v s="$(get text200k 2)" -v m="$(get text200k 3)" -v bm="$bm" 'BEGIN {
  per = (m - bm) / 200000
  printf "200,000 text boxes: %.0f MB (goal at most 1024: %s), %.2f s (goal at most 5: %s), %.2f KB a box (goal at most 3: %s)\n",
    m / 1024, m <= 1048576 ? "met" : "missed", s, s <= 5 ? "met" : "missed", per, per <= 3 ? "met" : "missed" }'
awk -v s="$(get pages1000 2)" 'BEGIN {
  printf "200,000 text boxes over 1,000 pages: %.2f s (goal at most 5: %s)\n", s, s <= 5 ? "met" : "missed" }'
