#!/usr/bin/env bash
# Watches a live session as a person would: on a virtual X screen with a window manager, a
# private session bus and a notification daemon on it, starts vardello --watch --notify on a
# roster that a loop rewrites every second (players come and go, twice it is cut off), opens
# the history with Ctrl+H and, at the end, saves the main window, the history window and the
# notifications the bus carried, and the list's menu. In the history, Alena's sessions are shown.
# usage: tools/screenshot-history.sh [OUTPUT_FOLDER]   (default build-screenshot/history)
# SECONDS_LIVE (default 120) is how long the roster changes; PALETTE=dark shows the windows in a
# dark desktop palette; SCALE=2 runs them at twice the size.
# VARDELLO_BUILD names the build folder to use (default build-screenshot).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" xvfb xauth x11-utils xdotool openbox imagemagick dbus-daemon dbus-bin dunst

build=${VARDELLO_BUILD:-$here/build-screenshot}
out=$(realpath -m "${1:-$build/history}")
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" --target vardello >/dev/null
mkdir -p "$out"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/runtime" "$scratch/config" "$scratch/home" "$scratch/desk"
cat >"$scratch/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
if [ "${PALETTE:-light}" = dark ]; then
    # The desktop's colours, as a KDE session keeps them; the toolkit reads them as the palette.
    cat >"$scratch/config/kdeglobals" <<'COLOURS'
[Colors:Window]
BackgroundNormal=42,46,50
ForegroundNormal=235,235,235
[Colors:View]
BackgroundNormal=30,33,36
BackgroundAlternate=36,40,44
ForegroundNormal=235,235,235
[Colors:Button]
BackgroundNormal=52,56,60
ForegroundNormal=235,235,235
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=255,255,255
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=235,235,235
COLOURS
fi

cat >"$scratch/session" <<'SESSION'
set -euo pipefail
program=$1 scratch=$2 out=$3 seconds=$4
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true' EXIT
dbus-daemon --config-file="$scratch/bus.conf" --print-address --nofork >"$scratch/address" &
pids+=($!)
while [ ! -s "$scratch/address" ]; do sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$scratch/address")
dbus-monitor "interface='org.freedesktop.Notifications',member='Notify'" >"$out/notifications.txt" 2>&1 &
pids+=($!)
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
dunst >/dev/null 2>&1 &
pids+=($!)

roster() {
    local players="" name
    for name in "$@"; do
        players+="<player><name>$name</name><level>$(( ${#name} * 7 ))</level><race>$(( ${#name} % 11 + 1 ))</race>"
        players+="<class>$(( ${#name} % 5 + 1 ))</class><zone>Údolí</zone><map>0</map><honor>120</honor></player>"
    done
    printf '<vardello><servername>Stříbrný Průsmyk</servername><owner>Vojtěch</owner><maxplayers>64</maxplayers><players><playerscount>%d</playerscount>%s</players></vardello>\n' \
        "$#" "$players" >"$scratch/roster.new"
    mv "$scratch/roster.new" "$scratch/roster.xml"
}
regulars=(Šárka Ota Ivo Dana Emil Filip Gita Hynek Irena Jonáš Kamil Lenka Marek Nela)
snapshot() {
    local second=$1 players=() i
    # A count that swings over the session: between 4 and 14 of the regulars.
    local count=$(( 9 + (second / 7 % 6) - (second / 19 % 4) ))
    for ((i = 0; i < count; i++)); do players+=("${regulars[(i + second / 11) % ${#regulars[@]}]}"); done
    if { [ "$second" -ge 20 ] && [ "$second" -lt 70 ]; } || [ "$second" -ge 100 ]; then players+=(Alena); fi
    if [ "$second" -ge 35 ] && [ "$second" -lt 90 ]; then players+=(Bohdan); fi
    roster "${players[@]}"
}
snapshot 0
cd "$scratch"
HOME="$scratch/home" QT_QPA_PLATFORM=xcb "$program" --watch --notify Alena --notify Bohdan roster.xml &
pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Vardello' | head -n 1)
sleep 1
xdotool windowactivate --sync "$window" key ctrl+h
for ((second = 1; second <= seconds; second++)); do
    sleep 1
    # Cut off for three seconds: longer than the retries wait, so the failure is counted.
    if [ $((second % 45)) -lt 3 ] && [ "$second" -ge 45 ]; then
        [ $((second % 45)) -eq 0 ] && printf '<vardello><players><player><name>Usekn' >"$scratch/roster.xml"
    else
        snapshot "$second"
        # The failure's message box, answered as a person would.
        if [ $((second % 45)) -eq 3 ]; then
            for box in $(xdotool search --onlyvisible --name '^Vardello$' 2>/dev/null); do
                xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
            done
        fi
    fi
done
sleep 2
history=$(xdotool search --onlyvisible --name 'historie' | head -n 1)
# A player's sessions under the counts, and only her events in the list.
xdotool windowactivate --sync "$history" key alt+h type Alena
xdotool key Return
sleep 1
# The tooltip of the plot, at the pointer over its middle.
xdotool mousemove --window "$history" 260 110
sleep 2
import -window root "$out/screen.png"
import -frame -window "$window" "$out/main.png"
import -frame -window "$history" "$out/history.png"
# The list's menu over the first player.
xdotool windowactivate --sync "$window" mousemove --window "$window" 60 84 click 3
sleep 1
import -window root "$out/menu.png"
SESSION

screen="-screen 0 1280x900x24 -dpi 96"
[ "${SCALE:-1}" = 2 ] && screen="-screen 0 2560x1800x24 -dpi 96"
desktop=()
[ "${PALETTE:-light}" = dark ] && desktop=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5)
# The window manager and the notification daemon keep their files in a home of their own; the
# viewer gets an empty one.
env -i PATH="$PATH" HOME="$scratch/desk" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" \
    "${desktop[@]}" QT_SCALE_FACTOR="${SCALE:-1}" \
    xvfb-run -a -s "$screen" bash "$scratch/session" "$build/window/vardello" "$scratch" "$out" "${SECONDS_LIVE:-120}"
# The viewer writes nothing: the home folder it was given is still empty.
[ -z "$(ls -A "$scratch/home")" ] || { echo "something was written to HOME:" >&2; ls -lAR "$scratch/home" >&2; exit 1; }
echo "wrote $out/main.png, $out/history.png, $out/screen.png, $out/menu.png and $out/notifications.txt"
