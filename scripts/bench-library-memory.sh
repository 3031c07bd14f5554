#!/usr/bin/env bash
# Runs the library's memory benchmark (bench_library's BM_LibraryMemory: a start with a saved sign-in, the
# shelf shown and scrolled to its end, then the reader's page readied ahead) in a private D-Bus session with an
# unlocked keyring, offscreen, on two cores. Measure in a Release build.
# Usage: scripts/bench-library-memory.sh BUILD_DIR [benchmark options...]
# CORES (default 0,1) names the two cores.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "$1" && pwd)"
shift
if [ -z "${DODIZI_MEMORY_INSIDE:-}" ]; then
  DODIZI_MEMORY_INSIDE=1 exec dbus-run-session -- "$0" "$BUILD_DIR" "$@"
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=test-keyring.sh
. "$ROOT/scripts/test-keyring.sh"
unlock_test_keyring "$WORK/keyring" "dodizi-memory" || echo "warning: the keyring did not come up" >&2
QT_QPA_PLATFORM=offscreen exec taskset -c "${CORES:-0,1}" "$BUILD_DIR/bench/bench_library" \
  --benchmark_filter='^BM_LibraryMemory/' "$@"
