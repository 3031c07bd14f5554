#!/usr/bin/env bash
# CI's benchmark smoke run: every bench_* program of a build folder once, briefly (one repetition, one
# iteration: DODIZI_BENCH_SMOKE), inside a private D-Bus session with an unlocked keyring, offscreen.
# Fails when a program fails or any benchmark ends in an error (a broken benchmark would otherwise rot
# unseen). Its figures mean nothing; measure in a Release build without it.
# Usage: scripts/bench-smoke.sh BUILD_DIR
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="$(cd "$1" && pwd)"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session -- "$0" "$@"
fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=test-keyring.sh
. "$ROOT/scripts/test-keyring.sh"
if ! unlock_test_keyring "$WORK/data" "dodizi-bench"; then
  echo "warning: the keyring did not come up; benchmarks that sign in will fail" >&2
fi
export QT_QPA_PLATFORM=offscreen DODIZI_BENCH_SMOKE=1

programs=()
for program in "$BUILD_DIR"/bench/bench_*; do
  # Files only: the build's bench_*_autogen folders are no programs.
  [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
done
if [ "${#programs[@]}" -eq 0 ]; then
  echo "no benchmark programs in $BUILD_DIR/bench" >&2
  exit 1
fi
failed=()
for program in "${programs[@]}"; do
  name="$(basename "$program")"
  out="$WORK/$name.json"
  echo "=== $name"
  start=$SECONDS
  # The whole-road benchmark measures the real window: it runs on a virtual X screen.
  run=()
  if [ "$name" = bench_reader_road ]; then
    if ! command -v xvfb-run >/dev/null; then
      echo "    skipped: it needs a real window and xvfb-run is not installed"
      continue
    fi
    run=(xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb)
  fi
  # The benchmarks without a set count run for about 10 ms each.
  if ! timeout 600 "${run[@]}" "$program" --benchmark_min_time=0.01 --benchmark_out="$out" \
      --benchmark_out_format=json >"$WORK/$name.log" 2>&1; then
    cat "$WORK/$name.log"
    failed+=("$name: the program failed")
  elif grep -q '"error_occurred": true' "$out"; then
    cat "$WORK/$name.log"
    failed+=("$name: $(grep -o '"error_message": "[^"]*"' "$out" | head -3 | tr '\n' ' ')")
  fi
  echo "    $((SECONDS - start)) s"
done
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'benchmark smoke run failed:\n' >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "every benchmark ran without an error"
