#!/bin/sh
# Takes a screenshot of the bookshelf's controls (a search typed, two filter
# chips, the filter popover open) under a virtual X server.
#   tools/screenshot-library-controls.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/library-controls-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_bookshelf

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  "$build/tests/ui_bookshelf" --gtest_filter='LibraryControlsScreenshot.*'
echo "Screenshot: $out"
