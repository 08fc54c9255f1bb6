#!/usr/bin/env bash
# Compiles the roster and vardello-dump tests for arm64 without linking them
# (-fsyntax-only), so that a system call or type that only x86-64 has shows up
# here and not first on an arm64 machine. GoogleTest's and nlohmann-json's
# headers are the same for every architecture, so the ones in /usr/include
# serve, searched after the cross compiler's own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages g++-aarch64-linux-gnu libgtest-dev nlohmann-json3-dev

cd "$here"
shopt -s nullglob
sources=(roster/tests/*.cpp tools/tests/*.cpp)
printf '%s\n' "${sources[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} \
    aarch64-linux-gnu-g++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
        -Iroster -Iroster/tests -Itestsupport -idirafter /usr/include \
        -DROSTER_TEST_DATA='"roster/tests/data"' -DVARDELLO_DUMP='"vardello-dump"' \
        -DVARDELLO_SAMPLE='"sample/vardello.xml"' {}
echo "${#sources[@]} test sources compile for arm64"
