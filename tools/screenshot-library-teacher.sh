#!/bin/sh
# Takes screenshots of the teacher's library after a sign-in through the form
# against the demo server, under a virtual X server: a search typed, two filter
# chips (with the popover open, then closed), the own resources and a folder
# open, and tiles in every download state reached by their own buttons.
#   tools/screenshot-library-teacher.sh [output-folder] [build-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/shots}
build=${2:-$root/build}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

if [ "${DODIZI_TEACHER_SHOT_INSIDE:-}" != 1 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDODIZI_BUILD_BENCH=OFF
  fi
  ninja -C "$build" ui_bookshelf
  DODIZI_TEACHER_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$out" "$build"
fi

# The sign-in keeps its token in a keyring: one of its own, unlocked, as the tests use.
keyring=$(mktemp -d)
trap 'rm -rf "$keyring"' EXIT
export XDG_DATA_HOME="$keyring"
echo -n "dodizi-shot" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.secrets \
      /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null | grep -q "boolean false"; then
    break
  fi
  sleep 0.1
done

DODIZI_SCREENSHOT=$out QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 TZ=UTC \
  "$build/tests/ui_bookshelf" --gtest_filter='LibraryTeacherScreenshot.*'
echo "Screenshots in $out:"
ls "$out"/teacher-*.png
