#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR, prefix /usr) and checks the
# installed copy: exactly the application and its desktop files, the desktop
# entry and the AppStream metainfo pass their validators, and the program
# starts offscreen from the staged bin/, reaches its first scene and installs
# its reader engine, reading its resources from nowhere but itself. Then the
# demo server's component, installed alone, serves the files installed with it.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
APP_ID=com.dodizi.Dodizi
STARTUP_DEADLINE=${STARTUP_DEADLINE:-120}

stage=$(mktemp -d)
app_pid=
server_pid=
cleanup() {
  for pid in $app_pid $server_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  done
  rm -rf "$stage"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

DESTDIR="$stage/root" cmake --install "$BUILD_DIR" --prefix /usr --strip >/dev/null
root="$stage/root"

# Exactly these files: nothing of the tests, the benchmarks or the demo server.
expected=(
  usr/bin/dodizi
  "usr/share/applications/$APP_ID.desktop"
  "usr/share/metainfo/$APP_ID.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"
  usr/share/doc/dodizi/changelog.gz
  usr/share/doc/dodizi/copyright
  usr/share/man/man1/dodizi.1.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
done
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -printf '%P\n' | sort); then
  fail "the installed files differ from the expected list (- expected, + installed)"
fi
[[ -x "$root/usr/bin/dodizi" ]] || fail "bin/dodizi is not executable"

desktop-file-validate "$root/usr/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$APP_ID.metainfo.xml"
# The metainfo together with the desktop entry and the icons it names.
appstreamcli validate-tree --no-net "$root"

# The staged program, started from a folder of its own with a home of its own:
# no build folder, source tree or overlay to fall back on.
home="$stage/home"
mkdir -p "$home"
log="$stage/start.log"
(
  cd "$home"
  exec env -u DODIZI_BUNDLE_DIR HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    QT_LOGGING_RULES="dodizi.platform.debug=true" "$root/usr/bin/dodizi" >"$log" 2>&1
) &
app_pid=$!

ready() {
  grep -qs "first scene:" "$log" && [[ -n $(find "$home/.local/share" -path '*/ostrel/version.xml' -print -quit 2>/dev/null) ]]
}
deadline=$((SECONDS + STARTUP_DEADLINE))
until ready; do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    cat "$log" >&2
    fail "the installed program ended before its first scene"
  fi
  ((SECONDS < deadline)) || {
    cat "$log" >&2
    fail "the installed program did not reach its first scene and install its reader engine in ${STARTUP_DEADLINE}s"
  }
  sleep 0.5
done
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=

echo "The installed program read:"
grep "bundle:" "$log" | sed 's/^.*bundle: /  /' | sort -u || true
if grep "bundle:" "$log" | grep -v " from :/bundle/"; then
  fail "the installed program read resources from outside itself"
fi
for resource in PathConfig.xml Dodizi.sqlite reader.zip; do
  grep -q "bundle: $resource from" "$log" || fail "the installed program did not read $resource"
done
grep "first scene:" "$log"
echo "check-install: the installed copy is complete and starts"

# The demo server's component: the server and the files it serves, nothing else.
demo="$stage/demo"
DESTDIR="$demo" cmake --install "$BUILD_DIR" --prefix /usr --strip --component dodizi-demo-server >/dev/null
if ! diff -u <(printf '%s\n' usr/bin/demo-server usr/share/dodizi-demo-server/media/sample.{mp3,mov,mp4} \
  usr/share/dodizi-demo-server/reader-engine/{index.html,reader.css,reader.js} | sort) \
  <(cd "$demo" && find . -type f -printf '%P\n' | sort); then
  fail "the demo server's installed files differ from the expected list (- expected, + installed)"
fi
# Marked, so that the engine package it serves shows the page came from beside it.
echo "<!-- staged copy -->" >>"$demo/usr/share/dodizi-demo-server/reader-engine/index.html"
served=
for _ in 1 2 3; do
  port=$((20000 + RANDOM % 30000))
  "$demo/usr/bin/demo-server" --port "$port" --data "$stage/demo-data" >"$stage/demo.log" 2>&1 &
  server_pid=$!
  deadline=$((SECONDS + 30))
  while kill -0 "$server_pid" 2>/dev/null && ((SECONDS < deadline)); do
    if curl -sf -o "$stage/engine.zip" "http://127.0.0.1:$port/packages/reader/ostrel-102.5.zip"; then
      served=yes
      break
    fi
    sleep 0.2
  done
  kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  server_pid=
  [[ -n "$served" ]] && break
done
[[ -n "$served" ]] || { cat "$stage/demo.log" >&2; fail "the installed demo server served no engine package"; }
mkdir "$stage/engine"
(cd "$stage/engine" && cmake -E tar xf "$stage/engine.zip")
grep -q "staged copy" "$stage/engine/ostrel/web/build/index.html" ||
  fail "the installed demo server served an engine page from outside its installation"
echo "check-install: the demo server's component serves its installed files"
