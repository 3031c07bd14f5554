#!/bin/sh
# Installs the build into a staging folder (the application, and the demo
# server's component beside it), starts both from there under a virtual X
# server and takes a screenshot of its first screen: the sign-in screen, with
# the staged demo server's engine update offered over it. Prints the window's
# class, which the desktop entry's StartupWMClass names.
#   tools/screenshot-installed.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-/tmp/shots}
mkdir -p "$out"
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

if [ "${DODIZI_INSTALLED_SHOT_INSIDE:-}" != 1 ]; then
  cmake --build "$build" --target dodizi demo-server
  DODIZI_INSTALLED_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

# shellcheck source=screenshot-common.sh
. "$root/tools/screenshot-common.sh"
make_scratch

stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip --component dodizi-demo-server >/dev/null

. "$root/scripts/test-keyring.sh"
unlock_test_keyring "$work/keyring" "dodizi-shot" || echo "warning: the keyring did not come up" >&2

"$stage/usr/bin/demo-server" --port 8765 --data "$work/demo" >"$work/server.log" 2>&1 &
server=$!

home="$work/home"
mkdir -p "$home"
cd "$home"
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" "$stage/usr/bin/dodizi" >"$work/app.log" 2>&1 &
app=$!
window=$(xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
echo "window class: $(xprop -id "$window" WM_CLASS)"
sleep 3 # the first scene's two seconds, then the sign-in screen
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
import -window root "$out/installed-signin.png"
echo "Screenshot in $out: installed-signin.png"
