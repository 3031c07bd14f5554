# Sourced (sh or bash) by the scripts that run the tests or the application
# inside a D-Bus session of their own.
#
# unlock_test_keyring FOLDER PASSWORD: starts one gnome-keyring daemon,
# unlocked, with its files under FOLDER (exported as XDG_DATA_HOME), and waits
# until its login keyring answers. Returns non-zero when it did not come up.
unlock_test_keyring() {
  XDG_DATA_HOME=$1
  export XDG_DATA_HOME
  mkdir -p "$XDG_DATA_HOME"
  # One daemon, started unlocked; it registers Secret Service on this session's
  # bus by itself (a second "--start" call could race it and start another).
  printf '%s' "$2" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # Wait until that daemon owns the Secret Service name before asking it anything:
  # a message to a name nobody owns yet makes the bus start a second, locked daemon.
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      break
    fi
    sleep 0.1
  done
  # The daemon makes the login keyring in the background: wait until it answers.
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null | grep -q "boolean false"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
