#!/usr/bin/env bash
# A project of 200,000 text boxes opened in the window, against the same project written to PDF in
# batch, as whole processes: the batch's seconds, and on an Xvfb display (x_probe.c beside this
# script, reading the screen every few milliseconds) the seconds from the window's start until its
# page view shows the page, then the seconds from a click on a box until its selection shows, from
# the release of a drag of a box until it shows at its new place, and from a wheel step until the
# page has moved. Prints the medians: the first paint over the batch (goal at most 1.5) and the
# three answers (goal at most 0.1 s each).
#   bench/text_boxes/window_open.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3 COUNT=200000
# Needs xvfb-run, a C compiler and libX11 / libXtst (scripts/setup installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
rounds=${ROUNDS:-3}
count=${COUNT:-200000}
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
  env -u DISPLAY -u WAYLAND_DISPLAY "$formpen" -d "$work/boxes.fpjx" -o "$work/boxes.pdf" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# Run on the display: the probe's line for one start of the window.
cat > "$work/window.sh" <<'EOF'
#!/usr/bin/env bash
formpen=$1 project=$2 probe=$3
start=$(date +%s.%N)
"$formpen" "$project" >/dev/null 2>&1 &
pid=$!
"$probe" "$start"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
EOF
chmod +x "$work/window.sh"
window() {
  fresh
  # The window goes to the Xvfb screen whatever platform the caller's session names.
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x900x24" "$work/window.sh" "$formpen" "$work/boxes.fpjx" \
    "$work/x_probe" | tail -1
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: > "$work/batch" && : > "$work/window"
for _ in $(seq "$rounds"); do
  batch >> "$work/batch"
  window >> "$work/window"
done
sed 's/^/window round: /' "$work/window"
b=$(median < "$work/batch")
field() { sed -n "s/.*$1=\([-0-9.]*\).*/\1/p" "$work/window" | median; }
awk -v b="$b" -v w="$(field first)" -v n="$count" -v c="$(field click)" -v d="$(field drag)" -v s="$(field wheel)" 'BEGIN {
  printf "%d text boxes: batch PDF %.2f s, window first paint %.2f s, ratio window / batch %.2f (goal at most 1.5: %s)\n",
    n, b, w, w / b, w / b <= 1.5 ? "met" : "missed"
  split("click drag wheel", name, " "); v[1] = c; v[2] = d; v[3] = s
  for (i = 1; i <= 3; ++i)
    printf "  %s until shown %.3f s (goal at most 0.1: %s)\n", name[i], v[i], (v[i] >= 0 && v[i] <= 0.1) ? "met" : "missed"
}'
