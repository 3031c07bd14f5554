#!/usr/bin/env bash
# Builds the Debian package from a build folder (cpack -G DEB) and checks it
# with lintian; the tags it still reports are listed in the lintian overrides
# below, each with its reason.
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
(cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
package=$(ls -t "$BUILD_DIR"/dodizi_*.deb | head -n 1)
echo "check-package: $(basename "$package")"
dpkg-deb --field "$package" Package Version Architecture Depends Recommends
lintian --fail-on error,warning --tag-display-limit 0 "$package"
echo "check-package: lintian passed"
