#!/usr/bin/env bash
# The recorder's long run: two rosters changed by a script for SECONDS (default 600), the
# recorder killed with SIGKILL twice and started again, then the recording checked against the
# script's own log of what it wrote and when (tools/check-recorder-run.py says what is checked).
# usage: tools/check-recorder-run.sh [SECONDS [BUILD_DIR]]
#   BUILD_DIR  a build with vardello-dump and serve-roster (default build-bench, which is
#              configured and built first when it lacks them)
# SEED fixes the random plan (the kills' moments, the players); the work folder, with the
# recording, the plan and the recorder's output of each run, is kept when a check fails, or
# always with KEEP=1 (to open the recording in the history window, say).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages python3 sqlite3

seconds=${1:-600}
build=${2:-$here/build-bench}
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS [BUILD_DIR]]" >&2; exit 2 ;; esac
if [ ! -x "$build/dump/vardello-dump" ] || [ ! -x "$build/tools/bench/serve-roster" ]; then
    if [ $# -ge 2 ]; then
        echo "$build lacks vardello-dump or tools/bench/serve-roster (configure it with -DVARDELLO_BENCHMARKS=ON)" >&2
        exit 1
    fi
    need_packages "${BUILD_PACKAGES[@]}"
    (cd "$here" && cmake --preset bench >/dev/null && cmake --build --preset bench --target vardello-dump serve-roster >/dev/null)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vardello-recorder-run.XXXXXX")
if python3 "$here/tools/check-recorder-run.py" "$build/dump/vardello-dump" "$build/tools/bench/serve-roster" \
    "$seconds" "$work" ${SEED:+"$SEED"}; then
    if [ -n "${KEEP:-}" ]; then echo "kept in $work"; else rm -rf "$work"; fi
else
    echo "a check failed; everything is kept in $work" >&2
    exit 1
fi
