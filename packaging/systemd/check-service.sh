#!/bin/bash
# Checks the recorder's systemd user service: the shipped example, the README's and the manual
# page's are the same unit, and systemd reads it without a word of complaint (with the dump of
# this build in place of /usr/bin's and a roster in place of ROSTER...).
# usage: check-service.sh SERVICE README MANPAGE_SOURCE VARDELLO_DUMP
set -euo pipefail
service=$1 readme=$2 manpage=$3 dump=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The unit's lines, without comments and blank lines.
grep -v -e '^#' -e '^$' "$service" >"$scratch/shipped"
# The README's ini block.
awk '/^```ini$/ {inside = 1; next} inside && /^```$/ {exit} inside && !/^$/ {print}' "$readme" >"$scratch/readme"
# The manual page's example block that starts with [Unit], its escapes read.
awk '/^\.EX$/ {block = 1; n = 0; next} block && /^\.EE$/ {block = 0; if (unit) exit; next}
    block && n++ == 0 && $0 == "[Unit]" {unit = 1} block && unit && !/^$/ {print}' "$manpage" |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' >"$scratch/manpage"
[ -s "$scratch/shipped" ] || fail "no unit in $service"
diff -u "$scratch/shipped" "$scratch/readme" || fail "the README's unit is not the shipped one"
diff -u "$scratch/shipped" "$scratch/manpage" || fail "the manual page's unit is not the shipped one"

: >"$scratch/roster.xml"
sed -e "s|/usr/bin/vardello-dump|$dump|" -e "s|ROSTER\.\.\.|$scratch/roster.xml|" "$service" \
    >"$scratch/vardello-recorder.service"
said=$(systemd-analyze verify "$scratch/vardello-recorder.service" 2>&1) || fail "systemd refuses it: $said"
[ -z "$said" ] || fail "systemd complains: $said"
echo "the recorder's unit is the same in all three places, and systemd reads it"
