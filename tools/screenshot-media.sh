#!/bin/sh
# Takes screenshots of the media picker (its popover under the profile
# button, the crop window over the library with a chosen photo, the capture
# window with the generated camera's pattern) under a virtual X server.
#   tools/screenshot-media.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/media-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_header

DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  dbus-run-session -- "$build/tests/ui_header" --gtest_filter='MediaScreenshot.*'
echo "Screenshots in: $out"
ls "$out"
