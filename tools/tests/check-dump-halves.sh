#!/usr/bin/env bash
# vardello-dump as it was installed or unpacked: its front prints a single load of a file and of
# standard input, and the version, itself, without Qt, and runs the full program, from the libexec
# folder beside its own, for the rest: here the same load of a file: address, which must print
# alike, and the help.
# usage: check-dump-halves.sh INSTALLED_FRONT
set -euo pipefail
front=$1
sample=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../sample" && pwd)/vardello.xml
failed=0
fail() { echo "check-dump-halves: $*" >&2; failed=1; }

# The loader lists what it maps for the front instead of running it.
libraries=$(LD_TRACE_LOADED_OBJECTS=1 "$front" "$sample")
grep -q 'libxml2\.so' <<<"$libraries" || fail "the loader lists no libxml2 for the front: $libraries"
! grep -q 'libQt6' <<<"$libraries" || fail "the front loads Qt: $libraries"

plain=$("$front" --json "$sample") || fail "the front did not load the sample"
from_stdin=$("$front" --json - <"$sample") || fail "the front did not load the sample from standard input"
addressed=$("$front" --json "file://$sample") || fail "the full program did not load the sample's file: address"
[ -n "$plain" ] && [ "$plain" = "$addressed" ] || fail "the front and the full program print the sample differently"
[ "$plain" = "$from_stdin" ] || fail "the sample prints differently from standard input"
version=$("$front" --version) || fail "the front did not print the version"
[[ $version == "vardello-dump "* ]] || fail "the version line is: $version"
help=$("$front" --help) || fail "the full program did not print the help"
[[ $help == "usage: vardello-dump "* ]] || fail "the help begins: ${help%%$'\n'*}"
exit $failed
