#!/usr/bin/env bash
# Builds vardello and vardello-dump (preset "run", folder build-run, so that it
# never touches the test builds) and starts the window in the folder of the
# sample roster, so that pressing "Načíst" right away shows the sample; the
# dump is then build-run/dump/vardello-dump.
set -euo pipefail
# The window needs a display; say so before spending a build on it.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
        "run it from a desktop session, or on a virtual screen with \"xvfb-run tools/run.sh\"" >&2
    exit 1
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}"

cd "$here"
cmake --preset run >/dev/null
cmake --build --preset run
cd "$here/sample"
exec "$here/build-run/window/vardello"
