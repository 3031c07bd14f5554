#!/bin/sh
# Takes screenshots of the reader screen on our reader engine's page, opened by
# the demo pupil from the library: the demo book's page 1 in theme t1, its
# page 2 with its picture, and page 1 with a highlight, a note open with an
# uploaded picture's link and read-aloud speaking; and the engine's page on its
# own with the same; and the hostile own page after one click and one Return
# of the user's; under a virtual X server.
#   tools/screenshot-reader.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/reader-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"
. "$root/tools/screenshot-common.sh"

if [ "${DODIZI_READER_SHOT_INSIDE:-}" != 1 ]; then
  build_for_screenshots "$build" ui_reader
  DODIZI_READER_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

unlock_screenshot_keyring

DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  "$build/tests/ui_reader" --gtest_filter='LibraryReaderDemo.Screenshots:EnginePage.Screenshots:LibraryReaderDemo.APressOnAHostileOwnPageOpensOneThing'
echo "Screenshots in: $out"
ls "$out"
