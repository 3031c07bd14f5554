#!/bin/sh
# Takes a screenshot of the bookshelf's controls (a search typed, two filter
# chips, the filter popover open) under a virtual X server.
#   tools/screenshot-library-controls.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/library-controls-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDODIZI_BUILD_BENCH=OFF
fi
ninja -C "$build" ui_bookshelf

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/ui_bookshelf" --gtest_filter='LibraryControlsScreenshot.*'
echo "Screenshot: $out"
