#!/usr/bin/env bash
# Builds the Debian package in a build folder with CPack and checks it: its
# name, that it holds every file of installed-files.txt under /usr, and
# that it depends on the Qt and libxml2 libraries the programs link.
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
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
while read -r file; do
    grep -qx -- "./usr/$file" <<<"$contents" || fail "the package lacks /usr/$file"
done <"$(dirname "${BASH_SOURCE[0]}")/installed-files.txt"
exit $failed
