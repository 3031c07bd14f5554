#!/bin/sh
# A school day on the real window, as a new user lives it, against the demo
# tenant server under a virtual X server, driven with xdotool, with a
# screenshot at each step (day-NN-<step>.png):
#   01 the pupil's library after signing in through the form;
#   02 the demo book downloaded; 03 the book open in the reader;
#   04 words chosen by a drag, with the page's tools; 05 the note editor
#   open with a text typed; 06 Escape pressed inside the note editor;
#   07 the library after Close; 08 the sign-in screen after signing out
#   from the account menu; 09 the teacher's library after signing in;
#   10 the teacher's resources; 11 the demo ePub found by the search;
#   12 the ePub downloaded; 13 the ePub open in the reader.
# Each run starts from an empty data folder and keyring; the application's
# log is kept beside the pictures (day-app.log).
#   tools/screenshot-day.sh [build-dir] [output-dir]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/day-screenshots}
case $out in /*) ;; *) out=$(pwd)/$out ;; esac
mkdir -p "$out"

if [ "${DODIZI_DAY_SHOT_INSIDE:-}" != 1 ]; then
  ninja -C "$build" dodizi demo-server
  DODIZI_DAY_SHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" \
    dbus-run-session -- "$0" "$build" "$out"
fi

port=${DEMO_PORT:-8765}
# shellcheck source=screenshot-common.sh
. "$root/tools/screenshot-common.sh"
make_scratch

# A keyring of its own, unlocked, as the tests use.
. "$root/scripts/test-keyring.sh"
unlock_test_keyring "$work/keyring" "dodizi-day" || echo "warning: the keyring did not come up" >&2

# wait_for SECONDS COMMAND...: runs the command every half second until it
# succeeds; fails the day when it never does.
wait_for() {
  limit=$1
  shift
  tries=$((limit * 2))
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then
      echo "The day stopped: no '$*' within ${limit}s" >&2
      shot failed
      exit 1
    fi
    sleep 0.5
  done
}

step=0
shot() {
  step=$((step + 1))
  name=$(printf 'day-%02d-%s.png' "$step" "$1")
  import -window root "$out/$name"
  echo "$name"
}

logged() { grep -q -- "$1" "$out/day-app.log"; }
# Nothing on the screen changes for one second.
settled() {
  import -window root "rgb:$work/a.raw"
  sleep 1
  import -window root "rgb:$work/b.raw"
  cmp -s "$work/a.raw" "$work/b.raw"
}

click() {
  xdotool mousemove --sync "$1" "$2" click 1
}
# drag X1 Y X2: the left button held from X1 to X2 along the line Y.
drag() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  x=$1
  while [ $((x + 20)) -lt "$3" ]; do
    x=$((x + 20))
    xdotool mousemove --sync "$x" "$2"
  done
  xdotool mousemove --sync "$3" "$2" mouseup 1
}

# The application finds the server through its start-up configuration: the
# built-in one with this run's port, laid over the bundle.
mkdir -p "$work/bundle"
sed "s/127\.0\.0\.1:8765/127.0.0.1:$port/" "$root/resources/bundle/PathConfig.xml" >"$work/bundle/PathConfig.xml"

# Every product is the teacher's, the ePub 116 among them.
"$build/tools/demo-server/demo-server" --port "$port" --data "$work/demo" --products 24 --assign-to teacher >"$work/server.log" 2>&1 &
server=$!
wait_for 20 curl -s -o /dev/null "http://127.0.0.1:$port/"

home="$work/home"
data="$home/.local/share/dodizi/Downloaded_Data"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" DODIZI_BUNDLE_DIR="$work/bundle" \
  QT_LOGGING_RULES="dodizi.*.info=true" QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
  "$build/src/app/dodizi" >"$out/day-app.log" 2>&1 &
app=$!
xdotool search --sync --onlyvisible --pid "$app" >/dev/null
window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
xdotool windowmove --sync "$window" 0 0 || true

# sign_in USER PASSWORD: through the form, by typing, as a user would.
sign_in() {
  wait_for 30 settled
  # The first web view re-creates the main window: find it again.
  window=$(xdotool search --onlyvisible --pid "$app" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool type --delay 40 "$1"
  xdotool key Tab
  xdotool type --delay 40 "$2"
  xdotool key Return
  wait_for 60 test -f "$data/Dodizi.sqlite"
  wait_for 60 settled
}

# Where things are in the 1180 × 760 window at the top left of the screen:
# the grid's first tile has its top left corner at (tile_x, tile_y); tiles
# are 170 points apart; a tile's cover and its main (download) button.
tile_x=20 tile_y=140 tile_step=170
tile_cover() { echo $((tile_x + $1 * tile_step + 75)) $((tile_y + 90)); }
tile_button() { echo $((tile_x + $1 * tile_step + 24)) $((tile_y + 293)); }
# The top bar's account button (its rightmost item, 140 wide) and the blue
# strip's filter button (after the logo and the title).
account_x=1110 account_y=32
filter_x=250 filter_y=92
# The reader: the first words of the demo page's first line (a double click
# chooses nothing under Xvfb: the words are dragged over) and the Note button
# of the tools that come with chosen words; the reader's Close.
words_x=${DAY_WORDS_X:-34} words_end_x=${DAY_WORDS_END_X:-137} words_y=${DAY_WORDS_Y:-147}
note_x=${DAY_NOTE_X:-889} note_y=${DAY_NOTE_Y:-69}
search_x=820 search_y=91
close_x=${DAY_CLOSE_X:-30} close_y=${DAY_CLOSE_Y:-20}

# The newest popup window of the application: "X Y WIDTH HEIGHT".
popup_geometry() {
  popup=$(xdotool search --onlyvisible --pid "$app" | grep -v "^$window\$" | tail -n 1)
  [ -n "$popup" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  echo "$X $Y $WIDTH $HEIGHT"
}
has_popup() { popup_geometry >/dev/null; }

# download TILE ID THEME: the tile's main button, then the product and its
# reader theme on disk and the shelf still.
download() {
  # shellcheck disable=SC2046
  click $(tile_button "$1")
  wait_for 120 test -d "$data/content/en/$2"
  wait_for 120 test -f "$data/content/en/UserData/ReaderThemes/$3/ostrel-0.3.9.css"
  wait_for 60 settled
}

# open_tile TILE: a click on the tile's cover; the screen still again.
open_tile() {
  # shellcheck disable=SC2046
  click $(tile_cover "$1")
  sleep 1
  wait_for 60 settled
}

# The demo server offers a newer reader engine a moment after the start: the
# pupil declines it for today with its Cancel button (the offer's lower right).
tries=40
while [ "$tries" -gt 0 ] && ! has_popup; do
  sleep 0.5
  tries=$((tries - 1))
done
if geometry=$(popup_geometry); then
  set -- $geometry
  click $(($1 + $3 - 51)) $(($2 + $4 - 23))
  wait_for 10 sh -c "! xdotool search --onlyvisible --pid $app | grep -qv '^$window\$'"
fi

# 1-6: the pupil's morning.
sign_in pupil demo123
shot pupil-library
download 0 101 t1
shot book-downloaded
open_tile 0
shot book-open
# Words of the page chosen, Note, a text typed, then Escape in the editor.
drag "$words_x" "$words_y" "$words_end_x"
wait_for 10 settled
shot words-chosen
click "$note_x" "$note_y"
wait_for 10 settled
xdotool type --delay 40 "Read again before Friday."
shot note-typed
xdotool key Escape
wait_for 10 settled
shot note-after-escape
# The reader's Close.
click "$close_x" "$close_y"
wait_for 30 settled
shot library-after-close

# 7: signed out through the account menu: its last entry is "Sign out".
click "$account_x" "$account_y"
wait_for 10 has_popup
# shellcheck disable=SC2046 # the four numbers, split on purpose
set -- $(popup_geometry)
click $(($1 + $3 / 2)) $(($2 + $4 - 19))
wait_for 30 settled
shot signed-out

# 8-11: the teacher's afternoon: the teacher's resources, the demo ePub.
sign_in teacher demo123
shot teacher-library
# The filter popover by its keys: the resources category is first for a
# teacher; its second choice is the teacher's resources.
click "$filter_x" "$filter_y"
wait_for 10 has_popup
xdotool key Right Down space Escape
wait_for 30 settled
shot teacher-resources
# The ePub by its title in the search field: the first tile.
click "$search_x" "$search_y"
xdotool type --delay 40 "Demo product 116"
wait_for 30 settled
shot epub-found
download 0 116 theme-116
shot epub-downloaded
open_tile 0
shot epub-open
if logged "has no reader theme"; then
  echo "The ePub was refused for want of its reader theme." >&2
fi

echo "Screenshots in $out:"
ls "$out"/day-*.png
