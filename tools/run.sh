#!/usr/bin/env bash
# Builds vardello (preset "run", folder build-run, so that it never touches the
# test builds) and starts its window in the folder of the sample roster, so
# that pressing "Načíst" right away shows the sample.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"

cd "$here"
cmake --preset run >/dev/null
cmake --build --preset run
cd "$here/sample"
exec "$here/build-run/window/vardello"
