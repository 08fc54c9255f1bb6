#!/usr/bin/env bash
# Builds everything twice, once plain and once with AddressSanitizer and
# UndefinedBehaviorSanitizer, runs every test in both, builds and checks the
# Debian package from the plain build, then a short fuzz run.
# FUZZ_SECONDS (default 60) sets the length of that run; 0 skips it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== plain build"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARDELLO_TESTS=ON >/dev/null
cmake --build "$here/build" -j "$jobs"
ctest --test-dir "$here/build" --output-on-failure -j "$jobs"

echo "== Debian package"
"$here/tools/tests/check-deb.sh" "$here/build"

echo "== sanitizer build"
cmake -S "$here" -B "$here/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARDELLO_TESTS=ON \
    -DVARDELLO_SANITIZE=ON >/dev/null
cmake --build "$here/build-asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$here/tools/lsan.supp" \
    ctest --test-dir "$here/build-asan" --output-on-failure -j "$jobs"

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
    echo "== fuzz run, $fuzz_seconds s"
    "$here/tools/run-fuzz.sh" "$fuzz_seconds" "$here/build-fuzz"
fi
