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
# One daemon, started unlocked; it registers Secret Service on this session's
# bus by itself (a second "--start" call could race it and start another).
echo -n "dodizi-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# Wait until that daemon owns the Secret Service name before asking it anything:
# a message to a name nobody owns yet makes the bus start a second, locked daemon.
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.1
done
# The daemon makes the login keyring in the background: wait until it answers,
# so the first tests don't find the keyring missing.
keyring_ready=0
for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.secrets \
      /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
      string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null | grep -q "boolean false"; then
    keyring_ready=1
    break
  fi
  sleep 0.1
done
if [[ $keyring_ready -ne 1 ]]; then
  echo "warning: the test keyring did not come up; keyring tests will fail" >&2
fi
export QT_QPA_PLATFORM=offscreen
export DODIZI_EXPECT_KEYRING=1
cd "$BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
