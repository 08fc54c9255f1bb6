#!/usr/bin/env bash
# Builds everything twice, once plain and once with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test in both, builds the programs
# against the other libxml2 releases in ../shared/compat and runs the roster,
# dump and follow tests there (tools/check-libxml2.sh), builds and checks the
# Debian package from the plain build, checks that the programs alone
# configure without the test packages and that the roster tests also compile
# for arm64, then makes a short fuzz run. Each build has its preset in
# CMakePresets.json and its own folder (build, build-asan, build-fuzz).
#
# It prints one line per stage. Each stage's whole output goes to
# build/test-logs/STAGE.log; the first stage that fails prints the end of its
# log and the log's path, and the script stops there with a non-zero status.
# FUZZ_SECONDS (default 60) sets the length of the fuzz run; 0 skips it.
# JOBS (default: every processor) sets how many compile and test jobs run at once.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$here"

jobs=${JOBS:-$(nproc)}
logs="$here/build/test-logs"
mkdir -p "$logs"
rm -f "$logs"/*.log

# Runs one stage with its output in its log: NAME WHAT COMMAND...
stage() {
    local name=$1 what=$2
    shift 2
    local log="$logs/$name.log" start=$SECONDS status
    # In a subshell of its own, so that errexit holds inside the stage and its failure
    # comes back here as a status.
    set +e
    ( set -e; "$@" ) >"$log" 2>&1
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        printf '%-14s ok    %4d s  %s\n' "$name" $((SECONDS - start)) "$what"
        # A test stage says how many tests ran, in ctest's own words.
        grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true
        return
    fi
    printf '%-14s FAIL  %4d s  %s\n' "$name" $((SECONDS - start)) "$what"
    echo
    tail -n 40 "$log"
    echo
    echo "The whole log: $log"
    exit 1
}

configure_and_build() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$jobs"
}
# A test that hangs fails on its own after five minutes, named, instead of holding the stage for
# ctest's default 25; the slowest test takes under a minute on a machine busy with others.
run_tests() { ctest --preset "$1" -j "$jobs" --timeout 300; }

# The stage's subshell removes the scratch folder as it ends; a local would be gone by then.
programs_only() {
    programs_only_folder=$(mktemp -d)
    trap 'rm -rf "$programs_only_folder"' EXIT
    cmake --preset run -B "$programs_only_folder" --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
}

for preset in plain asan; do
    stage "$preset-build" "configure and build the $preset preset" configure_and_build "$preset"
    stage "$preset-tests" "every test of the $preset build" run_tests "$preset"
done

stage libxml2 "the programs and the roster, dump and follow tests against the other libxml2 releases" \
    env JOBS="$jobs" "$here/tools/check-libxml2.sh"
stage package "the Debian package from the plain build" "$here/tools/tests/check-deb.sh" "$here/build"
stage programs-only "the programs configure without GoogleTest, nlohmann-json and Qt Test" programs_only
stage arm64 "the follower and the tests compile for arm64" "$here/tools/check-arm64.sh"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
    stage fuzz "fuzz run, $fuzz_seconds s" "$here/tools/run-fuzz.sh" "$fuzz_seconds"
fi
echo "All stages passed; their logs are in $logs."
