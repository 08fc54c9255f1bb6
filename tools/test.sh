#!/usr/bin/env bash
# Builds everything twice, once plain and once with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test in both, builds the programs
# against the other libxml2 releases in ../shared/compat and runs the roster,
# dump and follow tests there (tools/check-libxml2.sh), builds and checks the
# Debian package from the plain build, checks that the programs alone
# configure without the test packages and that the roster tests also compile
# for arm64, then makes a short fuzz run. Each build has its preset in
# CMakePresets.json and its own folder (build, build-asan, build-fuzz).
# FUZZ_SECONDS (default 60) sets the length of the fuzz run; 0 skips it.
# JOBS (default: every processor) sets how many compile and test jobs run at once.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$here"

jobs=${JOBS:-$(nproc)}

for preset in plain asan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

echo "== libxml2 releases other than the system's"
JOBS=$jobs "$here/tools/check-libxml2.sh"

echo "== Debian package"
"$here/tools/tests/check-deb.sh" "$here/build"

echo "== the programs configure without GoogleTest, nlohmann-json and Qt Test"
programs_only=$(mktemp -d)
trap 'rm -rf "$programs_only"' EXIT
cmake --preset run -B "$programs_only" --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >/dev/null

echo "== arm64 compile check of the follower and the tests"
"$here/tools/check-arm64.sh"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
    echo "== fuzz run, $fuzz_seconds s"
    "$here/tools/run-fuzz.sh" "$fuzz_seconds"
fi
