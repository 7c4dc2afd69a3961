#!/usr/bin/env bash
# A project of 200,000 text boxes opened in the window, against the same project written to PDF in
# batch, as whole processes: the batch's seconds, and the seconds from the window's start until its
# page view shows the page (the screen of an Xvfb display read every 0.2 s: the white of the page's
# top margin where the grey of the empty view was). Prints both medians and their ratio, window
# over batch; the goal is at most 2.
#   bench/text_boxes/window_open.sh [formpen binary]     (default: build/app/formpen)
#   ROUNDS=3 COUNT=200000
# Needs xvfb-run and ImageMagick (scripts/setup installs both).
set -euo pipefail
cd "$(dirname "$0")/../.."
formpen=$(realpath "${1:-build/app/formpen}")
rounds=${ROUNDS:-3}
count=${COUNT:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/text_boxes/make_project.py "$work/boxes.fpjx" "$count" --kind text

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

# Run on the display: seconds until the page shows (or 120 when it never does).
cat > "$work/window.sh" <<'EOF'
#!/usr/bin/env bash
formpen=$1 project=$2 shot=$3
start=$(date +%s.%N)
"$formpen" "$project" >/dev/null 2>&1 &
pid=$!
seconds=120
for _ in $(seq 1 600); do
  sleep 0.2
  import -window root "$shot" 2>/dev/null || continue
  if [ "$(convert "$shot" -crop 300x10+350+125 -format '%[fx:minima]' info: 2>/dev/null)" = 1 ]; then
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    break
  fi
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "$seconds"
EOF
chmod +x "$work/window.sh"
window() {
  fresh
  xvfb-run -a -s "-screen 0 1280x900x24" "$work/window.sh" "$formpen" "$work/boxes.fpjx" "$work/shot.png" | tail -1
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
: > "$work/batch" && : > "$work/window"
for _ in $(seq "$rounds"); do
  batch >> "$work/batch"
  window >> "$work/window"
done
b=$(median < "$work/batch")
w=$(median < "$work/window")
awk -v b="$b" -v w="$w" -v n="$count" 'BEGIN {
  printf "%d text boxes: batch PDF %.2f s, window first paint %.2f s, ratio window / batch %.2f (goal at most 2: %s)\n",
    n, b, w, w / b, w / b <= 2 ? "met" : "missed" }'
