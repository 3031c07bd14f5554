#!/bin/sh
# Takes screenshots of the reader screen on our reader engine's page: the demo
# book's page 1 in theme t1 and its page 2 with its picture, opened by the
# demo pupil from the library; the engine's page with a highlight, a note open
# with an uploaded picture's link and read-aloud speaking; under a virtual X server.
#   tools/screenshot-reader.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/reader-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_reader

DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  dbus-run-session -- "$build/tests/ui_reader" --gtest_filter='LibraryReaderDemo.Screenshots:EnginePage.Screenshots'
echo "Screenshots in: $out"
ls "$out"
