#!/bin/sh
# Runs the application against the demo tenant server under a virtual X
# server, signs in through the sign-in screen by typing, and takes two
# screenshots: the library after "pupil"/"demo123", and the alert after a
# wrong password. Each run starts from an empty data folder and keyring.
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
work=$(mktemp -d)
server=""
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A keyring of its own, unlocked, as the tests use.
export XDG_DATA_HOME="$work/keyring"
mkdir -p "$XDG_DATA_HOME"
echo -n "dodizi-shot" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
sleep 1

"$build/tools/demo-server/demo-server" --port "$port" --data "$work/demo" >"$work/server.log" 2>&1 &
server=$!
sleep 1

# One run of the application in a fresh home: types the credentials into the
# sign-in screen, presses Sign in and takes the screenshot.
sign_in() {
  name=$1 user=$2 password=$3
  home="$work/home-$name"
  mkdir -p "$home"
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    "$build/src/app/dodizi" >"$work/app-$name.log" 2>&1 &
  app=$!
  xdotool search --sync --onlyvisible --pid "$app" >/dev/null
  sleep 3 # the first scene's two seconds, then the sign-in screen
  window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool type --delay 40 "$user"
  xdotool key Tab
  xdotool type --delay 40 "$password"
  xdotool key Tab space # the Sign-in button
  sleep 5
  import -window root "$out/signin-$name.png"
  ls "$home/.local/share/dodizi/Downloaded_Data" >"$out/signin-$name-data.txt" 2>/dev/null || true
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

sign_in library pupil demo123
sign_in wrong-password pupil wrong
echo "Screenshots: $out/signin-library.png $out/signin-wrong-password.png"
