#!/usr/bin/env bash
# Compiles the command line, the follower, the output writers, the dump's front, and the roster,
# command line, output, follower and vardello-dump tests for
# arm64 without linking them (-fsyntax-only), so that a system call or type
# that only x86-64 has shows up here and not first on an arm64 machine. GoogleTest's and
# nlohmann-json's headers are the same for every architecture, so the ones in
# /usr/include serve, searched after the cross compiler's own; so do Qt's,
# whose configuration differs from arm64's in nothing these tests use. QT_CORE_LIB stands
# for what CMake defines for a target that links Qt Core.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/deps.sh"
need_packages g++-aarch64-linux-gnu libgtest-dev nlohmann-json3-dev qt6-base-dev libsqlite3-dev pkg-config

cd "$here"
shopt -s nullglob
sources=(roster/tests/*.cpp commandline/*.cpp commandline/tests/*.cpp output/*.cpp output/tests/*.cpp follow/*.cpp
         follow/tests/*.cpp dump/SingleLoad.cpp dump/front/*.cpp dump/tests/*.cpp)
generated=$(mktemp -d)
trap 'rm -rf "$generated"' EXIT
sed 's/@PROJECT_VERSION@/0.0.0/' cmake/Version.h.in > "$generated/Version.h"
qt=()
for flag in $(pkg-config --cflags-only-I Qt6Core Qt6Network Qt6Test); do
    qt+=(-idirafter "${flag#-I}")
done
printf '%s\n' "${sources[@]}" | xargs -P "${JOBS:-$(nproc)}" -I{} \
    aarch64-linux-gnu-g++ -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -fPIC \
        -Iroster/include -Iroster/internal -Iroster/tests -Iroster/tests/reference -Icommandline -Ioutput -Ifetch -Ifollow -Ifollow/tests -Idump -Idump/front \
        -Itestsupport -I"$generated" -idirafter /usr/include -idirafter /usr/include/libxml2 "${qt[@]}" \
        -DROSTER_TEST_DATA='"roster/tests/data"' -DFOLLOW_TEST_DATA='"follow/tests/data"' -DVARDELLO_DUMP='"vardello-dump"' \
        -DVARDELLO_DUMP_FULL='"vardello-dump-full"' -DVARDELLO_FULL_DUMP_RELATIVE='"../libexec/vardello"' \
        -DROSTER_FUZZ_CORPUS='"roster/fuzz/corpus"' -DWINDOW_TEST_DATA='"window/tests/data"' \
        -DVARDELLO_SAMPLE='"sample/vardello.xml"' -DQT_CORE_LIB {}
echo "${#sources[@]} sources compile for arm64"
