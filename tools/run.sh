#!/usr/bin/env bash
# Builds vardello and starts its window in the folder of the sample roster, so
# that pressing "Načíst" right away shows the sample.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"

build="$here/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDELLO_TESTS=OFF >/dev/null
cmake --build "$build" --target vardello
cd "$here/sample"
exec "$build/window/vardello"
