#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs them in the test
# session: the unit, integration and screen tests (labels unit, integration, ui), our code instrumented, the web
# engine's processes and Qt's libraries as they are. Any report fails the test that made it.
# Options from the environment: BUILD_DIR (build-asan), JOBS (4: build jobs and tests run side by side),
# LABELS (the ctest label expression, default every kind: '^(unit|integration|ui)$').
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-asan}"
JOBS="${JOBS:-4}"
LABELS="${LABELS:-^(unit|integration|ui)$}"
# No vptr check: the web engine's objects (Chromium's code, built without type information) have tables of virtual
# functions without it, and the check reads every call of ours on one (an application-wide event filter's
# qobject_cast of the engine's window) as a call on no object.
SANITIZE="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -G Ninja -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDODIZI_WERROR=ON \
  -DDODIZI_BUILD_UI=ON -DDODIZI_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$SANITIZE" -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  >/dev/null
cmake --build "$BUILD_DIR" --parallel "$JOBS"
# Leaks are left out: Qt and the libraries keep process-lifetime allocations that would drown real reports.
# The web engine's helper processes are Qt's own programs, not built here: they run uninstrumented.
# The web engine's own code (Chromium inside libQt6WebEngineCore) deletes some of its objects by another type's
# size when a page goes; the sanitizer checks every sized delete of the process, the library's too. Ours are
# -Wdelete-non-virtual-dtor's, an error in this build.
export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1:new_delete_type_mismatch=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec dbus-run-session -- "$ROOT/scripts/run-tests-in-session.sh" "$BUILD_DIR" -L "$LABELS" \
  --parallel "$JOBS" "$@"
