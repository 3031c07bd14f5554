#!/usr/bin/env bash
# Runs the whole-road reader benchmark (bench_reader_road) in a real window: on a virtual X screen, in a private
# D-Bus session with an unlocked keyring, on two cores. Measure in a Release build.
# Usage: scripts/bench-reader-road.sh BUILD_DIR [benchmark options...]
# CORES (default 0,1) names the two cores; take two others while the machine is busy elsewhere.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "$1" && pwd)"
shift
if [ -z "${DODIZI_ROAD_INSIDE:-}" ]; then
  DODIZI_ROAD_INSIDE=1 exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$BUILD_DIR" "$@"
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=test-keyring.sh
. "$ROOT/scripts/test-keyring.sh"
unlock_test_keyring "$WORK/keyring" "dodizi-road" || echo "warning: the keyring did not come up" >&2
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg), cores ${CORES:-0,1}" >&2
QT_QPA_PLATFORM=xcb exec taskset -c "${CORES:-0,1}" "$BUILD_DIR/bench/bench_reader_road" "$@"
