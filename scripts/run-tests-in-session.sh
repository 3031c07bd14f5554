#!/usr/bin/env bash
# Runs inside dbus-run-session: unlocks a fresh keyring, then runs ctest.
set -euo pipefail
BUILD_DIR="$1"
shift
KEYRING_HOME="$(mktemp -d)"
trap 'rm -rf "$KEYRING_HOME"' EXIT
# The keyring daemon keeps its files under the data home; give it its own.
export XDG_DATA_HOME="$KEYRING_HOME/data"
mkdir -p "$XDG_DATA_HOME"
echo -n "dodizi-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
eval "$(echo -n "dodizi-test" | gnome-keyring-daemon --start --components=secrets)" || true
export QT_QPA_PLATFORM=offscreen
export DODIZI_EXPECT_KEYRING=1
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
