#!/bin/sh
# Films the first reader opening of a run on a virtual X server (10 frames a
# second of the main window's place, while the demo pupil opens the demo book
# from the library) and checks that the window never turns black: a frame of
# the window's place that is nearly all black between two bright ones is a
# flash. Writes the frames, a contact sheet of 40 frames spread over the run
# ("first-opening.png") and each frame's mean brightness ("first-opening.txt");
# ends with a failure when a flash was filmed.
#   tools/screenshot-reader-first-opening.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/reader-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"
. "$root/tools/screenshot-common.sh"

if [ "${DODIZI_READER_FILM_INSIDE:-}" != 1 ]; then
  build_for_screenshots "$build" ui_reader
  DODIZI_READER_FILM_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

unlock_screenshot_keyring

frames=$out/first-opening-frames
rm -rf "$frames"
mkdir -p "$frames"
# The test's window (1100 × 720) lies at the screen's corner: no window manager places it.
ffmpeg -loglevel error -f x11grab -framerate 10 -video_size 1100x720 -i "$DISPLAY+0,0" "$frames/f%04d.png" &
film=$!
DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  "$build/tests/ui_reader" --gtest_filter='LibraryReaderDemo.Screenshots' || status=$?
kill -INT "$film"
wait "$film" || true

# Mean brightness per frame; a flash is a nearly black frame between two bright
# ones (before the window shows and after it is gone the screen is black too).
: >"$out/first-opening.txt"
for frame in $(ls "$frames"/f*.png | sort); do
  echo "$(basename "$frame") $(convert "$frame" -colorspace Gray -format "%[fx:mean]" info:)" >>"$out/first-opening.txt"
done
flashes=$(awk '$2 > 0.05 { if (seen) black += dark; dark = 0; seen = 1; next } seen { dark++ } END { print black + 0 }' \
  "$out/first-opening.txt")
# 40 frames spread over the film, from the window's first bright frame on.
first=$(awk '$2 > 0.05 { print NR; exit }' "$out/first-opening.txt")
ls "$frames"/f*.png | sort | tail -n +"${first:-1}" >"$out/first-opening.list"
step=$(($(wc -l <"$out/first-opening.list") / 40 + 1))
awk -v step="$step" 'NR % step == 1' "$out/first-opening.list" |
  xargs -r sh -c 'montage "$@" -tile 8x -geometry 220x144+2+2 -background gray40 "'"$out"'/first-opening.png"' sh
rm -f "$out/first-opening.list"
echo "Frames in: $frames; black frames while the window was up: $flashes"
[ "${status:-0}" = 0 ] && [ "$flashes" = 0 ]
