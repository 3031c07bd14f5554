#!/usr/bin/env bash
# Runs the read-aloud start benchmark (bench_read_aloud) on a virtual X screen, in a private D-Bus session with
# a private sound server whose only output is a null sink, and a speech-dispatcher of its own (started by the
# benchmark's first use, as the application starts it). Measure in a Release build.
# Usage: scripts/bench-read-aloud.sh BUILD_DIR [benchmark options...]
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
shift
if [ -z "${DODIZI_READ_ALOUD_INSIDE:-}" ]; then
  DODIZI_READ_ALOUD_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$BUILD_DIR" "$@"
fi
WORK="$(mktemp -d)"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$WORK/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
cleanup() {
  pulseaudio --kill >/dev/null 2>&1 || true
  # The speech-dispatcher the run started ends when its last client has gone (after its idle time-out).
  rm -rf "$WORK"
}
trap cleanup EXIT
pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
  --load="module-null-sink sink_name=dodizi_null" --load="module-native-protocol-unix" >/dev/null 2>&1 ||
  echo "warning: pulseaudio did not start: the voice has no output" >&2
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
QT_QPA_PLATFORM=xcb "$BUILD_DIR/bench/bench_read_aloud" "$@"
