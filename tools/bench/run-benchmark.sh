#!/usr/bin/env bash
# Load benchmark: vardello-dump against the parser's floor and xmllint on synthetic rosters.
#
# usage: tools/bench/run-benchmark.sh [--huge] [BUILD_DIR]
#
#   BUILD_DIR  an existing Release build of this repository configured with
#              -DVARDELLO_BENCHMARKS=ON, used as it stands. Without it, the
#              script configures and builds the bench preset of
#              CMakePresets.json (Release, the programs and the benchmark
#              programs, in build-bench at the top of the repository) first.
#   --huge     also load a roster of 5,000,000 players (about 1 GiB) once and
#              report its time and peak memory; takes a while and needs a few
#              GiB of memory and disk.
#
# Generates rosters of 10,000, 100,000 and 1,000,000 players into a temporary
# directory (removed at the end), times `vardello-dump --json FILE >/dev/null`,
# the floor `sax-floor FILE` (libxml2's SAX2 parse of the file with handlers
# that do nothing, built with the benchmark programs) and `xmllint --noout FILE`
# with hyperfine (warm-up runs first), measures each one's peak memory with
# /usr/bin/time and the instructions of the dump and the floor with callgrind,
# and prints a summary: mean wall time, ratios to the floor and to xmllint,
# peak RSS, instructions, and how time and instructions grow with the players.
# When BUILD_DIR/window/bench/vardello-window-bench exists, the window's load
# is timed on the 100,000-player roster too (offscreen), and so is the live
# view: LIVE_RELOADS live reloads of the unchanged 100,000-player roster and as
# many of two different 100,000-player rosters in turn, each against as many
# plain loads in the same window, then LIVE_MEMORY_RELOADS reloads of an
# unchanged LIVE_MEMORY_PLAYERS-player roster with the resident memory before
# and after. Last, the memory the window holds (resident, and in use by the
# heap) once a live reload of a 12-player roster has followed one of the
# 1,000,000-player roster, in the file's order and sorted by name, against a
# window that only ever saw the small one. Then the sorted live reload:
# SORT_ROUNDS rounds of a live reload of the 100,000-player roster in the
# file's order and one sorted by name (unchanged, two rosters in turn, and
# the roster with each name made distinct),
# with the ratio of their means; the window's own load from the click to the
# rows painted (LOAD_RUNS loads in one window, offscreen) against the mean of
# `vardello-dump --json` on the same file; and the peak memory of a live
# session (the 100,000-player roster followed, then reloaded: unchanged,
# replaced by another roster, both again sorted by name, and the roster of
# distinct names sorted) against that of
# a plain load in the window.
# When BUILD_DIR/tools/bench/serve-roster exists (a build with the tests), the
# 100,000-player roster is also fetched and loaded over the loopback,
# `vardello-dump --json http://127.0.0.1:PORT/roster.xml`, against
# `vardello-dump --json FILE` on the same file.
#
# Then two hostile files, generated here: 63 MiB of references to a
# 45-character entity (a gigabyte of text, were it expanded) and a roster whose
# one name is a text of 300 MB. Each one's peak memory under `vardello-dump
# --json` is set against the bound a load is held to, 4 x the file's size +
# 64 MiB; both must fail. Last, the resident memory of
# `vardello-dump --watch` after a small roster has replaced the 1,000,000-player
# one and the 300 MB text, against the same small roster followed alone.
#
# Last, when BUILD_DIR/tools/bench/metrics-bench exists, what the Prometheus metrics cost: the
# exposition of 20 rosters of 1000 players, the memory 512 clients flooding the server with
# never-ending headers make it hold, and 100 scrapes at once.
#
# Environment: RUNS (default 10) and WARMUP (default 2) for the 10k and 100k rosters;
# the 1M rosters get RUNS_LARGE (default 5) runs after one warm-up.
# LIVE_RELOADS (default 20), LIVE_MEMORY_RELOADS (default 1000) and
# LIVE_MEMORY_PLAYERS (default 10000) for the live view; SORT_ROUNDS (default
# 10) and LOAD_RUNS (default 10) for the sorted reloads and the window's load.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$here/tools/deps.sh"
need_packages hyperfine time libxml2-utils valgrind

huge=0
if [ "${1:-}" = "--huge" ]; then
    huge=1
    shift
fi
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
    (cd "$here" && cmake --preset bench >/dev/null && cmake --build --preset bench)
fi
build=$(cd "${1:-$here/build-bench}" 2>/dev/null && pwd) || { echo "no build directory ${1:-$here/build-bench}" >&2; exit 1; }

