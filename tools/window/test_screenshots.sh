#!/usr/bin/env bash
# The window tests run on an Xvfb display, each keeping its pictures (the
# window's own and the whole screen's) in a folder to look at:
#   tools/window/test_screenshots.sh [BUILD_DIR] [OUT_DIR] [GTEST_FILTER]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
out="${2:-$PWD/window_screenshots}"
filter="${3:-*}"
mkdir -p "$out"
FORMPEN_TEST_PLATFORM=xcb FORMPEN_SCREENSHOTS="$out" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/app/formpen_window_tests" --gtest_filter="$filter" --gtest_brief=1
echo "$out"
