#!/bin/sh
# Takes a screenshot of the reinstall alert that a start with a product
# database newer than the application brings up over the start-up window,
# under a virtual X server.
#   tools/screenshot-upgrade.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/upgrade-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_shell

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  dbus-run-session -- "$build/tests/ui_shell" --gtest_filter='UpgradeAtStart.*'
echo "Screenshot: $out"
