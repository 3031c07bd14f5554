#!/usr/bin/env bash
# Runs inside dbus-run-session: unlocks a fresh keyring, then runs ctest.
set -euo pipefail
BUILD_DIR="$1"
shift
KEYRING_HOME="$(mktemp -d)"
SPEECHD_PID_FILE="$KEYRING_HOME/speechd.pid"
cleanup() {
  if [ -s "$SPEECHD_PID_FILE" ]; then
    kill "$(cat "$SPEECHD_PID_FILE")" 2>/dev/null || true
  fi
  if [ -n "${PULSE_RUNTIME_PATH:-}" ]; then
    pulseaudio --kill >/dev/null 2>&1 || true
  fi
  rm -rf "$KEYRING_HOME"
}
trap cleanup EXIT
# shellcheck source=test-keyring.sh
. "$(dirname "$0")/test-keyring.sh"
# The keyring daemon keeps its files under the data home; give it its own.
if ! unlock_test_keyring "$KEYRING_HOME/data" "dodizi-test"; then
  echo "warning: the test keyring did not come up; keyring tests will fail" >&2
fi
# The media tests play sound: a private sound server whose only output is a null sink.
if command -v pulseaudio >/dev/null 2>&1; then
  export PULSE_RUNTIME_PATH="$KEYRING_HOME/pulse"
  mkdir -p "$PULSE_RUNTIME_PATH"
  if ! pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
      --load="module-null-sink sink_name=dodizi_null" --load="module-native-protocol-unix" >/dev/null 2>&1; then
    echo "warning: pulseaudio did not start; the media tests may fail" >&2
  fi
fi
# The read-aloud tests speak through one speech-dispatcher of this session's own, its sound to the null sink
# above: started once and kept to the end. Each test process has a home of its own, and would otherwise
# start (and, idle, stop) a service of its own, seconds of work for every test; a user's own would speak
# aloud.
if command -v speech-dispatcher >/dev/null 2>&1; then
  export SPEECHD_ADDRESS="unix_socket:$KEYRING_HOME/speechd.sock"
  if speech-dispatcher --run-daemon --timeout 0 --communication-method unix_socket \
      --socket-path "$KEYRING_HOME/speechd.sock" --pid-file "$SPEECHD_PID_FILE" \
      --log-dir "$KEYRING_HOME" >/dev/null 2>&1; then
    for _ in $(seq 1 100); do
      [ -S "$KEYRING_HOME/speechd.sock" ] && break
      sleep 0.1
    done
  else
    echo "warning: speech-dispatcher did not start; the read-aloud tests will skip" >&2
  fi
fi
export QT_QPA_PLATFORM=offscreen
export DODIZI_EXPECT_KEYRING=1
cd "$BUILD_DIR"
# Four tests a core, at most eight: most of them wait on the demo server, a page or a timer, and eight at
# once on two cores is what the load shake proves. More at once start more web engines than a machine under
# other load keeps up with (one crashed in its start-up at sixteen beside another eight).
jobs=$(($(nproc) * 4))
((jobs > 8)) && jobs=8
ctest --output-on-failure --parallel "$jobs" --timeout 300 "$@"
