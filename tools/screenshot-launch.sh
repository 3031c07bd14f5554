#!/bin/sh
# Takes screenshots of the media and web product screen (a video playing, a
# video from a folder playing its private copy, audio playing, an HTML
# product's page), of the external tool's credentials dialog in its advanced
# mode, and of the runtime packages over the library after a sign-in against
# the demo server (the reader engine's offer and its download's loader, the
# assessment player's download loader), under a virtual X server.
#   tools/screenshot-launch.sh [build-dir] [output-folder]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/launch-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

. "$root/tools/screenshot-common.sh"
build_for_screenshots "$build" ui_launch

# The audio plays into a private sound server whose only output is a null sink.
PULSE_RUNTIME_PATH=$(mktemp -d)
export PULSE_RUNTIME_PATH
trap 'pulseaudio --kill >/dev/null 2>&1 || true; rm -rf "$PULSE_RUNTIME_PATH"' EXIT
pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
  --load="module-null-sink sink_name=dodizi_null" --load="module-native-protocol-unix" >/dev/null 2>&1 ||
  echo "warning: pulseaudio did not start; the audio picture may fail" >&2

DODIZI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=xcb \
  on_virtual_screen \
  dbus-run-session -- "$build/tests/ui_launch" --gtest_filter='LaunchScreenshot.*:PackageScreenshot.*'
echo "Screenshots in: $out"
ls "$out"
