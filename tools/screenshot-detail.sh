#!/bin/sh
# Takes screenshots of the product detail screen (not downloaded,
# downloading, unpacking, preparing, forced update, and a started book with
# its reading figures and tiles from the demo server) under a virtual X server.
#   tools/screenshot-detail.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/detail-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"
. "$root/tools/screenshot-common.sh"

if [ "${DODIZI_DETAIL_SHOT_INSIDE:-}" != 1 ]; then
  build_for_screenshots "$build" ui_details ui_bookshelf
  DODIZI_DETAIL_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

unlock_screenshot_keyring

export DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
"$build/tests/ui_details" --gtest_filter='DetailScreenshot.*'
"$build/tests/ui_bookshelf" --gtest_filter='ProductDetailDemo.AStartedBook*'
echo "Screenshots in: $out"
ls "$out"
