#!/usr/bin/env bash
# One record whose first field is long, merged into the sample form (a one-line field box), as a
# whole process under /usr/bin/time -v: seconds and peak memory for fields of 60 KB, 300 KB and
# 1 MiB against a record of short fields (the run's base), the memory over the base per byte of
# field, and the goal for 1 MiB (at most 50 MB over the base, a few seconds: 5 s here).
#   bench/main_job/long_field.sh [formpen binary]     (default: build/app/formpen)
#   SIZES="61440 307200 1048576"
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
sizes=${SIZES:-61440 307200 1048576}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
project=examples/order_form.fpjx

# A field of about n bytes in the data's encoding: Japanese and Latin words with spaces, so that
# the box's text breaks into many lines.
/usr/bin/python3 - "$work" $sizes <<'PY'
import sys
work, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
words = "長い顧客名 Customer name with words "
for n in [0] + sizes:
    if n == 0:
        data = "Customer 1".encode("cp932")
    else:  # cut to n bytes, less a character cut in two
        data = (words * (n // len(words.encode("cp932")) + 1)).encode("cp932")[:n]
        data = data.decode("cp932", "ignore").encode("cp932")
    with open(f"{work}/field_{n}.csv", "wb") as f:
        f.write(b'"' + data + b'",45292,3,120\r\n')
PY

run() {  # bytes -> "seconds peak-KiB"
  /usr/bin/time -v -o "$work/time" "$formpen" -d "$project" -f "$work/field_$1.csv" -o "$work/out_$1.pdf" \
    >/dev/null 2>&1
  local s m
  s=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); v = 0; for (i = 1; i <= n; ++i) v = v * 60 + t[i]; print v}' "$work/time")
  m=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
  echo "$s $m"
}

read -r bs bm < <(run 0)
printf '%-12s %8s  %10s  %12s  %14s\n' field seconds "peak KiB" "over base MB" "bytes/field B"
printf '%-12s %8.2f  %10d\n' base "$bs" "$bm"
for n in $sizes; do
  read -r s m < <(run "$n")
  pages=$(pdfinfo "$work/out_$n.pdf" | awk '/^Pages:/ {print $2}')
  awk -v n="$n" -v s="$s" -v m="$m" -v bm="$bm" -v p="$pages" 'BEGIN {
    over = (m - bm) / 1024; printf "%-12d %8.2f  %10d  %12.1f  %14.1f%s\n", n, s, m, over, (m - bm) * 1024 / n,
      p == 1 ? "" : "  (wrote " p " pages, 1 expected)" }'
  if [ "$n" = 1048576 ]; then
    awk -v s="$s" -v m="$m" -v bm="$bm" 'BEGIN {
      over = (m - bm) / 1024
      printf "1 MiB field: %.1f MB over the base (goal at most 50: %s), %.2f s (goal at most 5: %s)\n",
        over, over <= 50 ? "met" : "missed", s, s <= 5 ? "met" : "missed" }'
  fi
done
