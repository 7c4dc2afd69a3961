#!/bin/bash
# Runs the programs from a folder holding a junk file under the name of every library they need
# at start and every library they open at their first call (the loader would fail on any of them
# with "file too short"): formpen -h, the README's main job, formpen's window start without a
# display (no window module opened) and with one that is not there (its window module opened from
# the build's lib/formpen, the display then refused) and
# pdfrender into a PNG and a PDF must end as they do elsewhere, and the loader must try no file
# of that folder.
#   planted_libraries.sh BUILD FORMPEN PDFRENDER PROJECT DATA PDF
set -u
build=$(realpath "$1") formpen=$(realpath "$2") pdfrender=$(realpath "$3")
project=$(realpath "$4") data=$(realpath "$5") pdf=$(realpath "$6")
work=$(mktemp -d "${TMPDIR:-/tmp}/planted libraries.XXXXXX")
trap 'rm -rf "$work"' EXIT
plant="$work/plant"
mkdir -p "$plant" "$work/out" "$work/home"
chmod 700 "$work/home"

# What the programs need at start, the project's own libraries and what is opened at first use.
names=$( { ldd "$formpen" "$pdfrender" | awk '/=>/ {print $1}'
           ls "$build/lib" "$build/lib/formpen" 2>/dev/null | grep '\.so'
           printf '%s\n' libcrypto.so.3 libacl.so.1 libxml2.so.2 libtiff.so.6 libcups.so.2 libsane.so.1 \
                         librsvg-2.so.2 libdeflate.so.0 libz.so.1 libicui18n.so.72 InkDrawTool.so; } | sort -u)
for n in $names; do printf 'junk\n' > "$plant/$n"; done

failed=0
run() {  # NAME EXPECTED-STATUS COMMAND...
  local name=$1 want=$2
  shift 2
  (cd "$plant" && env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
     XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home" LD_DEBUG=libs \
     LD_DEBUG_OUTPUT="$work/out/$name.ld" "$@") > "$work/out/$name.out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "$name ended with $got, not $want:"; cat "$work/out/$name.out"; failed=1
  fi
  if cat "$work/out/$name.ld".* 2>/dev/null | grep -F "$plant" > "$work/out/$name.tried"; then
    echo "$name: the loader tried the working folder's files:"; head -5 "$work/out/$name.tried"; failed=1
  fi
}
run help 0 "$formpen" -h
run main_job 0 "$formpen" -d "$project" -f "$data" -o "$work/out/main.pdf"
run window 6 "$formpen"
if cat "$work/out/window.ld".* 2>/dev/null | grep -q "FormpenWindow.so"; then
  echo "window: the window module was opened without a display"; failed=1
fi
run window_display 6 env DISPLAY=:64999 "$formpen"
if ! cat "$work/out/window_display.ld".* 2>/dev/null | grep -q "calling init: $build/lib/formpen/FormpenWindow.so\$"; then
  echo "window_display: the window module was not opened from $build/lib/formpen"; failed=1
fi
run page_png 0 "$pdfrender" "$pdf" 1 72 "$work/out/page.png"
run page_pdf 0 "$pdfrender" "$pdf" "$work/out/page.pdf"
for f in main.pdf page.png page.pdf; do
  [ -s "$work/out/$f" ] || { echo "$f was not written"; failed=1; }
done
[ "$failed" = 0 ] && echo "$(echo "$names" | wc -w) planted names, nothing of them loaded"
exit $failed
