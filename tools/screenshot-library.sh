#!/bin/sh
# Takes screenshots of the bookshelf (a tile in every state and a folder tile)
# and of a folder screen, under a virtual X server.
#   tools/screenshot-library.sh [build-dir] [output.png]
# The folder screen is saved beside it as <output>-folder.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/library-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_bookshelf

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  "$build/tests/ui_bookshelf" --gtest_filter='LibraryScreenshot.*'
echo "Screenshots: $out ${out%.png}-folder.png"
