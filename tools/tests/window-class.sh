#!/usr/bin/env bash
# Opens the window on a virtual X screen with no window manager and checks
# that its class (WM_CLASS) is the desktop entry's id and the entry's
# StartupWMClass, so that a dock shows the window under the entry's icon.
# usage: window-class.sh VARDELLO DESKTOP_ENTRY
set -euo pipefail
program=$1 entry=$2
id=$(basename "$entry" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$wm_class" = "$id" ] || { echo "window-class: StartupWMClass is '$wm_class', not '$id'" >&2; exit 1; }

scratch=$(mktemp -d)
xvfb= window=
# Each step on its own: a window that has ended already must not keep the
# server from being stopped.
cleanup() {
    set +e
    [ -n "$window" ] && kill "$window" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it once it takes
# connections; a number chosen beforehand could be taken by another test's
# server in the meantime. Without -noreset, the server would reset whenever
# the polling below leaves it without a client, and refuse the window then.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$scratch/display" >/dev/null 2>"$scratch/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$scratch/xvfb.err" >&2; echo "window-class: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=:$(head -1 "$scratch/display")
# The test run chooses the offscreen platform for everything else.
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
XDG_RUNTIME_DIR=$scratch "$program" 2>"$scratch/err" &
window=$!

# A window manager reads the class when the window is mapped; wait for that.
class="no window"
for _ in $(seq 300); do
    if xwininfo -name Vardello 2>/dev/null | grep -q "Map State: IsViewable"; then
        class=$(xprop -name Vardello WM_CLASS)
        break
    fi
    kill -0 "$window" 2>/dev/null || { class="no window: the program ended"; break; }
    sleep 0.1
done
expected="WM_CLASS(STRING) = \"$id\", \"$id\""
if [ "$class" != "$expected" ]; then
    echo "window-class: the window reports '$class', not '$expected'" >&2
    cat "$scratch/err" >&2
    exit 1
fi
