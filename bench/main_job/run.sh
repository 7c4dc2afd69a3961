#!/usr/bin/env bash
# The main job against a peer doing like work: formpen merging N records into
# the sample form (one page per record), against qpdf stamping N pre-made
# overlay pages onto the form repeated N times (both as whole processes,
# alternating). Prints the medians, the ratio ours / qpdf at 1,000 records,
# ours at 2,000 over ours at 1,000 (cost per record flat: at most 2.1) and
# the peak memory of each run.
#   bench/main_job/run.sh [formpen binary]     (default: build/app/formpen)
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=${1:-build/app/formpen}
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

project=examples/order_form.fpjx
paper=examples/order_form_paper.pdf

prepare() {  # records
  local n=$1
  python3 - "$n" "$work/data_$n.csv" <<'PY'
import csv, sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", newline="", encoding="cp932") as f:
    w = csv.writer(f)
    for i in range(n):
        w.writerow([f"Customer {i + 1}", 45292 + i % 365, i % 9 + 1, 100 + i])
PY
  # The peer's input, made beforehand: the form n times and n pages of text.
  qpdf --empty --pages $(for _ in $(seq "$n"); do printf '%s ' "$paper"; done) -- "$work/form_$n.pdf"
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dDeviceWidthPoints=595 -dDeviceHeightPoints=842 \
    -o "$work/overlay_$n.pdf" -c "/Helvetica findfont 12 scalefont setfont
      1 1 $n { dup 200 700 moveto (Customer ) show 8 string cvs show 200 680 moveto (2024-01-01) show
               200 660 moveto (1,234) show showpage } for"
}

# seconds and peak kilobytes of one command
measure() { /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1; cat "$work/time"; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for n in 1000 2000; do prepare "$n"; done
: > "$work/results"
for r in $(seq "$rounds"); do
  for n in 1000 2000; do
    read -r t m < <(measure "$formpen" -d "$project" -f "$work/data_$n.csv" -o "$work/ours.pdf")
    echo "ours $n $t $m" >> "$work/results"
    read -r t m < <(measure qpdf "$work/form_$n.pdf" --overlay "$work/overlay_$n.pdf" -- "$work/peer.pdf")
    echo "peer $n $t $m" >> "$work/results"
  done
done
pages=$(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}')
get() { awk -v s="$1" -v n="$2" -v c="$3" '$1 == s && $2 == n {print $c}' "$work/results" | median; }
o1=$(get ours 1000 3); o2=$(get ours 2000 3); p1=$(get peer 1000 3); p2=$(get peer 2000 3)
printf 'records  ours s  qpdf s  ours KiB  qpdf KiB\n'
printf '%7d  %6.2f  %6.2f  %8d  %8d\n' 1000 "$o1" "$p1" "$(get ours 1000 4)" "$(get peer 1000 4)"
printf '%7d  %6.2f  %6.2f  %8d  %8d\n' 2000 "$o2" "$p2" "$(get ours 2000 4)" "$(get peer 2000 4)"
awk -v o="$o1" -v p="$p1" 'BEGIN {printf "ratio ours / qpdf at 1000 records: %.2f\n", o / p}'
awk -v a="$o1" -v b="$o2" 'BEGIN {r = b / a; printf "ours 2000 / 1000: %.2f (%s)\n", r, r <= 2.1 ? "flat" : "grows"}'
echo "pages of the last output at 2000 records: $pages (one per record)"
