#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug info).
# Options from the environment: BUILD_DIR, BUILD_TYPE, DODIZI_WERROR (ON: warnings are errors),
# DODIZI_BUILD_UI (OFF: the logic and its tests only), DODIZI_BUILD_BENCH, DODIZI_UNITY_TESTS (OFF: each test
# file compiled alone instead of in batches; CI and ./test batch them, and check each file alone as a test).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
cmake -G Ninja -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DDODIZI_WERROR="${DODIZI_WERROR:-OFF}" \
  -DDODIZI_BUILD_UI="${DODIZI_BUILD_UI:-ON}" \
  -DDODIZI_BUILD_BENCH="${DODIZI_BUILD_BENCH:-ON}" \
  -DDODIZI_UNITY_TESTS="${DODIZI_UNITY_TESTS:-ON}" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
