#!/usr/bin/env bash
# Takes pictures of the list's alert menu, its removal submenu and its count dialog as a person
# sees them: the real vardello, live on a copy of the sample roster with a few alerts given on
# the command line, on a virtual X screen with a small window manager (the pictures cut to the
# window at its place on the 1024 x 768 screen); a right click on the first row opens the menu,
# the pointer on "Zrušit upozornění" its submenu, its count entry the dialog.
# usage: tools/screenshot-alerts.sh [FOLDER]   (default docs/)
# VARDELLO_BUILD names the build folder to use (default build-screenshot).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils xdotool openbox imagemagick

out=$(realpath -m "${1:-$here/docs}")
build=${VARDELLO_BUILD:-$here/build-screenshot}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target vardello >/dev/null
mkdir -p "$out"

session=$(mktemp)
runtime=$(mktemp -d)
roster=$(mktemp -d)
trap 'rm -rf "$session" "$runtime" "$roster"' EXIT
cp "$here/sample/vardello.xml" "$roster/"
cat >"$session" <<'SESSION'
set -euo pipefail
program=$1 roster=$2 out=$3
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$program" --watch --notify-full --notify-count '>=' 50 --notify-down 10m \
    --notify Alena "$roster/vardello.xml" &
app=$!
window=$(xdotool search --sync --onlyvisible --name 'Vardello' | head -n 1)
sleep 1
# The first row of the list, right under its header.
xdotool mousemove --window "$window" 120 150 click 3
sleep 0.7
import -window root -crop 530x420+390+165 +repage "$out/alert-menu.png"
# The entries are found by their place in the menu, which opens at the pointer: the removal
# submenu the fourth after the watch entry, the count entry the second.
eval "$(xdotool getmouselocation --shell)"
xdotool mousemove $((X + 60)) $((Y + ${REMOVAL_OFFSET:-181}))
sleep 0.7
import -window root -crop 630x480+390+165 +repage "$out/alert-removal.png"
xdotool mousemove $((X + 60)) $((Y + 133)) click 1
xdotool search --sync --onlyvisible --name 'Upozornit na počet hráčů' > /dev/null
sleep 0.5
import -window root -crop 530x420+390+165 +repage "$out/alert-dialog.png"
kill "$app" "$wm" 2>/dev/null || true
wait 2>/dev/null || true
SESSION

XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    bash "$session" "$build/window/vardello" "$roster" "$out"
echo "wrote $out/alert-menu.png, $out/alert-removal.png and $out/alert-dialog.png"
