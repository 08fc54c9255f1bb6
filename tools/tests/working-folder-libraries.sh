#!/usr/bin/env bash
# The programs load no library from the folder they are started in: no program
# of the build tree names an empty, relative or $ORIGIN folder in its RUNPATH or
# RPATH, and the programs, started in a folder that holds a broken libxml2.so.2
# and libQt6Core.so.6 (which the loader would refuse to run, had it opened them),
# print their version.
# usage: working-folder-libraries.sh BUILD_DIR VERSION PROGRAM...
set -euo pipefail
build=$1 version=$2
shift 2
here=$(dirname "${BASH_SOURCE[0]}")
failed=0
fail() { echo "working-folder-libraries: $*" >&2; failed=1; }

# Every ELF file the build made, the tests and the compiler's probes included.
elves=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] && elves+=("$file")
done < <(find "$build" -type f \( -perm -u+x -o -name '*.so*' \) -print0)
for program in "$@"; do
    printf '%s\n' "${elves[@]}" | grep -qxF -- "$program" || fail "$program is not among the build's ELF files"
done
[ ${#elves[@]} -gt 0 ] && { "$here/check-runpath.sh" "${elves[@]}" || failed=1; }

planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
: >"$planted/libxml2.so.2"
: >"$planted/libQt6Core.so.6"
for program in "$@"; do
    name=$(basename "$program")
    if ! out=$(cd "$planted" && env -u DISPLAY -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH "$program" --version 2>&1); then
        fail "$name, started beside a planted libxml2.so.2, failed: $out"
    elif [ "$out" != "$name $version" ]; then
        fail "$name, started beside a planted libxml2.so.2, printed: $out"
    fi
done
exit $failed
