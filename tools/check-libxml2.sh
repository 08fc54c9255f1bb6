#!/usr/bin/env bash
# Builds the program against other libxml2 releases than the system's and runs
# the roster, dump and follow tests on each, the window left out. Each release
# is built from its source archive into a scratch prefix; the project is
# configured against that prefix with warnings as errors, and the programs are
# checked to load that libxml2 and not the system's.
#
# usage: tools/check-libxml2.sh [ARCHIVE...]
#
# Without arguments it takes every libxml2-*.tar.gz in ../shared/compat beside
# the repository (beside its main checkout, for a git worktree elsewhere), or
# in LIBXML2_COMPAT_DIR when that is set. JOBS (default:
# every processor) sets how many compile and test jobs run at once.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

jobs=${JOBS:-$(nproc)}
if [ $# -eq 0 ]; then
    compat=${LIBXML2_COMPAT_DIR:-$here/../shared/compat}
    if [ -z "${LIBXML2_COMPAT_DIR:-}" ] && [ ! -d "$compat" ]; then
        common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
        [ -z "$common" ] || compat=$(dirname "$common")/../shared/compat
    fi
    shopt -s nullglob
    set -- "$compat"/libxml2-*.tar.gz
    shopt -u nullglob
    if [ $# -eq 0 ]; then
        echo "no libxml2 source archives in $compat" >&2
        exit 1
    fi
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vardello-libxml2.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

for archive in "$@"; do
    release=$(basename "$archive" .tar.gz)
    echo "== $release"
    log="$scratch/$release.log"
    prefix="$scratch/$release-prefix"
    tar xzf "$archive" -C "$scratch"
    # Only the library: no programs, bindings, tests or compression.
    if ! { cmake -S "$scratch/$release" -B "$scratch/$release-build" -G Ninja --no-warn-unused-cli \
              -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
              -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
              -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_ICU=OFF &&
           cmake --build "$scratch/$release-build" -j "$jobs" &&
           cmake --install "$scratch/$release-build"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "$release: the library did not build (log above)" >&2
        exit 1
    fi

    build="$scratch/$release-vardello"
    if ! { PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$here" -B "$build" -G Ninja \
              -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DVARDELLO_WINDOW=OFF \
              -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_BUILD_RPATH="$prefix/lib" &&
           cmake --build "$build" -j "$jobs"; } >>"$log" 2>&1; then
        grep -E 'error|warning' "$log" | head -n 30 >&2 || tail -n 30 "$log" >&2
        echo "$release: vardello did not build against it (log above)" >&2
        exit 1
    fi
    if ! ldd "$build/dump/vardello-dump" | grep -q "$prefix/lib/libxml2"; then
        echo "$release: vardello-dump does not load $prefix/lib/libxml2" >&2
        exit 1
    fi
    # The install check holds the installed tree of a full build; it has nothing to do with libxml2.
    # Nor has the check of the programs' library paths, which this build sets to the release's
    # folder on purpose.
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error --timeout 300 \
        -E '^(install-tree|working-folder-libraries)$'
done
