#!/bin/sh
# Takes screenshots of the library's top bar, the account menu, the about sheet,
# the Sync icon (before, turning, after synchronisations), the Help page and the
# portal's account page (against the in-process demo server), under a virtual X
# server.
#   tools/screenshot-topbar.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/topbar-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_header ui_portal

export DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
on_virtual_screen "$build/tests/ui_header" --gtest_filter='HeaderScreenshot.*'
on_virtual_screen dbus-run-session -- "$build/tests/ui_portal" --gtest_filter='PortalScreenshot.*'
echo "Screenshots in $out"
