#!/bin/sh
# Films the first presses of a pupil's day in the real window, against the
# demo tenant server under a virtual X server driven with xdotool, 25 frames a
# second, each frame named by its time: the pupil signs in and downloads the
# demo book; the application is started again (a resumed start) and the
# book's tile is pressed as soon as the reader's page is being readied ahead (with PRESSES_BEFORE_WARM_UP=1:
# while the pointer still moves, before the page is made ahead);
# once the book is open, its Read aloud is pressed (the session's first).
# Writes presses.txt: for the press on the tile, the times from the press to
# the first dimmed frame (the loader), and the frames that showed the library
# undimmed again between the dim and the reader's fade-in (0 when the change
# is one); for Read aloud, the time from the press to the first frame whose
# button changed. Frames and the application's log are kept beside it.
#   tools/screenshot-reader-presses.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/presses-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

if [ "${DODIZI_PRESSES_INSIDE:-}" != 1 ]; then
  ninja -C "$build" dodizi demo-server
  DODIZI_PRESSES_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

port=${DEMO_PORT:-8767}
# shellcheck source=screenshot-common.sh
. "$root/tools/screenshot-common.sh"
make_scratch
. "$root/scripts/test-keyring.sh"
unlock_test_keyring "$work/keyring" "dodizi-presses" || echo "warning: the keyring did not come up" >&2
# A sound server and a speech-dispatcher of the run's own (started by the first read-aloud).
export XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/pulse"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
  --load="module-null-sink sink_name=dodizi_null" --load="module-native-protocol-unix" >/dev/null 2>&1 ||
  echo "warning: pulseaudio did not start" >&2
film=""
trap 'pulseaudio --kill >/dev/null 2>&1 || true; [ -n "$film" ] && kill "$film" 2>/dev/null; end_scratch' EXIT

wait_for() {
  limit=$1
  shift
  tries=$((limit * 10))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "stopped: no '$*' within ${limit}s" >&2
      import -window root "$out/failed.png"
      exit 1
    fi
    sleep 0.1
  done
}
logged() { grep -q -- "$1" "$log"; }
settled() {
  import -window root "rgb:$work/a.raw"
  sleep 1
  import -window root "rgb:$work/b.raw"
  cmp -s "$work/a.raw" "$work/b.raw"
}
now_us() { date +%s%6N; }
click() { xdotool mousemove --sync "$1" "$2" click 1; }

mkdir -p "$work/bundle"
sed "s/127\.0\.0\.1:8765/127.0.0.1:$port/" "$root/resources/bundle/PathConfig.xml" >"$work/bundle/PathConfig.xml"
"$build/tools/demo-server/demo-server" --port "$port" --data "$work/demo" --products 24 >"$work/server.log" 2>&1 &
server=$!
wait_for 20 curl -s -o /dev/null "http://127.0.0.1:$port/"

home="$work/home"
data="$home/.local/share/dodizi/Downloaded_Data"
mkdir -p "$home"
start_app() {
  log=$out/$1.log
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" DODIZI_BUNDLE_DIR="$work/bundle" \
    QT_LOGGING_RULES="dodizi.*.info=true" QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
    QT_MESSAGE_PATTERN="%{time yyyy-MM-ddTHH:mm:ss.zzz} %{category}: %{message}" \
    "$build/src/app/dodizi" >"$log" 2>&1 &
  app=$!
  xdotool search --sync --onlyvisible --pid "$app" >/dev/null
  window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
  xdotool windowmove --sync "$window" 0 0 || true
}
# The demo server's reader engine offer (once a user is signed in), declined with its Cancel (its lower right).
decline_offer() {
  tries=$1
  while [ "$tries" -gt 0 ]; do
    popup=$(xdotool search --onlyvisible --pid "$app" | grep -v "^$window\$" | tail -n 1 || true)
    if [ -n "$popup" ]; then
      eval "$(xdotool getwindowgeometry --shell "$popup")"
      click $((X + WIDTH - 51)) $((Y + HEIGHT - 23))
      return
    fi
    sleep 0.5
    tries=$((tries - 1))
  done
}
# The first tile's cover and download button, the engine page's Read aloud.
cover_x=95 cover_y=230 button_x=44 button_y=433
aloud_x=${PRESSES_ALOUD_X:-1044} aloud_y=${PRESSES_ALOUD_Y:-21}

