#!/bin/sh
# Takes a screenshot of the partner's sign-in page over the sign-in form in the
# main window, under a virtual X server.
#   tools/screenshot-signon.sh [build-dir] [output.png]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/signon-screenshot.png}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_signin

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
  on_virtual_screen \
  dbus-run-session -- "$build/tests/ui_signin" --gtest_filter='PartnerSignOn.Screenshot*'
echo "Screenshot: $out"
