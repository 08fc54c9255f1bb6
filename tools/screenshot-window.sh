#!/usr/bin/env bash
# Takes a picture of the window as a person would see it: starts the real
# vardello on a virtual X screen (96 dpi) with a small window manager, in the
# folder of the sample roster, clicks "Načíst" with the mouse and saves the
# window with its frame as a PNG. With a size, the client area is resized to it
# before the picture is taken.
# usage: tools/screenshot-window.sh [OUTPUT.png [WIDTHxHEIGHT]]   (default docs/screenshot.png, the design size)
# VARDELLO_BUILD names the build folder to use (default build-screenshot).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils xdotool openbox imagemagick

out=$(realpath -m "${1:-$here/docs/screenshot.png}")
size=${2:-}
build=${VARDELLO_BUILD:-$here/build-screenshot}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target vardello >/dev/null
mkdir -p "$(dirname "$out")"

session=$(mktemp)
runtime=$(mktemp -d)
trap 'rm -rf "$session" "$runtime"' EXIT
cat >"$session" <<'SESSION'
set -euo pipefail
program=$1 sample=$2 out=$3 size=${4:-}
openbox >/dev/null 2>&1 &
wm=$!
# The window manager has taken the screen once it has set its supporting window.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
cd "$sample"
QT_QPA_PLATFORM=xcb "$program" &
app=$!
window=$(xdotool search --sync --onlyvisible --name '^Vardello$' | head -n 1)
sleep 0.5
# The middle of "Načíst": the button is 75 x 25 at 416, 80 of the client area.
xdotool mousemove --window "$window" 453 92 click 1
sleep 1
if [ -n "$size" ]; then
    xdotool windowsize --sync "$window" "${size%x*}" "${size#*x}"
    sleep 0.5
fi
import -frame -window "$window" "$out"
kill "$app" "$wm" 2>/dev/null || true
wait 2>/dev/null || true
SESSION

XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    bash "$session" "$build/window/vardello" "$here/sample" "$out" "$size"
echo "wrote $out"