# The pupil signs in and downloads the book, then quits.
start_app sign-in
# The splash may rest for a second before the sign-in scene comes.
wait_for 30 logged "first scene: sign-in"
wait_for 30 settled
window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool type --delay 40 pupil
xdotool key Tab
xdotool type --delay 40 demo123
xdotool key Return
wait_for 60 test -f "$data/Dodizi.sqlite"
decline_offer 40
wait_for 60 settled
click "$button_x" "$button_y"
wait_for 120 test -f "$data/content/en/UserData/ReaderThemes/t1/ostrel-0.3.9.css"
wait_for 120 test -d "$data/content/en/101"
wait_for 60 settled
kill "$app"
wait "$app" || true
app=""

# The resumed start, filmed.
frames=$out/press-frames
rm -rf "$frames"
mkdir -p "$frames"
ffmpeg -loglevel info -f x11grab -framerate 25 -video_size 1180x760 -i "$DISPLAY+0,0" -copyts -fps_mode passthrough \
  -vf showinfo "$frames/f%05d.png" 2>"$work/film.log" &
film=$!
start_app resumed
xdotool mousemove "$cover_x" "$cover_y"
if [ "${PRESSES_BEFORE_WARM_UP:-}" = 1 ]; then
  # The pupil's pointer keeps moving over the shelf until the press, so the window never rests and the page
  # is not made ahead: the press asks for it.
  wait_for 60 logged "Product already unzipped"
  for step in $(seq 1 15); do
    xdotool mousemove "$((cover_x + step % 2 * 4))" "$cover_y"
    sleep 0.1
  done
  xdotool mousemove "$cover_x" "$cover_y"
else
  wait_for 60 logged "reader page readied ahead while the window rests"
fi
cp "$frames/$(ls "$frames" | tail -n 1)" "$out/press-library.png"
pressed=$(now_us)
xdotool click 1
wait_for 60 logged "reader page 1\|reader load finished"
wait_for 60 settled
# The reader update offer, when it came over the book (as it does after an early press), is declined.
decline_offer 4
wait_for 60 settled
xdotool mousemove --sync "$aloud_x" "$aloud_y"
sleep 1
cp "$frames/$(ls "$frames" | tail -n 1)" "$out/press-reader.png"
aloud=$(now_us)
xdotool click 1
sleep 3
kill -INT "$film"
wait "$film" || true
film=""

# Each frame's time (µs) beside its file, in order.
sed -n 's/.* n: *\([0-9]*\) *pts: *\([0-9]*\) .*/\2 \1/p' "$work/film.log" | awk '{ printf "%s %05d\n", $1, $2 + 1 }' \
  >"$frames/times.txt"
echo "pressed $pressed read-aloud $aloud" >"$out/press-times.txt"
# differs REFERENCE FRAME CROP: true when the frame differs from the reference picture in the crop.
differs() {
  convert "$1" -crop "$3" +repage "$work/reference.png"
  convert "$frames/f$2.png" -crop "$3" +repage "$work/frame.png"
  diff=$(compare -metric RMSE "$work/reference.png" "$work/frame.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  awk -v d="$diff" 'BEGIN { exit !(d > 0.02) }'
}
# first_change SINCE REFERENCE CROP: the first frame after SINCE that differs from the reference in the crop.
first_change() {
  while read -r time number; do
    [ "$time" -lt "$1" ] && continue
    if differs "$2" "$number" "$3"; then
      echo "$(((time - $1) / 1000)) f$number"
      return
    fi
  done <"$frames/times.txt"
  echo "none"
}
# The library's lower left, away from the loader's box; its top bar, where the reader's own bar fades in (the
# reader's white page passes the lower left through the library's own shade as it fades in).
crop=200x100+20+600
top=1100x30+40+0
dimmed=$(first_change "$pressed" "$out/press-library.png" "$crop")
# Frames that showed the library as before the press, after its first dimmed frame.
undimmed=0
seen_dim=0
while read -r time number; do
  [ "$time" -lt "$pressed" ] && continue
  [ "$time" -gt "$aloud" ] && break
  if differs "$out/press-library.png" "$number" "$crop"; then
    seen_dim=1
  elif [ "$seen_dim" = 1 ] && ! differs "$out/press-library.png" "$number" "$top"; then
    undimmed=$((undimmed + 1))
    echo "undimmed again: f$number" >&2
  fi
done <"$frames/times.txt"
spoken=$(first_change "$aloud" "$out/press-reader.png" "160x30+$((aloud_x - 80))+$((aloud_y - 15))")
{
  echo "press on the tile to the first dimmed frame (ms, frame): $dimmed"
  echo "frames showing the library undimmed between the dim and the reader: $undimmed"
  echo "press on Read aloud to its button's change (ms, frame): $spoken"
} | tee "$out/presses.txt"
