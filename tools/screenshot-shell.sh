#!/bin/sh
# Takes a screenshot of the main window with a loader overlay and the
# progress ring over a stand-in screen, under a virtual X server.
#   tools/screenshot-shell.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/shell-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDODIZI_BUILD_BENCH=OFF
fi
ninja -C "$build" ui_shell

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tests/ui_shell" --gtest_filter='ShellScreenshot.*'
echo "Screenshot: $out"
