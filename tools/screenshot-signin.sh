#!/bin/sh
# Runs the application against the demo tenant server under a virtual X
# server, signs in through the sign-in screen by typing, and takes screenshots:
# the library after "pupil"/"demo123", the alert after a wrong password, the
# password form filled in, the forgotten-password sheet, the company form (a
# start-up configuration without a tenant id), the single-sign-on form and the
# partner's sign-on page over it. Each run starts from an empty data folder and
# keyring.
#   tools/screenshot-signin.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-/tmp/shots}
mkdir -p "$out"
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

if [ "${DODIZI_SIGNIN_SHOT_INSIDE:-}" != 1 ]; then
  ninja -C "$build" dodizi demo-server
  DODIZI_SIGNIN_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

port=8765
# shellcheck source=screenshot-common.sh
. "$root/tools/screenshot-common.sh"
make_scratch

# A keyring of its own, unlocked, as the tests use.
. "$root/scripts/test-keyring.sh"
unlock_test_keyring "$work/keyring" "dodizi-shot" || echo "warning: the keyring did not come up" >&2

"$build/tools/demo-server/demo-server" --port "$port" --data "$work/demo" >"$work/server.log" 2>&1 &
server=$!
sleep 1

# The bundle's start-up configuration with one change, laid over the bundle.
overlay() {
  dir="$work/bundle-$1"
  mkdir -p "$dir"
  sed "$2" "$root/resources/bundle/PathConfig.xml" >"$dir/PathConfig.xml"
  echo "$dir"
}

# Starts the application in a fresh home (with an optional bundle overlay)
# and activates its window once the sign-in screen is up.
start_app() {
  name=$1 bundle=${2:-}
  home="$work/home-$name"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" DODIZI_BUNDLE_DIR="$bundle" \
    QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" "$build/src/app/dodizi" >"$work/app-$name.log" 2>&1 &
  app=$!
  xdotool search --sync --onlyvisible --pid "$app" >/dev/null
  sleep 3 # the first scene's two seconds, then the sign-in screen
  window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
}

stop_app() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

# One run of the application in a fresh home: types the credentials into the
# sign-in screen, presses Sign in and takes the screenshot.
sign_in() {
  name=$1 user=$2 password=$3
  start_app "$name"
  xdotool type --delay 40 "$user"
  xdotool key Tab
  xdotool type --delay 40 "$password"
  xdotool key Tab space # the Sign-in button
  sleep 5
  import -window root "$out/signin-$name.png"
  ls "$work/home-$name/.local/share/dodizi/Downloaded_Data" >"$out/signin-$name-data.txt" 2>/dev/null || true
  stop_app
}

sign_in library pupil demo123
sign_in wrong-password pupil wrong

# The password form filled in, not sent: bullets, Sign in at full opacity.
start_app password-form
xdotool type --delay 40 pupil
xdotool key Tab
xdotool type --delay 40 demo123
sleep 1
import -window root "$out/signin-password-form.png"
# The forgotten-password link (after Sign in on the Tab path) opens the sheet.
xdotool key Tab Tab space
sleep 2
import -window root "$out/signin-forgot-password.png"
stop_app

start_app company-form "$(overlay company 's|<AppID>[^<]*</AppID>|<AppID></AppID>|')"
sleep 1
import -window root "$out/signin-company-form.png"
stop_app

sso=$(overlay sso 's|<LoginWithDunmereSSOVisibility>[^<]*<|<LoginWithDunmereSSOVisibility>TRUE<|')
start_app sso-form "$sso"
xdotool type --delay 40 pupil
sleep 1
import -window root "$out/signin-sso-form.png"
xdotool key Return
sleep 6 # the user check, then the partner's page fades in and loads
import -window root "$out/signin-sso-page.png"
stop_app

echo "Screenshots in $out: signin-library.png signin-wrong-password.png signin-password-form.png"
echo "  signin-forgot-password.png signin-company-form.png signin-sso-form.png signin-sso-page.png"
