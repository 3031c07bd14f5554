#!/usr/bin/env bash
# The unit and integration test programs of a build folder need no widget library: none of them loads Qt's
# widget, web engine or multimedia libraries (the linker keeps only the libraries a program uses, so a program
# that took in any of the widget layer would name them). With the include rules (check-layers.pl) this is what
# a build without the widget layer proves, without building again.
# Usage: scripts/check-widget-free.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="$1"
programs=("$BUILD_DIR"/tests/unit_* "$BUILD_DIR"/tests/integration_*)
checked=0
failed=0
for program in "${programs[@]}"; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  checked=$((checked + 1))
  if found="$(readelf -d "$program" | grep -oE 'libQt6(Widgets|WebEngine[A-Za-z]*|Multimedia[A-Za-z]*|OpenGLWidgets|Svg)\.so[.0-9]*')"; then
    echo "$(basename "$program") loads the widget layer's libraries: $(echo "$found" | tr '\n' ' ')" >&2
    failed=1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no unit or integration test program in $BUILD_DIR/tests" >&2
  exit 1
fi
[ "$failed" -eq 0 ] && echo "$checked unit and integration programs, none loads a widget library"
exit "$failed"
