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
# A zoom step, select all, undo and redo also until the picture is whole (its last change before a
# second without one), at most 2 s; and the pointer moved once the undo's first change shows, while
# the page still paints, until the status bar shows its place: at most 0.1 s.
# Idle (no screen change, no work left) after opening at most 1.25 of the batch, and after the
# undo's key at most 2 s.
# Then (the block at the end) a band-select of 1,000 boxes with Ctrl+C and two Ctrl+V on that page,
# and the 1,000-page project of 200 boxes a page measured the same way, each figure with its goal.
# The probe finds the page view, the thumbnails pane and the status bar on the screen, whatever the
# tool bars, the scale (QT_SCALE_FACTOR) or the window's size, and names what it could not find; a
# figure not measured (the part not found, the step not taken) is "missed (not measured)", and the
# script then ends with status 1 once everything is printed.
#   bench/text_boxes/window_open.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3 COUNT=200000 PAGES=1000 (the second project's pages, 200 boxes each)
#   SCREEN=1280x900 (the Xvfb screen) CPUS=0,1 (the processors the window and the batch run on;
#   empty: all; unset: the caller's own when it was started on fewer than all, else 0,1)
#   PREVIOUS=formpen binary of the tree before: its window runs the same steps in each round,
#   alternately, and the CPU from select all until idle after the undo is held to it (at most 1.00).
#   MEASURED_ONLY=1: the test's run, judged only on every figure measured, the 1,000-page
#   project's Page Down and Page Up pressed only until one goes to another page and two thumbnails
#   clicked; it ends with status 77 (skipped) where Xvfb, the compiler or the X libraries are missing.
#   PARTS="page band pages" (the default): the runs taken, the 200,000-box page, its band-select
#   and paste, the 1,000-page project.
#   SIDE_BY_SIDE="1 2": each of those runs at each of those scales (QT_SCALE_FACTOR) at once, as
#   this script alone, their outputs printed one after another; the status 1 when one of them
#   failed, 77 when all were skipped. The test's way: every figure measured in the time of the
#   longest part, a single test among the others.
# Each window has an Xvfb server of its own, which takes a free display number itself: runs side by
# side never share one.
# Needs Xvfb, qpdf, bc, GNU time, a C compiler and libX11 / libXext / libXtst (scripts/setup
# installs them).
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
if [ -n "${SIDE_BY_SIDE:-}" ]; then
  runs=$(mktemp -d)
  trap 'rm -rf "$runs"' EXIT
  names=() pids=()
  for scale in $SIDE_BY_SIDE; do
    for run in ${PARTS:-page band pages}; do
      SIDE_BY_SIDE="" QT_SCALE_FACTOR=$scale PARTS=$run bash "$self" "$formpen" > "$runs/$scale.$run" 2>&1 &
      names+=("$scale.$run") pids+=($!)
    done
  done
  failed=0 ran=0
  for i in "${!pids[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    echo "== ${names[$i]%%.*}x, ${names[$i]#*.}: status $status"
    cat "$runs/${names[$i]}"
    [ "$status" = 77 ] || ran=1
    [ "$status" = 0 ] || [ "$status" = 77 ] || failed=1
  done
  [ "$failed" = 0 ] || exit 1
  [ "$ran" = 1 ] || exit 77
  exit 0
fi
rounds=${ROUNDS:-3}
count=${COUNT:-200000}
pages=${PAGES:-1000}
screen=${SCREEN:-1280x900}
parts=" ${PARTS:-page band pages} "
part() { [[ $parts == *" $1 "* ]]; }
[ -n "${MEASURED_ONLY:-}" ] && export X_PROBE_SHORT=1
# A caller that gave this script processors of its own (taskset, a CPU set) keeps them.
given=$(taskset -pc $$ | sed 's/.*: //')
# (nproc without the OpenMP variables, which it would count instead of the processors)
[ "$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)" -lt "$(nproc --all)" ] && own=$given || own=0,1
cpus=${CPUS-$own}
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
have() { for t in "$@"; do command -v "$t" >/dev/null || return 1; done; }
if ! have Xvfb qpdf bc cc || [ ! -x /usr/bin/time ] ||
   ! cc -O2 -o "$work/x_probe" bench/text_boxes/x_probe.c -lXtst -lXext -lX11; then
  echo "window bench: needs Xvfb, qpdf, bc, /usr/bin/time, a C compiler and libX11 / libXext / libXtst"
  [ -n "${MEASURED_ONLY:-}" ] && exit 77
  exit 1
fi
if part page || part band; then python3 bench/text_boxes/make_project.py "$work/boxes.fpjx" "$count" --kind text; fi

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
formpen=$1 project=$2 probe=$3 cpus=$4  # then the probe's mode and the project again, if any
start=$(date +%s.%N)
if [ -n "$cpus" ]; then taskset -c "$cpus" "$formpen" "$project" >/dev/null 2>&1 & else "$formpen" "$project" >/dev/null 2>&1 & fi
pid=$!
"$probe" "$start" "$pid" "${@:5}"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
EOF
chmod +x "$work/window.sh"
# A command on a new Xvfb screen, whatever platform the caller's session names. The server picks its
# display number (-displayfd) and says it once it takes connections.
on_display() {
  local fifo=$work/display number status=0
  rm -f "$fifo" && mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  local server=$!
  read -r number < "$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    wait "$server" || true
    echo "window bench: Xvfb did not start" >&2
    return 1
  fi
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$number" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  return "$status"
}
previous=${PREVIOUS:+$(realpath "$PREVIOUS")}
window() {  # [formpen binary]
  fresh
  on_display "$work/window.sh" "${1:-$formpen}" "$work/boxes.fpjx" "$work/x_probe" "$cpus" | tail -1
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# A figure is measured when each round's line gives it (0 or more: the probe's -1 is a step it
# could not take). A printed line whose figures were not all measured says so in place of its
# verdict, and they are kept for the end.
unmeasured=()
measured() {  # file name
  local n
  n=$(sed -n "s/.* $2=\([-0-9.]*\).*/\1/p; s/^$2=\([-0-9.]*\).*/\1/p" "$1" | awk '$1 != "" && $1 >= 0 {n++} END {print n + 0}')
  [ "$n" -ge "$rounds" ]
}
judged() {  # file name... (the names of the figures that a line on the standard input shows)
  local file=$1 line n gone=()
  shift
  IFS= read -r line
  for n in "$@"; do measured "$file" "$n" || gone+=("$n"); done
  if [ ${#gone[@]} -gt 0 ]; then
    unmeasured+=("${gone[@]}")
    case $line in
      *": met)" | *": missed)") line="${line%: *}: missed, not measured: ${gone[*]})" ;;
      *) line="$line (missed, not measured: ${gone[*]})" ;;
    esac
  fi
  printf '%s\n' "$line"
}
: > "$work/batch" && : > "$work/window" && : > "$work/previous"
if part page; then
  for _ in $(seq "$rounds"); do
    batch >> "$work/batch"
    window >> "$work/window"
    if [ -n "$previous" ]; then window "$previous" >> "$work/previous"; fi
  done
  sed 's/^/window round: /' "$work/window"
  b=$(median < "$work/batch")
  field() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p; s/^$1=\([-0-9.]*\).*/\1/p" "$work/window" | median; }
  worst() { sed -n "s/.* $1=\([-0-9.]*\).*/\1/p; s/^$1=\([-0-9.]*\).*/\1/p" "$work/window" | sort -n | tail -1; }
  w=$(field first)
  judged "$work/window" first < <(awk -v b="$b" -v w="$w" -v n="$count" -v cpus="${cpus:-all}" 'BEGIN {
    printf "%d text boxes on processors %s: batch PDF %.2f s, window first paint %.2f s, ratio window / batch %.2f (goal at most 1.25: %s)\n",
      n, cpus, b, w, w / b, w / b <= 1.25 ? "met" : "missed" }')
  for a in early:0.1 click:0.1 drag:0.1 key:0.1 wheel:0.1 zoom:0.5 all:0.5 delete:0.5 undo:0.5 redo:0.5 \
           zoom_done:2 all_done:2 undo_done:2 redo_done:2 busy:0.1; do
    name=${a%%:*} goal=${a#*:}
    judged "$work/window" "$name" < <(awk -v name="$name" -v m="$(field "$name")" -v x="$(worst "$name")" -v g="$goal" 'BEGIN {
      until = name ~ /_done$/ ? "until whole" : "until shown"
      label = name
      sub(/_done$/, "", label)
      label = label == "early" ? "click at the first paint" : label == "all" ? "select all" : label == "busy" ? "pointer during undo" : label
      printf "  %-24s %s %.3f s, worst %.3f s (goal at most %s: %s)\n", label, until, m, x, g, (x >= 0 && x <= g) ? "met" : "missed" }')
  done
  judged "$work/window" idle_open < <(awk -v b="$b" -v o="$(field idle_open)" -v x="$(worst idle_open)" 'BEGIN {
    printf "  idle after opening %.2f s, worst %.2f s, ratio to the batch %.2f (goal at most 1.25: %s)\n", o, x, x / b, (x >= 0 && x / b <= 1.25) ? "met" : "missed" }')
  judged "$work/window" idle_undo < <(awk -v u="$(field idle_undo)" -v y="$(worst idle_undo)" 'BEGIN {
    printf "  idle after the undo (from its key) %.2f s, worst %.2f s (goal at most 2: %s)\n", u, y, (y >= 0 && y <= 2) ? "met" : "missed" }')
  judged "$work/window" mem_before mem_after < <(awk -v a="$(field mem_before)" -v z="$(field mem_after)" 'BEGIN {
    printf "  memory before select all %.0f MB, after delete and undo %.0f MB, ratio %.2f (goal at most 1.25: %s)\n",
      a, z, z / a, (a > 0 && z / a <= 1.25) ? "met" : "missed" }')
  judged "$work/window" cpu_edit cpu_all cpu_delete cpu_undo < <(awk -v c="$(field cpu_edit)" -v x="$(worst cpu_edit)" \
    -v a="$(field cpu_all)" -v d="$(field cpu_delete)" -v u="$(field cpu_undo)" 'BEGIN {
    printf "  CPU from select all until idle after the undo %.2f s, worst %.2f s (select all %.2f, delete %.2f, undo %.2f)\n",
      c, x, a, d, u }')
  if [ -n "$previous" ]; then
    p=$(sed -n 's/.* cpu_edit=\([-0-9.]*\).*/\1/p' "$work/previous" | median)
    judged "$work/previous" cpu_edit < <(awk -v c="$(field cpu_edit)" -v p="$p" 'BEGIN {
      printf "  the same on the previous tree %.2f s, ratio %.2f (goal at most 1.00: %s)\n", p, c / p, (p > 0 && c > 0 && c <= p) ? "met" : "missed" }')
  fi
fi

# ---- The band-select, copy and paste on the 200,000-box page (x_probe's "band" steps, a window of
# its own each round), and the 1,000-page project of 200 boxes a page on a 1,000-page paper,
# measured as the page above: the batch job's PDF with its peak memory, and its reading of the
# project alone (the job asked for a printer that does not exist stops once the project is read),
# against the window (x_probe's "pages" steps, on a copy of the project that its Save replaces).
if part pages; then
  python3 bench/text_boxes/make_project.py "$work/pages_source.fpjx" $((pages * 200)) --per-page 200 --paper-pages "$pages"
fi
job() {  # "seconds peak-KiB" of one batch job given its arguments
  fresh
  env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/time -f "%e %M" -o "$work/time" "${pin[@]}" "$formpen" "$@" \
    >/dev/null 2>&1 || true
  tail -1 "$work/time"
}
window_mode() {  # the probe's line for one start of the window on a project, in a mode
  fresh
  on_display "$work/window.sh" "$formpen" "$1" "$work/x_probe" "$cpus" "$2" "$1" | tail -1
}
: > "$work/band" && : > "$work/pages_batch" && : > "$work/pages_read" && : > "$work/pages"
for _ in $(seq "$rounds"); do
  if part band; then window_mode "$work/boxes.fpjx" band >> "$work/band"; fi
  if part pages; then
    job -d "$work/pages_source.fpjx" -o "$work/pages.pdf" >> "$work/pages_batch"
    job -d "$work/pages_source.fpjx" -p "no such printer" >> "$work/pages_read"
    cp "$work/pages_source.fpjx" "$work/pages.fpjx"
    window_mode "$work/pages.fpjx" pages >> "$work/pages"
  fi
done
in_file() { sed -n "s/.* $2=\([-0-9.]*\).*/\1/p" "$1"; }
mid() { in_file "$1" "$2" | median; }
top() { in_file "$1" "$2" | sort -n | tail -1; }
goal() {  # label, file, name, goal: the line of one answer
  judged "$2" "$3" < <(awk -v l="$1" -v m="$(mid "$2" "$3")" -v x="$(top "$2" "$3")" -v g="$4" 'BEGIN {
    printf "  %-40s %.3f s, worst %.3f s (goal at most %s s: %s)\n", l, m, x, g, (m != "" && x >= 0 && x <= g) ? "met" : "missed" }')
}
if part band; then
  sed 's/^/band round: /' "$work/band"
  goal "band-select of 1,000 boxes until shown" "$work/band" band 0.1
  judged "$work/band" copy < <(awk -v c="$(mid "$work/band" copy)" 'BEGIN { printf "  %-40s %.3f s\n", "Ctrl+C until idle", c }')
  goal "Ctrl+V until answered" "$work/band" paste 0.5
  goal "Ctrl+V until done" "$work/band" paste_done 2
  goal "a second Ctrl+V until answered" "$work/band" paste2 0.5
  goal "a second Ctrl+V until done" "$work/band" paste2_done 2
fi
if part pages; then
  sed "s/^/$pages pages round: /" "$work/pages"
  pb=$(awk '{print $1}' "$work/pages_batch" | median)
  pm=$(awk '{print $2}' "$work/pages_batch" | median)
  pr=$(awk '{print $1}' "$work/pages_read" | median)
  awk -v b="$pb" -v m="$pm" -v r="$pr" -v n=$((pages * 200)) -v p="$pages" -v cpus="${cpus:-all}" 'BEGIN {
    printf "%d text boxes on %d pages on processors %s: batch PDF %.2f s (peak %.0f MB), its reading of the project %.2f s\n", n, p, cpus, b, m / 1024, r }'
  judged "$work/pages" first < <(awk -v b="$pb" -v w="$(mid "$work/pages" first)" 'BEGIN {
    printf "  window first paint %.2f s, ratio window / batch %.2f (goal at most 1.25: %s)\n", w, w / b, (w > 0 && w / b <= 1.25) ? "met" : "missed" }')
  judged "$work/pages" idle < <(awk -v b="$pb" -v i="$(mid "$work/pages" idle)" 'BEGIN {
    printf "  window idle after opening %.2f s, ratio window / batch %.2f (goal at most 1.25: %s)\n", i, i / b, (i > 0 && i / b <= 1.25) ? "met" : "missed" }')
  goal "Page Down (95th percentile)" "$work/pages" pgdown 0.1
  goal "  of them onto another page" "$work/pages" pgdown_turn 0.1
  goal "Page Up (95th percentile)" "$work/pages" pgup 0.1
  goal "  of them onto another page" "$work/pages" pgup_turn 0.1
  goal "thumbnail click (95th percentile)" "$work/pages" thumb 0.1
  goal "  on a page far down" "$work/pages" thumb_far 0.1
  goal "thumbnails scrolled first to last, done" "$work/pages" scroll 1
  goal "select all on that page" "$work/pages" all 0.5
  goal "Delete" "$work/pages" delete 0.5
  goal "undo" "$work/pages" undo 0.5
  judged "$work/pages" save < <(awk -v s="$(mid "$work/pages" save)" -v x="$(top "$work/pages" save)" -v r="$pr" 'BEGIN {
    printf "  Save until the file is replaced %.2f s, worst %.2f s, ratio Save / the batch reading %.2f (goal at most 1.25: %s)\n",
      s, x, s / r, (s > 0 && x / r <= 1.25) ? "met" : "missed" }')
  judged "$work/pages" mem_peak mem < <(awk -v p="$(mid "$work/pages" mem_peak)" -v e="$(mid "$work/pages" mem)" -v m="$pm" 'BEGIN {
    printf "  memory: window peak %.0f MB (%.0f MB after the steps), batch PDF peak %.0f MB, ratio %.2f (goal at most 1.25: %s)\n",
      p, e, m / 1024, p / (m / 1024), (p > 0 && p / (m / 1024) <= 1.25) ? "met" : "missed" }')
fi

# What the probe could not find, and the end: status 1 when a figure was not measured.
lost=$(cat "$work/window" "$work/previous" "$work/band" "$work/pages" | sed -n 's/.* missing=\(.*\)$/\1/p' |
  tr ',' '\n' | grep -v '^none$' | sort -u | paste -sd ',' | sed 's/,/, /g' || true)
[ -n "$lost" ] && echo "the probe could not find: $lost"
if [ ${#unmeasured[@]} -gt 0 ]; then
  echo "not measured: $(printf '%s\n' "${unmeasured[@]}" | sort -u | paste -sd ' ')"
  exit 1
fi
[ -n "${MEASURED_ONLY:-}" ] && echo "every figure measured"
exit 0
