#!/bin/sh
# Takes screenshots of mended faults of the bookshelf and the top bar, under a
# virtual X server: a filter that emptied the shelf, then cleared by its chip
# and by "Clear all"; a tile after a download that failed with the server gone;
# a long title cut with "…"; the top bar in French and in German.
#   tools/screenshot-library-faults.sh [output-folder] [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/shots}
build=${2:-$root/build}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"
. "$root/tools/screenshot-common.sh"

if [ "${DODIZI_FAULT_SHOT_INSIDE:-}" != 1 ]; then
  build_for_screenshots "$build" ui_bookshelf ui_header
  DODIZI_FAULT_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$out" "$build"
fi

unlock_screenshot_keyring

export DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC
"$build/tests/ui_bookshelf" --gtest_filter='LibraryControls.AnEmptiedFilter*:LibraryScreens.LongTitles*:LibraryDownloadFlow.ADownloadThatFails*'
"$build/tests/ui_header" --gtest_filter='HeaderScreenshot.TopBarInFrenchAndGerman'
echo "Screenshots in $out:"
ls "$out"/emptied-filter*.png "$out"/failed-download.png "$out"/long-title.png "$out"/topbar-fr.png "$out"/topbar-de.png
