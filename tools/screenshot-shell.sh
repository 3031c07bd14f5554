#!/bin/sh
# Takes a screenshot of the main window with a loader overlay and the
# progress ring over a stand-in screen, under a virtual X server.
#   tools/screenshot-shell.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/shell-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_shell

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  "$build/tests/ui_shell" --gtest_filter='ShellScreenshot.*'
echo "Screenshot: $out"
