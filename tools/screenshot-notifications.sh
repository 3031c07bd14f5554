#!/bin/sh
# Takes a screenshot of the notifications popover under the library's top bar
# (the pupil's notifications), under a virtual X server.
#   tools/screenshot-notifications.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/notification-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_notifications

export DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb
on_virtual_screen "$build/tests/ui_notifications" --gtest_filter='NotificationPopover.Screenshot'
echo "Screenshots in $out"
