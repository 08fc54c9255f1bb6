#!/usr/bin/env bash
# Recording benchmark: the size and the reading of a year's recording, and what recording costs a load.
#
# usage: tools/bench/run-recording-benchmark.sh [BUILD_DIR]
#
#   BUILD_DIR  an existing Release build of this repository configured with
#              -DVARDELLO_BENCHMARKS=ON, used as it stands. Without it, the
#              script builds the bench preset (in build-bench) first.
#
# Generates with gen-recording a recording of DAYS days (default 365) at one
# load every 5 s of a server whose 100 players come and go (about 6.3 million
# loads; it takes a quarter of an hour) into a temporary folder, removed at the
# end, unless RECORDING names one to read instead; prints its size on disk.
# Then `recording-bench read` times opening it, the counts of its whole span in
# 1,000 buckets (the history's "vše"), the zoom steps, and the last 30 days'
# counts as CSV; `recording-bench record` times recording a load of 100 and of
# 100,000 players, and hyperfine times `vardello-dump --json` on a
# 100,000-player roster from gen-roster, against which the recording of
# 100,000 players is set as a fraction.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$here/tools/deps.sh"
need_packages hyperfine time sqlite3

usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; }
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
    usage
    exit 0
fi
if [ $# -gt 1 ]; then
    usage >&2
    exit 2
fi
if [ $# -eq 0 ]; then
    need_packages "${BUILD_PACKAGES[@]}"
    (cd "$here" && cmake --preset bench >/dev/null &&
        cmake --build --preset bench --target gen-recording recording-bench gen-roster vardello-dump)
fi
build=$(cd "${1:-$here/build-bench}" 2>/dev/null && pwd) || { echo "no build directory ${1:-$here/build-bench}" >&2; exit 1; }
gen="$build/tools/bench/gen-recording"
bench="$build/tools/bench/recording-bench"
roster_gen="$build/tools/bench/gen-roster"
dump="$build/dump/vardello-dump"
for program in "$gen" "$bench" "$roster_gen" "$dump"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: build the repository into $build with -DVARDELLO_BENCHMARKS=ON first" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vardello-recording-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) cores, $(uname -m), SQLite $(pkg-config --modversion sqlite3 2>/dev/null || echo '?')"
recording=${RECORDING:-}
if [ -z "$recording" ]; then
    recording="$work/year.sqlite"
    echo
    echo "== generating ${DAYS:-365} days at one load per 5 s"
    /usr/bin/time -f "generated in %e s, peak %M KiB" "$gen" --days "${DAYS:-365}" "$recording"
fi
echo
echo "== size on disk"
total=0
for file in "$recording" "$recording-wal" "$recording-shm"; do
    [ -e "$file" ] || continue
    bytes=$(stat -c %s "$file")
    total=$((total + bytes))
    printf '%s: %d bytes\n' "$(basename "$file")" "$bytes"
done
loads=$(sqlite3 -readonly "$recording" 'SELECT count(*) FROM load')
awk -v t="$total" -v n="$loads" 'BEGIN { printf "in all %.0f MiB for %d loads, %.1f bytes a load\n", t / 1048576, n, t / n }'

echo
echo "== reading"
"$bench" read "$recording"

echo
echo "== recording"
"$bench" record | tee "$work/record.txt"

echo
echo "== against a load of the same size"
"$roster_gen" 100000 > "$work/roster.xml"
hyperfine --style basic --warmup 2 --runs 10 --output=null --export-csv "$work/dump.csv" \
    -n vardello-dump "$(printf '%q --json %q' "$dump" "$work/roster.xml")" >/dev/null
dump_ms=$(awk -F, '$1 == "vardello-dump" { printf "%.1f", $2 * 1000 }' "$work/dump.csv")
echo "vardello-dump --json, 100,000 players: $dump_ms ms"
while IFS= read -r line; do
    case "$line" in
    "record 100000 players, "*)
        what=${line#record 100000 players, }
        what=${what%%:*}
        ms=$(sed -E 's/.*: (mean )?([0-9.]+) ms.*/\2/' <<<"$line")
        awk -v w="$what" -v r="$ms" -v d="$dump_ms" 'BEGIN { printf "recording 100,000 players, %s: %.1f %% of the load\n", w, 100 * r / d }'
        ;;
    esac
done < "$work/record.txt"
