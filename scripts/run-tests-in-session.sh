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
export QT_QPA_PLATFORM=offscreen
export DODIZI_EXPECT_KEYRING=1
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
