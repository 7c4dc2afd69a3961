#!/usr/bin/env bash
# Whether two formpen builds write the main job the same to a reader: for 1, 3 and 1,000 records
# of the sample form, the text of sampled pages (pdftotext), the fonts (pdffonts, subset tags
# aside), the images (pdfimages -list, object numbers aside), pages 1, 500 and 1,000 rendered at
# 72 dpi (ImageMagick compare: differing pixels), every object with its streams inflated
# (qpdf --qdf; /ID, dates and subset tags aside) and qpdf --check of the new output.
#   bench/main_job/compare.sh OLD_FORMPEN NEW_FORMPEN [project.fpjx]
set -euo pipefail
cd "$(dirname "$0")/../.."
old=$(realpath "$1")
new=$(realpath "$2")
project=${3:-examples/order_form.fpjx}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
status=0
differ() { echo "DIFFERS: $*"; status=1; }

for n in 1 3 1000; do
  /usr/bin/python3 - "$n" "$work/data_$n.csv" <<'PY'
import csv, sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", newline="", encoding="cp932") as f:
    w = csv.writer(f)
    for i in range(n):
        w.writerow([f"Customer {i + 1}", 45292 + i % 365, i % 9 + 1, 100 + i])
PY
  "$old" -d "$project" -f "$work/data_$n.csv" -o "$work/old_$n.pdf"
  "$new" -d "$project" -f "$work/data_$n.csv" -o "$work/new_$n.pdf"
  pages=$(pdfinfo "$work/new_$n.pdf" | awk '/^Pages:/ {print $2}')
  [ "$pages" = "$(pdfinfo "$work/old_$n.pdf" | awk '/^Pages:/ {print $2}')" ] || differ "$n records: page count"
  for p in 1 2 3 250 500 999 1000; do
    [ "$p" -le "$pages" ] || continue
    cmp -s <(pdftotext -f "$p" -l "$p" "$work/old_$n.pdf" -) <(pdftotext -f "$p" -l "$p" "$work/new_$n.pdf" -) ||
      differ "$n records: text of page $p"
  done
  fonts() { pdffonts "$1" | tail -n +3 | sed -E 's/^[A-Z]{6}\+//; s/ +[0-9]+ +[0-9]+ *$//'; }
  cmp -s <(fonts "$work/old_$n.pdf") <(fonts "$work/new_$n.pdf") || differ "$n records: fonts"
  images() { pdfimages -list "$1" | tail -n +3 | awk '{$11 = ""; $12 = ""; print}'; }
  cmp -s <(images "$work/old_$n.pdf") <(images "$work/new_$n.pdf") || differ "$n records: images"
  for p in 1 500 1000; do
    [ "$p" -le "$pages" ] || continue
    pdftoppm -r 72 -f "$p" -l "$p" -singlefile -png "$work/old_$n.pdf" "$work/o"
    pdftoppm -r 72 -f "$p" -l "$p" -singlefile -png "$work/new_$n.pdf" "$work/n"
    px=$(compare -metric AE "$work/o.png" "$work/n.png" null: 2>&1 || true)
    [ "$px" = 0 ] || differ "$n records: page $p renders with $px differing pixels"
  done
  # The objects with every stream inflated: the same but for /ID, dates and the subset tags.
  qdf() {
    qpdf --qdf --object-streams=disable "$1" - |
      sed -E 's/[A-Z]{6}\+/SUBSET+/g; s/\/(CreationDate|ModDate) *\([^)]*\)/\/\1 ()/g; s/<[0-9a-fA-F]{32}>/<ID>/g'
  }
  cmp -s <(qdf "$work/old_$n.pdf") <(qdf "$work/new_$n.pdf") || differ "$n records: objects (qpdf --qdf)"
  qpdf --check "$work/new_$n.pdf" > "$work/check" 2>&1 || differ "$n records: qpdf --check: $(tail -1 "$work/check")"
  echo "$n records: $pages pages, old $(stat -c %s "$work/old_$n.pdf") bytes, new $(stat -c %s "$work/new_$n.pdf") bytes"
done
[ "$status" = 0 ] && echo "same to a reader"
exit "$status"
