#!/usr/bin/env bash
# Checks that none of the given ELF files names a library folder the loader
# would take relative to where the program is started or lies: an empty entry
# in RUNPATH or RPATH is the working folder, a relative one is under it, and
# $ORIGIN follows the program wherever it is copied. Only absolute folders pass.
# usage: check-runpath.sh ELF_FILE...
set -euo pipefail
[ $# -gt 0 ] || { echo "check-runpath: no program to check" >&2; exit 1; }
failed=0
for file in "$@"; do
    # "Library runpath: [a:b]" or "Library rpath: [a:b]", one line for each tag present.
    while read -r paths; do
        IFS=: read -r -a entries <<<"$paths"
        # A trailing colon leaves no element behind in read -a: count the colons instead.
        colons=${paths//[^:]/}
        if [ ${#entries[@]} -ne $((${#colons} + 1)) ]; then
            echo "check-runpath: $file: an empty entry in [$paths]" >&2
            failed=1
            continue
        fi
        for entry in "${entries[@]}"; do
            if [ "${entry:0:1}" != / ]; then
                echo "check-runpath: $file: the entry '$entry' in [$paths] is not an absolute folder" >&2
                failed=1
            fi
        done
    done < <(readelf -d "$file" | sed -n 's/.*Library r\(un\)\{0,1\}path: \[\(.*\)\]$/\2/p')
done
exit $failed
