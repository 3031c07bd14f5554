#!/usr/bin/env bash
# Formats the C++ sources (src, tests, tools, bench) with the repository's .clang-format.
# With --check nothing is changed: the files that are not formatted are listed and the script fails.
# CLANG_FORMAT names the program (default: clang-format).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
cd "$ROOT"
mapfile -d '' files < <(find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [[ "${1:-}" != "--check" ]]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  exit 0
fi
status=0
output="$("$CLANG_FORMAT" --dry-run --Werror "${files[@]}" 2>&1 >/dev/null)" || status=$?
if ((status == 0)); then
  echo "All ${#files[@]} files are formatted."
  exit 0
fi
# One diagnostic per unformatted spot ("file:line:col: error: code should be clang-formatted"): list the files.
unformatted="$(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$output" | cut -d: -f1 | sort -u || true)"
if [[ -z "$unformatted" ]]; then
  echo "$output" >&2
  exit "$status"
fi
echo "Not formatted ($("$CLANG_FORMAT" --version | head -1)):"
sed 's/^/  /' <<<"$unformatted"
echo "Run scripts/format.sh (or: cmake --build build --target format)."
exit 1
