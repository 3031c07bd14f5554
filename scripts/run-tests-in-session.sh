#!/usr/bin/env bash
# Runs inside dbus-run-session: unlocks a fresh keyring, then runs ctest.
set -euo pipefail
BUILD_DIR="$1"
shift
KEYRING_HOME="$(mktemp -d)"
trap 'rm -rf "$KEYRING_HOME"' EXIT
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
  if pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
      --load="module-null-sink sink_name=dodizi_null" --load="module-native-protocol-unix" >/dev/null 2>&1; then
    trap 'pulseaudio --kill >/dev/null 2>&1 || true; rm -rf "$KEYRING_HOME"' EXIT
  else
    echo "warning: pulseaudio did not start; the media tests may fail" >&2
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