dump="$build/dump/vardello-dump"
gen="$build/tools/bench/gen-roster"
floor="$build/tools/bench/sax-floor"
window="$build/window/bench/vardello-window-bench"
serve="$build/tools/bench/serve-roster"
for program in "$dump" "$gen" "$floor"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: build the repository into $build with -DVARDELLO_BENCHMARKS=ON first" >&2
        exit 1
    fi
done
[ -x "$window" ] || window=""
[ -x "$serve" ] || serve=""

runs=${RUNS:-10}
warmup=${WARMUP:-2}
runs_large=${RUNS_LARGE:-5}
live_reloads=${LIVE_RELOADS:-20}
live_memory_reloads=${LIVE_MEMORY_RELOADS:-1000}
live_memory_players=${LIVE_MEMORY_PLAYERS:-10000}
sort_rounds=${SORT_ROUNDS:-10}
load_runs=${LOAD_RUNS:-10}

work=$(mktemp -d "${TMPDIR:-/tmp}/vardello-bench.XXXXXX")
server_pid=""
trap '[ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT

# Peak resident memory in KiB of one run of a command line; the run must succeed.
peak_kib() {
    local out="$work/peak"
    if ! /usr/bin/time -f %M -o "$out" bash -c "exec $1" >/dev/null; then
        echo "failed: $1" >&2
        exit 1
    fi
    tail -n 1 "$out"
}

# Mean and standard deviation in seconds of one command in a hyperfine CSV.
csv_field() { # FILE NAME COLUMN
    awk -F, -v name="$2" -v col="$3" '$1 == name { print $col }' "$1"
}

# Instructions of one run of a command line, counted by callgrind. The program is reached by
# bash's exec, which valgrind follows only with --trace-children; without it nothing is counted.
instructions() {
    local count
    count=$(valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null bash -c "exec $1" 2>&1 >/dev/null |
        awk '/Collected :/ { n = $NF } END { print n }')
    [ -n "$count" ] || { echo "callgrind counted nothing for: $1" >&2; exit 1; }
    echo "$count"
}

declare -A mean sigma peak instr
sizes=(10000 100000 1000000)
libxml=$(xmllint --version 2>&1 | awk 'NR == 1 { v = $NF; printf "%d.%d.%d", v / 10000, v / 100 % 100, v % 100 }')
echo "machine: $(nproc) cores, $(uname -m), libxml2 $libxml"
for players in "${sizes[@]}"; do
    file="$work/roster-$players.xml"
    "$gen" "$players" > "$file"
    echo
    echo "== $players players, $(( $(stat -c %s "$file") / 1024 / 1024 )) MiB"

    # A load that fails would be timed for the wrong work.
    "$dump" --json "$file" >/dev/null || { echo "vardello-dump failed on $file" >&2; exit 1; }

    names=(vardello-dump sax-floor xmllint)
    commands=("$(printf '%q --json %q' "$dump" "$file")" "$(printf '%q %q' "$floor" "$file")"
              "$(printf 'xmllint --noout %q' "$file")")
    if [ "$players" = 100000 ] && [ -n "$window" ]; then
        names+=(vardello-window-bench)
        commands+=("$(printf '%q %q' "$window" "$file")")
    fi
    args=()
    for i in "${!names[@]}"; do
        args+=(-n "${names[$i]}" "${commands[$i]}")
    done
    if [ "$players" != 1000000 ]; then
        count=(--warmup "$warmup" --runs "$runs")
    else
        count=(--warmup 1 --runs "$runs_large")
    fi
    QT_QPA_PLATFORM=offscreen hyperfine --style basic "${count[@]}" --output=null \
        --export-csv "$work/times-$players.csv" "${args[@]}"

    for i in "${!names[@]}"; do
        key="${names[$i]}/$players"
        mean[$key]=$(csv_field "$work/times-$players.csv" "${names[$i]}" 2)
        sigma[$key]=$(csv_field "$work/times-$players.csv" "${names[$i]}" 3)
        peak[$key]=$(QT_QPA_PLATFORM=offscreen peak_kib "${commands[$i]}")
    done
    for i in 0 1; do
        instr[${names[$i]}/$players]=$(instructions "${commands[$i]}")
    done
done

