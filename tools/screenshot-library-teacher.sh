#!/bin/sh
# Takes screenshots of the teacher's library after a sign-in through the form
# against the demo server, under a virtual X server: a search typed, three filter
# chips (with the popover open, then closed), the tiles without titles and
# authors (the popover's switch off), the own resources and a folder
# open, and tiles in every download state reached by their own buttons.
#   tools/screenshot-library-teacher.sh [output-folder] [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/shots}
build=${2:-$root/build}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"
. "$root/tools/screenshot-common.sh"

if [ "${DODIZI_TEACHER_SHOT_INSIDE:-}" != 1 ]; then
  build_for_screenshots "$build" ui_bookshelf
  DODIZI_TEACHER_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$out" "$build"
fi

unlock_screenshot_keyring

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC \
  "$build/tests/ui_bookshelf" --gtest_filter='LibraryTeacherScreenshot.*'
echo "Screenshots in $out:"
ls "$out"/teacher-*.png
