#!/usr/bin/env bash
# Builds the roster fuzz target with clang and runs it on the seed corpus.
# usage: tools/run-fuzz.sh [SECONDS | -runs=N] [BUILD_DIR] [FUZZER OPTION...]
#   SECONDS     how long to fuzz (default 60); -runs=N runs N inputs instead
#   BUILD_DIR   the clang build (default build-fuzz at the top of the repository)
# FUZZ_JOBS=N runs N fuzzing processes side by side (default 1).
# New inputs collect in BUILD_DIR/fuzz-corpus; a crash, trap or hang leaves its
# input in BUILD_DIR/fuzz-artifacts and the script fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages g++ cmake ninja-build pkg-config libxml2-dev clang libclang-rt-14-dev

limit=${1:-60}
build=$(realpath -m "${2:-$here/build-fuzz}")
shift $(( $# < 2 ? $# : 2 ))
case "$limit" in
    -runs=*) length=("$limit") ;;
    ''|*[!0-9]*) echo "run-fuzz.sh: SECONDS must be a number or -runs=N, not '$limit'" >&2; exit 2 ;;
    *) length=(-max_total_time="$limit") ;;
esac

# The preset "fuzz" in CMakePresets.json says how; -B puts it in BUILD_DIR.
(cd "$here" && cmake --preset fuzz -B "$build" >/dev/null)
cmake --build "$build" --target roster_fuzz

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
jobs=${FUZZ_JOBS:-1}
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")

# The first directory receives what the fuzzer finds; the others only seed it.
# libFuzzer reads the seed directories recursively.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/roster/fuzz/roster_fuzz" "${length[@]}" "${parallel[@]}" \
    -dict="$here/roster/fuzz/roster.dict" \
    -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$@" \
    "$corpus" "$here/roster/fuzz/corpus" "$here/roster/tests/data" "$here/sample"
