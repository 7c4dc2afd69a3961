#!/usr/bin/env bash
# A project of 200,000 text boxes opened in the window, against the same project written to PDF in
# batch, as whole processes: the batch's seconds, and on an Xvfb display (x_probe.c beside this
# script, reading the screen every few milliseconds) the seconds from the window's start until its
# page view shows the page, then the seconds each action takes until the screen shows it: a click
# at once after the first paint, a click on a box, the release of a drag, an arrow key, a wheel
# step, a zoom step, select all, Delete, undo and redo, with the window's resident memory before
# select all and after the undo. Prints the medians and the worst of the rounds, each with its goal:
# the first paint at most 1.25 of the batch, a click, a drag, a key and a wheel step at most 0.1 s,
# a zoom step, select all, Delete, undo and redo at most 0.5 s, memory after the undo at most 1.25
# of before; and the CPU seconds the window spends from select all until it is idle after the undo.
# Idle (no screen change, no work left) after opening at most 1.25 of the batch, and after the
# undo's key at most 2 s.
#   bench/text_boxes/window_open.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3 COUNT=200000 CPUS=0,1 (the processors the window and the batch run on; empty: all)
# Needs xvfb-run, a C compiler and libX11 / libXtst (scripts/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
rounds=${ROUNDS:-3}
count=${COUNT:-200000}
cpus=${CPUS-0,1}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/text_boxes/make_project.py "$work/boxes.fpjx" "$count" --kind text
cc -O2 -o "$work/x_probe" bench/text_boxes/x_probe.c -lXtst -lX11

# Each run with settings of its own: the window opens at its first-run place.
fresh() {
  rm -rf "$work/home" && mkdir -p "$work/home/run" && chmod 700 "$work/home/run"
  export XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state
  export XDG_RUNTIME_DIR=$work/home/run
}

batch() {
  fresh
  local start end
  start=$(date +%s.%N)
  env -u DISPLAY -u WAYLAND_DISPLAY "${pin[@]}" "$formpen" -d "$work/boxes.fpjx" -o "$work/boxes.pdf" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Run on the display: the probe's line for one start of the window.
cat > "$work/window.sh" <<'EOF'
#!/usr/bin/env bash
formpen=$1 project=$2 probe=$3 cpus=$4
start=$(date +%s.%N)
if [ -n "$cpus" ]; then taskset -c "$cpus" "$formpen" "$project" >/dev/null 2>&1 & else "$formpen" "$project" >/dev/null 2>&1 & fi
pid=$!
"$probe" "$start" "$pid"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
EOF
chmod +x "$work/window.sh"
window() {
  fresh
  # The window goes to the Xvfb screen whatever platform the caller's session names.
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x900x24" "$work/window.sh" "$formpen" "$work/boxes.fpjx" \
    "$work/x_probe" "$cpus" | tail -1
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: > "$work/batch" && : > "$work/window"
for _ in $(seq "$rounds"); do
  batch >> "$work/batch"
  window >> "$work/window"
done
sed 's/^/window round: /' "$work/window"
b=$(median < "$work/batch")
field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p; s/^$1=\([-0-9.]*\).*/\1/p" "$work/window" | median; }
worst() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p; s/^$1=\([-0-9.]*\).*/\1/p" "$work/window" | sort -n | tail -1; }
w=$(field first)
awk -v b="$b" -v w="$w" -v n="$count" -v cpus="${cpus:-all}" 'BEGIN {
  printf "%d text boxes on processors %s: batch PDF %.2f s, window first paint %.2f s, ratio window / batch %.2f (goal at most 1.25: %s)\n",
    n, cpus, b, w, w / b, w / b <= 1.25 ? "met" : "missed" }'
for a in early:0.1 click:0.1 drag:0.1 key:0.1 wheel:0.1 zoom:0.5 all:0.5 delete:0.5 undo:0.5 redo:0.5; do
  name=${a%%:*} goal=${a#*:}
  awk -v name="$name" -v m="$(field "$name")" -v x="$(worst "$name")" -v g="$goal" 'BEGIN {
    label = name == "early" ? "click at the first paint" : name == "all" ? "select all" : name
    printf "  %-24s until shown %.3f s, worst %.3f s (goal at most %s: %s)\n", label, m, x, g, (x >= 0 && x <= g) ? "met" : "missed" }'
done
awk -v b="$b" -v o="$(field idle_open)" -v x="$(worst idle_open)" -v u="$(field idle_undo)" -v y="$(worst idle_undo)" 'BEGIN {
  printf "  idle after opening %.2f s, worst %.2f s, ratio to the batch %.2f (goal at most 1.25: %s)\n", o, x, x / b, (x >= 0 && x / b <= 1.25) ? "met" : "missed"
  printf "  idle after the undo (from its key) %.2f s, worst %.2f s (goal at most 2: %s)\n", u, y, (y >= 0 && y <= 2) ? "met" : "missed" }'
awk -v a="$(field mem_before)" -v z="$(field mem_after)" 'BEGIN {
  printf "  memory before select all %.0f MB, after delete and undo %.0f MB, ratio %.2f (goal at most 1.25: %s)\n",
    a, z, z / a, (a > 0 && z / a <= 1.25) ? "met" : "missed" }'
awk -v c="$(field cpu_edit)" -v x="$(worst cpu_edit)" -v a="$(field cpu_all)" -v d="$(field cpu_delete)" \
  -v u="$(field cpu_undo)" 'BEGIN {
  printf "  CPU from select all until idle after the undo %.2f s, worst %.2f s (select all %.2f, delete %.2f, undo %.2f)\n",
    c, x, a, d, u }'
