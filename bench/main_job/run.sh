#!/usr/bin/env bash
# The main job at scale against two peers, as whole processes, alternating in every round:
#   ours   formpen merging N records into the sample form (one page per record);
#   qpdf   stamping N pre-made text pages onto the form repeated N times (qpdf --overlay);
#   cairo  cairo_records (bench/main_job/cairo_records.cpp) writing the same record texts in the
#          same face onto N blank pages: the cost of the texts alone, without a paper.
# What cairo_records leaves out that ours does for every record: it is handed the shown texts
# ready-made, where ours reads the project and its paper, reads the CSV in the data's code page
# and works each box's formula and display format (the date as a Japanese date from its serial
# day, thousands separators, the total from two fields); it draws each text as one string from
# one point, where ours lays each box's text out in the box (line breaks, the grid's pitch, a
# position for every character, the box's alignment) and clips it to the box; and its pages are
# blank, where ours draws the paper (one form, written once) under the boxes of every page, and
# carries the paper's annotations and links onto each page when it has some. Ours writes the
# PDF into a temporary and puts it in place whole (synced, the old file kept on failure), where
# cairo writes straight to the path. Both embed a subset of the face (IPAMincho, which the
# form's boxes ask for under another name) with its Unicode map and deflate the page contents.
# For 1,000, 4,000 and 10,000 records it prints the medians of seconds and CPU seconds per 1,000
# records, peak memory and output bytes per record, then the goals' ratios: ours at 10,000 over
# ours at 1,000 per 1,000 records (flat: at most 1.1), ours / qpdf at the largest size, 10,000 (at
# most 0.5), ours / cairo there by CPU (at most 1.2; CPU, as the peer's wall time varies with its
# page faults from run to run), its wall time beside it, each with the ratios to the peer's
# slowest and fastest runs and whether that spread flips the verdict, output bytes per record ours
# / cairo there (at most 1.2) and peak memory at 10,000 over 1,000 (at most 1.2); then our PDF at
# 1,000 against its streams deflated again at zlib's level 9 by qpdf (at most 1.01). BIG=1 adds
# one run of a 50 MB CSV (1.77 million short records) against the rate at 1,000.
#   bench/main_job/run.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3 SIZES="1000 4000 10000" BIG=0
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
rounds=${ROUNDS:-3}
sizes=${SIZES:-1000 4000 10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

project=examples/order_form.fpjx
paper=examples/order_form_paper.pdf

# shellcheck disable=SC2046
g++ -O2 -o "$work/cairo_records" bench/main_job/cairo_records.cpp $(pkg-config --cflags --libs cairo-pdf)
# Each run timed by the monotonic clock to the microsecond (GNU time's 10 ms steps are a few
# hundredths of the ratios judged here, on runs of a quarter of a second).
g++ -O2 -std=c++20 -o "$work/timed_run" bench/common/timed_run.cpp

prepare() {  # records
  local n=$1
  # The merge data and the texts its records show: the order date as a serial day in the
  # form's Japanese date format, the numbers with thousands separators, the total their
  # product, and the form's fixed text box.
  /usr/bin/python3 - "$n" "$work/data_$n.csv" "$work/texts_$n.txt" <<'PY'
import csv, datetime, sys
n, path, texts = int(sys.argv[1]), sys.argv[2], sys.argv[3]
day0 = datetime.date(1899, 12, 30)
with open(path, "w", newline="", encoding="cp932") as f, open(texts, "w", encoding="utf-8") as t:
    w = csv.writer(f)
    for i in range(n):
        serial, quantity, price = 45292 + i % 365, i % 9 + 1, 100 + i
        w.writerow([f"Customer {i + 1}", serial, quantity, price])
        d = day0 + datetime.timedelta(days=serial)
        t.write(f"Customer {i + 1}\t{d.year}年{d.month}月{d.day}日\t{quantity:,}\t{price:,}\t"
                f"{quantity * price:,}\tFormpen sample\n")
PY
  # The qpdf peer's input, made beforehand: the form n times and n pages of text.
  qpdf --empty --pages $(for _ in $(seq "$n"); do printf '%s ' "$paper"; done) -- "$work/form_$n.pdf"
  gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dDeviceWidthPoints=595 -dDeviceHeightPoints=842 \
    -o "$work/overlay_$n.pdf" -c "/Helvetica findfont 12 scalefont setfont
      1 1 $n { dup 200 700 moveto (Customer ) show 8 string cvs show 200 680 moveto (2024-01-01) show
               200 660 moveto (1,234) show showpage } for"
}

# seconds, peak kilobytes and CPU seconds of one command
measure() { "$work/timed_run" "$work/time" "$@" >/dev/null 2>&1 || true; cat "$work/time"; }

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

for n in $sizes; do prepare "$n"; done
: > "$work/results"
for r in $(seq "$rounds"); do
  for n in $sizes; do
    read -r t m c < <(measure "$formpen" -d "$project" -f "$work/data_$n.csv" -o "$work/ours_$n.pdf")
    echo "ours $n $t $m $(stat -c %s "$work/ours_$n.pdf") $c" >> "$work/results"
    read -r t m c < <(measure qpdf "$work/form_$n.pdf" --overlay "$work/overlay_$n.pdf" -- "$work/qpdf_$n.pdf")
    echo "qpdf $n $t $m $(stat -c %s "$work/qpdf_$n.pdf") $c" >> "$work/results"
    read -r t m c < <(measure "$work/cairo_records" "$work/texts_$n.txt" "$work/cairo_$n.pdf")
    echo "cairo $n $t $m $(stat -c %s "$work/cairo_$n.pdf") $c" >> "$work/results"
  done
done
get() { awk -v s="$1" -v n="$2" -v c="$3" '$1 == s && $2 == n {print $c}' "$work/results" | median; }

printf '%-6s %7s  %12s  %12s  %9s  %10s\n' side records "s per 1000" "CPU per 1000" "peak KiB" "bytes/rec"
for n in $sizes; do
  for s in ours qpdf cairo; do
    awk -v s="$s" -v n="$n" -v t="$(get "$s" "$n" 3)" -v c="$(get "$s" "$n" 6)" -v m="$(get "$s" "$n" 4)" \
      -v b="$(get "$s" "$n" 5)" 'BEGIN {printf "%-6s %7d  %12.3f  %12.3f  %9d  %10.0f\n", s, n, t * 1000 / n, c * 1000 / n, m, b / n}'
  done
done
first=${sizes%% *}
last=${sizes##* }
rate() { awk -v t="$(get "$1" "$2" 3)" -v n="$2" 'BEGIN {print t * 1000 / n}'; }
ratio() {  # label, a, b, goal
  awk -v l="$1" -v a="$2" -v b="$3" -v g="$4" \
    'BEGIN {r = a / b; printf "%-48s %6.2f  (goal at most %s: %s)\n", l, r, g, r <= g ? "met" : "missed"}'
}
ratio "ours s per 1000 records, $last / $first:" "$(rate ours "$last")" "$(rate ours "$first")" 1.1
ratio "ours / qpdf --overlay, time at $last:" "$(get ours "$last" 3)" "$(get qpdf "$last" 3)" 0.5
# Ours over the peer at the largest size by one column (3 wall, 6 CPU), with the ratios to the
# peer's slowest and fastest runs: the verdict holds only where both fall on its side.
against_spread() {  # label, column, goal[, "shown": printed without a verdict]
  awk -v l="$1" -v c="$2" -v g="$3" -v shown="${4:-}" -v a="$(get ours "$last" "$2")" \
    -v b="$(get cairo "$last" "$2")" -v n="$last" '
    $1 == "cairo" && $2 == n { v = $c + 0; lo = (lo == "" || v < lo) ? v : lo; hi = (hi == "" || v > hi) ? v : hi }
    END {
      r = a / b; w = a / hi; f = a / lo
      verdict = shown ? "not judged" : (r <= g ? "met" : "missed") ((w <= g) != (f <= g) ? ", the peer'"'"'s spread flips it" : "")
      printf "%-48s %6.2f  (%.2f-%.2f over its runs; goal at most %s: %s)\n", l, r, w, f, g, verdict
    }' "$work/results"
}
against_spread "ours / cairo texts, CPU at $last:" 6 1.2
against_spread "  the same by wall time:" 3 1.2 shown
ratio "ours / cairo texts, bytes per record at $last:" "$(get ours "$last" 5)" "$(get cairo "$last" 5)" 1.2
ratio "ours peak memory, $last / $first:" "$(get ours "$last" 4)" "$(get ours "$first" 4)" 1.2
# Our PDF at the first size against qpdf's copy of it with every Flate stream deflated again at
# zlib's level 9: the whole file, and the streams alone (qpdf's copy with our streams as they are,
# the same objects around them; ours writes each stream's length as an object of its own).
qpdf "$work/ours_$first.pdf" "$work/same.pdf"
qpdf --recompress-flate --compression-level=9 "$work/ours_$first.pdf" "$work/nine.pdf"
ratio "ours / qpdf --recompress-flate at level 9, bytes:" "$(stat -c %s "$work/ours_$first.pdf")" \
  "$(stat -c %s "$work/nine.pdf")" 1.01
ratio "  its streams alone (qpdf's copy, ours / level 9):" "$(stat -c %s "$work/same.pdf")" \
  "$(stat -c %s "$work/nine.pdf")" 1.01
# Only the output the user keeps is synced: the fsync calls of one run at the first size, and
# how many of them are of anything but the output and its folder (the run's temporaries).
if command -v strace >/dev/null; then
  mkdir -p "$work/kept"
  strace -f -qq -y -e trace=fsync,fdatasync -o "$work/syncs" \
    "$formpen" -d "$project" -f "$work/data_$first.csv" -o "$work/kept/out.pdf" >/dev/null 2>&1
  syncs=$(grep -c 'sync(' "$work/syncs" || true)
  others=$(grep 'sync(' "$work/syncs" | grep -vc "<$work/kept[/>]" || true)
  awk -v n="$syncs" -v o="$others" 'BEGIN {printf "%-48s %6d  (%d of other files; goal none: %s)\n",
    "fsync calls of one run:", n, o, o == 0 ? "met" : "missed"}'
fi
for n in $sizes; do
  pages=$(pdfinfo "$work/ours_$n.pdf" | awk '/^Pages:/ {print $2}')
  [ "$pages" = "$n" ] || echo "ours at $n records wrote $pages pages (one per record expected)"
done

if [ "${BIG:-0}" = 1 ]; then
  # About 50 MB of short records, in one run (the data source takes files up to 64 MiB).
  big=1770000
  /usr/bin/python3 - "$big" "$work/big.csv" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", encoding="cp932", newline="") as f:
    for i in range(n):
        f.write(f"Customer {i + 1},{45292 + i % 365},{i % 9 + 1},{100 + i % 1000}\r\n")
PY
  echo "big CSV: $(stat -c %s "$work/big.csv") bytes, $big records"
  read -r t m < <(measure "$formpen" -d "$project" -f "$work/big.csv" -o "$work/ours_big.pdf")
  pages=$(pdfinfo "$work/ours_big.pdf" | awk '/^Pages:/ {print $2}')
  awk -v t="$t" -v m="$m" -v n="$big" -v b="$(stat -c %s "$work/ours_big.pdf")" -v p="$pages" \
    'BEGIN {printf "ours   %7d  %12.3f  %9d  %10.0f  (%d pages)\n", n, t * 1000 / n, m, b / n, p}'
  ratio "ours s per 1000 records, $big / $first:" "$(awk -v t="$t" -v n="$big" 'BEGIN {print t * 1000 / n}')" \
    "$(rate ours "$first")" 1.1
  awk -v m="$m" -v m0="$(get ours "$first" 4)" -v n="$big" -v n0="$first" \
    'BEGIN {printf "ours peak memory over the run at %d: %.0f bytes a record\n", n0, (m - m0) * 1024 / (n - n0)}'
fi