live_lines=()
if [ -n "$window" ]; then
    echo
    echo "== live view, offscreen"
    "$gen" 100000 2 > "$work/roster-100000-other.xml"
    "$gen" "$live_memory_players" > "$work/roster-memory.xml"
    # Each run prints its plain and live figures; the summary keeps the lines that compare them.
    live_run() { # TITLE ARGS...
        local title=$1
        shift
        local out
        out=$(QT_QPA_PLATFORM=offscreen "$window" --live-reloads "$@" 2>/dev/null) ||
            { echo "vardello-window-bench --live-reloads $* failed" >&2; exit 1; }
        echo "$title"
        echo "$out" | sed 's/^/  /'
        live_lines+=("$title" "$(echo "$out" | sed -n 's/^live reload: /  live reload: /p; s/^resident memory: /  memory: /p')")
    }
    live_run "100000 players, unchanged file, $live_reloads reloads" \
        "$live_reloads" "$work/roster-100000.xml"
    live_run "100000 players, every reload another roster, $live_reloads reloads" \
        "$live_reloads" "$work/roster-100000.xml" "$work/roster-100000-other.xml"
    live_run "$live_memory_players players, unchanged file, $live_memory_reloads reloads" \
        "$live_memory_reloads" "$work/roster-memory.xml"
    "$gen" 12 > "$work/live-small.xml"
    for run in "after 1000000 players" "after 1000000, sorted" "alone"; do
        case $run in
            "after 1000000 players") args=("$work/roster-1000000.xml") ;;
            "after 1000000, sorted") args=(--sorted "$work/roster-1000000.xml") ;;
            *) args=("$work/live-small.xml") ;;
        esac
        out=$(QT_QPA_PLATFORM=offscreen "$window" --live-after "${args[@]}" "$work/live-small.xml" 2>/dev/null) ||
            { echo "vardello-window-bench --live-after ${args[*]} failed" >&2; exit 1; }
        line=$(echo "$out" | awk -v t="$run" '/^memory after the last load:/ {
            printf "window live view, small roster %-22s %6.1f MiB resident, %6.1f MiB in use", t, $6 / 1024, $9 / 1024 }')
        [ -n "$line" ] || { echo "vardello-window-bench --live-after printed no memory" >&2; exit 1; }
        echo "$line"
        live_lines+=("$line")
    done

    echo
    echo "== sorted live reloads, the window's load, a live session's peak, offscreen"
    # The generated names repeat; real players' names are distinct, as each is here with its row number.
    awk '/<name>/ { n++; sub(/<\/name>/, "-" n "</name>") } { print }' "$work/roster-100000.xml" \
        > "$work/roster-100000-distinct.xml"
    for run in unchanged another distinct; do
        first="$work/roster-100000.xml"
        others=()
        case $run in
            unchanged) title="sorted live reload, 100000 players, unchanged file" ;;
            another)
                title="sorted live reload, 100000 players, every reload another roster"
                others=("$work/roster-100000-other.xml")
                ;;
            *)
                title="sorted live reload, 100000 players with distinct names, unchanged file"
                first="$work/roster-100000-distinct.xml"
                ;;
        esac
        out=$(QT_QPA_PLATFORM=offscreen "$window" --sorts "$sort_rounds" "$first" "${others[@]}" 2>/dev/null) ||
            { echo "vardello-window-bench --sorts failed" >&2; exit 1; }
        echo "$title"
        echo "$out" | sed 's/^/  /'
        live_lines+=("$title ($sort_rounds rounds)"
            "$(echo "$out" | sed -n 's/^live reload in the file.s order: \(.*\)/  wall: \1/p; s/^processor time, in the file.s order: \(.*\)/  processor: \1/p')")
    done

    out=$(QT_QPA_PLATFORM=offscreen "$window" --loads "$load_runs" "$work/roster-100000.xml" 2>/dev/null) ||
        { echo "vardello-window-bench --loads failed" >&2; exit 1; }
    echo "$out"
    line=$(echo "$out" | awk -v d="${mean[vardello-dump/100000]}" -v n="$load_runs" '/^window load:/ {
        printf "window load 100k, click to rows painted: %.1f ms (mean of %d), vardello-dump --json %.1f ms, %.2f x the dump",
               $3, n, d * 1000, $3 / (d * 1000) }')
    [ -n "$line" ] || { echo "vardello-window-bench --loads printed no time" >&2; exit 1; }
    live_lines+=("$line")

    plain_kib=$(QT_QPA_PLATFORM=offscreen peak_kib "$(printf '%q %q' "$window" "$work/roster-100000.xml")")
    distinct_kib=$(QT_QPA_PLATFORM=offscreen peak_kib "$(printf '%q %q' "$window" "$work/roster-100000-distinct.xml")")
    for run in unchanged "another roster" "unchanged, sorted" "another roster, sorted" "distinct names, sorted"; do
        args=()
        [[ "$run" != *sorted ]] || args=(--sorted)
        case $run in
            another*) args+=("$work/roster-100000.xml" "$work/roster-100000-other.xml") ;;
            distinct*) args+=("$work/roster-100000-distinct.xml" "$work/roster-100000-distinct.xml") ;;
            *) args+=("$work/roster-100000.xml" "$work/roster-100000.xml") ;;
        esac
        kib=$(QT_QPA_PLATFORM=offscreen peak_kib "$(printf '%q --live-after' "$window") $(printf '%q ' "${args[@]}")")
        plain=$plain_kib
        [[ "$run" != distinct* ]] || plain=$distinct_kib
        line=$(awk -v t="$run" -v k="$kib" -v p="$plain" 'BEGIN {
            printf "live session peak, 100k then %-24s %6.1f MiB, plain load %6.1f MiB, %.2f x", t ":", k / 1024, p / 1024, k / p }')
        echo "$line"
        live_lines+=("$line")
    done
