#!/usr/bin/env bash
# Builds the Debian package in a build folder with CPack and checks it: its
# name, that it holds every file of installed-files.txt under /usr but the
# plain LICENSE (its text is the copyright file's there), that its programs
# name no library folder but absolute ones, that vardello-dump's front and the full program
# it runs both work where the package puts them, that it depends on
# the Qt and libxml2 libraries the programs link and recommends Qt's Wayland
# plugin, that its description says what they do (read a file or an address,
# write nothing unless asked), that its changelog is of its version, and that lintian reports no
# error and no warning.
# usage: check-deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
rm -f "$build"/vardello_*.deb
if ! log=$(cd "$build" && cpack -G DEB 2>&1); then
    echo "$log" >&2
    exit 1
fi
debs=("$build"/vardello_*_"$(dpkg --print-architecture)".deb)
if [ ! -f "${debs[0]}" ] || [ ${#debs[@]} -ne 1 ]; then
    echo "check-deb: cpack wrote no vardello_<version>_<arch>.deb" >&2
    exit 1
fi
deb=${debs[0]}
failed=0
fail() { echo "check-deb: $*" >&2; failed=1; }

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libxml2 libc6; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = vardello ] || fail "the package is not called vardello"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package names no maintainer"
description=$(dpkg-deb -f "$deb" Description)
[ -n "$description" ] || fail "the package has no description"
# The description tells what the programs do: they fetch addresses too, so they are not offline.
grep -q "http or https address" <<<"$description" || fail "the description does not say a roster can come from an address"
! grep -qi "open no network connection" <<<"$description" || fail "the description still says the programs open no connection"

[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-wayland ] || fail "the package does not recommend qt6-wayland"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
licence=share/doc/vardello/LICENSE
while read -r file; do
    [ "$file" = "$licence" ] && continue
    grep -qx -- "./usr/$file" <<<"$contents" || fail "the package lacks /usr/$file"
done <"$(dirname "${BASH_SOURCE[0]}")/installed-files.txt"
! grep -qx -- "./usr/$licence" <<<"$contents" || fail "the package holds /usr/$licence beside its copyright file"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
doc=$unpacked/usr/share/doc/vardello
"$(dirname "${BASH_SOURCE[0]}")/check-runpath.sh" "$unpacked/usr/bin/vardello" "$unpacked/usr/bin/vardello-dump" \
    "$unpacked/usr/libexec/vardello/vardello-dump-full" ||
    fail "a packaged program names a library folder that is not absolute"
# The package's dump as it lies, unpacked where it would be installed: its front runs the full program.
"$(dirname "${BASH_SOURCE[0]}")/check-dump-halves.sh" "$unpacked/usr/bin/vardello-dump" ||
    fail "the packaged vardello-dump's front and full program do not answer alike"
gzip -dc "$doc/changelog.Debian.gz" >"$unpacked/changelog"
if ! changelog_version=$(dpkg-parsechangelog -l "$unpacked/changelog" -S Version); then
    fail "dpkg-parsechangelog cannot read the changelog"
elif [ "$changelog_version" != "$(dpkg-deb -f "$deb" Version)" ]; then
    fail "the changelog's newest entry is $changelog_version, the package $(dpkg-deb -f "$deb" Version)"
fi
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file names another licence"

# Errors and warnings fail; the notes of the info level (hardening and the like)
# are left to whoever builds it with other flags.
if report=$(lintian --fail-on error,warning "$deb" 2>&1); then :; else
    fail "lintian: $(grep -E '^[EW]: ' <<<"$report" || echo "$report")"
fi
exit $failed
