#!/bin/sh
# Takes screenshots of the product detail screen (not downloaded,
# downloading, unpacking, preparing, forced update) under a virtual X server.
#   tools/screenshot-detail.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/detail-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_details

DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  "$build/tests/ui_details" --gtest_filter='DetailScreenshot.*'
echo "Screenshots in: $out"
ls "$out"