fi

web_line=""
if [ -n "$serve" ]; then
    echo
    echo "== 100000 players fetched over the loopback"
    file="$work/roster-100000.xml"
    "$serve" "$file" > "$work/urls" &
    server_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/urls" ] && break
        sleep 0.1
    done
    url=$(head -n 1 "$work/urls")
    [ -n "$url" ] || { echo "serve-roster gave no address" >&2; exit 1; }
    "$dump" --json "$url" >/dev/null || { echo "vardello-dump failed on $url" >&2; exit 1; }
    hyperfine --style basic --warmup "$warmup" --runs "$runs" --output=null --export-csv "$work/times-web.csv" \
        -n file "$(printf '%q --json %q' "$dump" "$file")" -n web "$(printf '%q --json %q' "$dump" "$url")"
    web_kib=$(peak_kib "$(printf '%q --json %q' "$dump" "$url")")
    web_line=$(awk -v f="$(csv_field "$work/times-web.csv" file 2)" -v fs="$(csv_field "$work/times-web.csv" file 3)" \
        -v w="$(csv_field "$work/times-web.csv" web 2)" -v ws="$(csv_field "$work/times-web.csv" web 3)" \
        -v k="$web_kib" 'BEGIN {
        printf "web fetch 100k: file %.3f ± %.3f s, over the loopback %.3f ± %.3f s, %.2f x the file, peak RSS %.1f MiB",
               f, fs, w, ws, w / f, k / 1024 }')
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
fi

echo
echo "== hostile files"
# 63 MiB of three-byte references, each to 45 characters of text.
entity_file="$work/entity-references.xml"
{
    printf '<?xml version="1.0"?>\n<!DOCTYPE roster [<!ENTITY e "%s">]>\n<roster><servername>' \
        "$(head -c 45 /dev/zero | tr '\0' x)"
    yes '&e;' | tr -d '\n' | head -c $((63 * 1024 * 1024)) || true
    printf '</servername>%s</roster>\n' "<players><player><name>n</name><race>1</race><class>1</class></player></players>"
} > "$entity_file"
text_file="$work/long-text.xml"
{
    printf '<?xml version="1.0"?>\n<roster><servername>s</servername><players><player><name>'
    head -c 300000000 /dev/zero | tr '\0' x
    printf '</name><race>1</race><class>1</class></player></players></roster>\n'
}  > "$text_file"
small_file="$work/small.xml"
"$gen" 12 > "$small_file"

# Peak resident memory in KiB of one vardello-dump --json run, and whether it loaded.
hostile_peak() { # FILE
    local status=0
    /usr/bin/time -f %M -o "$work/peak" "$dump" --json "$1" >/dev/null 2>&1 || status=$?
    echo "$(tail -n 1 "$work/peak") $status"
}
hostile_lines=()
for file in "$entity_file" "$text_file"; do
    read -r kib status < <(hostile_peak "$file")
    bytes=$(stat -c %s "$file")
    outcome=loaded
    [ "$status" = 0 ] || outcome=failed
    hostile_lines+=("$(awk -v n="$(basename "$file")" -v k="$kib" -v b="$bytes" -v o="$outcome" 'BEGIN {
        bound = 4 * b / 1048576 + 64
        printf "%-24s %6.0f MiB: %s, peak RSS %6.0f MiB, bound %6.0f MiB (%.0f %%)",
               n, b / 1048576, o, k / 1024, bound, 100 * k / 1024 / bound }')")
done
[[ "${hostile_lines[0]}" == *failed* ]] || { echo "the entity file loaded" >&2; exit 1; }
[[ "${hostile_lines[1]}" == *failed* ]] || { echo "the long text loaded" >&2; exit 1; }
printf '%s\n' "${hostile_lines[@]}"

