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

runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# Inside the virtual screen: start the window, wait until the window of its
# caption is mapped (a window manager reads the class then), then print its
# class and close it.
# The test run chooses the offscreen platform for everything else.
XDG_RUNTIME_DIR=$runtime env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY xvfb-run -a bash -c '
    "$1" & pid=$!
    for _ in $(seq 300); do
        if xwininfo -name Vardello 2>/dev/null | grep -q "Map State: IsViewable"; then
            class=$(xprop -name Vardello WM_CLASS)
            break
        fi
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    echo "${class:-no window}"' _ "$program" >"$runtime/class" 2>"$runtime/err" || true
expected="WM_CLASS(STRING) = \"$id\", \"$id\""
if [ "$(cat "$runtime/class")" != "$expected" ]; then
    echo "window-class: the window reports '$(cat "$runtime/class")', not '$expected'" >&2
    cat "$runtime/err" >&2
    exit 1
fi
