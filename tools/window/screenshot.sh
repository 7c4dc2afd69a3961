#!/usr/bin/env bash
# The main window with the sample project open, grabbed under Xvfb:
#   tools/window/screenshot.sh [BUILD_DIR] [OUT.png]
# Settings, runtime folder and registry are a temporary folder's, so the
# picture shows the first-start layout.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$PWD/main_window.png}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cat > "$home/grab.sh" <<INNER
#!/usr/bin/env bash
"$build/app/formpen" "$root/examples/order_form.fpjx" &
pid=\$!
sleep 5
import -window root "$out"
kill \$pid
wait \$pid || true
INNER
chmod +x "$home/grab.sh"
mkdir -m 700 "$home/run"
XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/run" \
  FORMPEN_REGISTRY="$home/registry.xml" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$home/grab.sh"
echo "$out"