# Resident KiB of vardello-dump --watch once a small roster has replaced FIRST.
memory_after_small() { # FIRST
    local followed="$work/followed.xml" out="$work/watch.jsonl" pid rss
    cp "$1" "$followed"
    "$dump" --watch --json "$followed" > "$out" 2>/dev/null &
    pid=$!
    wait_records() { while [ "$(wc -l < "$out")" -lt "$1" ]; do sleep 0.1; done; }
    wait_records 1
    cp "$small_file" "$followed.new"
    mv "$followed.new" "$followed"
    wait_records 2
    # A third, equal, snapshot: what the second load's comparison let go is given back by the next.
    cp "$small_file" "$followed.new"
    mv "$followed.new" "$followed"
    sleep 1
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$rss"
}
after_lines=()
for first in "$work/roster-1000000.xml" "$text_file" "$small_file"; do
    kib=$(memory_after_small "$first")
    after_lines+=("$(awk -v n="$(basename "$first")" -v k="$kib" 'BEGIN {
        printf "vardello-dump --watch, small roster after %-20s %6.1f MiB resident", n, k / 1024 }')")
done
printf '%s\n' "${after_lines[@]}"
rm -f "$entity_file" "$text_file"

huge_line=""
if [ "$huge" = 1 ]; then
    file="$work/roster-huge.xml"
    "$gen" 5000000 > "$file"
    bytes=$(stat -c %s "$file")
    echo
    echo "== 5000000 players, $(( bytes / 1024 / 1024 )) MiB, one run"
    start=$(date +%s.%N)
    kib=$(peak_kib "$(printf '%q --json %q' "$dump" "$file")")
    end=$(date +%s.%N)
    huge_line=$(awk -v s="$start" -v e="$end" -v k="$kib" -v b="$bytes" 'BEGIN {
        printf "5M players (%.0f MiB): vardello-dump %.2f s, peak RSS %.0f MiB (%.2f x the file size)",
               b / 1048576, e - s, k / 1024, k * 1024 / b }')
    rm -f "$file"
fi

echo
echo "== summary ($(nproc) cores)"
# The ± and × are two bytes each, hence the wider fields.
printf '%-22s %9s %20s %9s %11s %14s %16s\n' program players "mean ± σ (s)" "× floor" "× xmllint" "peak RSS (MiB)" \
    "instructions (M)"
for players in "${sizes[@]}"; do
    for name in vardello-dump sax-floor xmllint vardello-window-bench; do
        key="$name/$players"
        [ -n "${mean[$key]:-}" ] || continue
        awk -v n="$name" -v p="$players" -v m="${mean[$key]}" -v s="${sigma[$key]}" \
            -v f="${mean[sax-floor/$players]}" -v x="${mean[xmllint/$players]}" -v k="${peak[$key]}" \
            -v i="${instr[$key]:-}" 'BEGIN {
            gsub(",", "", i)
            printf "%-22s %9d %11.3f ± %.3f %9.2f %11.2f %14.1f %16s\n", n, p, m, s, m / f, m / x, k / 1024,
                   i == "" ? "" : sprintf("%.0f", i / 1e6) }'
    done
done
for players in "${sizes[@]}"; do
    awk -v p="$players" -v d="${instr[vardello-dump/$players]}" -v f="${instr[sax-floor/$players]}" \
        -v dt="${mean[vardello-dump/$players]}" -v ft="${mean[sax-floor/$players]}" 'BEGIN {
        gsub(",", "", d); gsub(",", "", f)
        printf "vardello-dump --json against the floor, %7d players: %.2f x the instructions, %.2f x the time\n",
               p, d / f, dt / ft }'
done
for name in vardello-dump sax-floor xmllint; do
    awk -v n="$name" -v a="${mean[$name/100000]}" -v b="${mean[$name/1000000]}" 'BEGIN {
        printf "linearity %-14s 1M / 100k time = %.2f (10 is linear)\n", n, b / a }'
done
awk -v a="${instr[vardello-dump/100000]}" -v b="${instr[vardello-dump/1000000]}" 'BEGIN {
    gsub(",", "", a); gsub(",", "", b)
    printf "linearity vardello-dump  1M / 100k instructions = %.2f (10 is linear)\n", b / a }'
[ -z "$web_line" ] || echo "$web_line"
[ -z "$huge_line" ] || echo "$huge_line"
for line in "${live_lines[@]}"; do
    echo "$line"
done
for line in "${hostile_lines[@]}" "${after_lines[@]}"; do
    echo "$line"
done
if [ -x "$build/tools/bench/metrics-bench" ]; then
    echo
    echo "== metrics"
    "$build/tools/bench/metrics-bench"
fi
