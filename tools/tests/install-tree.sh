#!/usr/bin/env bash
# Installs a build into an empty folder, as a package would lay it out under
# /usr, and checks what lands there: exactly the files of installed-files.txt, both programs (and the
# full dump that the dump's front runs) runnable and naming no library folder but absolute ones, a desktop
# entry and metainfo that the validators accept, the icon
# at every size, manual pages that render without warnings, the licence, the
# copyright file written from it and the changelog.
# usage: install-tree.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
app=cz.vardello.Viewer
sizes=(16 32 48 64 128 256)

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
failed=0
fail() { echo "install-tree: $*" >&2; failed=1; }

installed=$(cd "$usr" && find . -type f -o -type l | sed 's|^\./||' | sort)
if ! diff <(sort "$(dirname "${BASH_SOURCE[0]}")/installed-files.txt") <(echo "$installed"); then
    fail "the installed files differ from the expected ones (< expected, > installed)"
fi

for program in bin/vardello bin/vardello-dump libexec/vardello/vardello-dump-full; do
    [ -x "$usr/$program" ] || fail "$program is not executable"
done
# No library folder of the working folder's, relative or beside the program.
"$(dirname "${BASH_SOURCE[0]}")/check-runpath.sh" "$usr/bin/vardello" "$usr/bin/vardello-dump" \
    "$usr/libexec/vardello/vardello-dump-full" ||
    fail "an installed program names a library folder that is not absolute"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/vardello" --version)" = "vardello $version" ] ||
    fail "the installed vardello does not print its version"
[ "$("$usr/bin/vardello-dump" --version)" = "vardello-dump $version" ] ||
    fail "the installed vardello-dump does not print its version"
"$(dirname "${BASH_SOURCE[0]}")/check-dump-halves.sh" "$usr/bin/vardello-dump" ||
    fail "the installed vardello-dump's front and full program do not answer alike"

desktop-file-validate "$usr/share/applications/$app.desktop" ||
    fail "desktop-file-validate refused the desktop entry"
grep -qx 'Exec=vardello %f' "$usr/share/applications/$app.desktop" ||
    fail "the desktop entry does not start vardello with the file"
grep -qx "Icon=$app" "$usr/share/applications/$app.desktop" || fail "the desktop entry names another icon"
grep -qx "StartupWMClass=$app" "$usr/share/applications/$app.desktop" ||
    fail "the desktop entry does not name the window's class"
# A roster is an XML file of no mark of its own; the entry offers itself for no type.
! grep -q '^MimeType=' "$usr/share/applications/$app.desktop" || fail "the desktop entry claims a file type"
appstreamcli validate --no-net "$usr/share/metainfo/$app.metainfo.xml" >/dev/null ||
    fail "appstreamcli refused the metainfo"
appstreamcli validate-tree --no-net "$usr" >/dev/null || fail "appstreamcli refused the installed tree"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$app.metainfo.xml" || fail "the metainfo names another release"

# A PNG holds its width and height as 4-byte numbers from byte 16 on.
for size in "${sizes[@]}"; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/$app.png
    [ -f "$icon" ] || continue
    read -r width height < <(od -An -j16 -N8 -tu1 "$icon" |
        awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')
    [ "$width x $height" = "$size x $size" ] || fail "the ${size}x${size} icon is $width x $height"
done
xmllint --noout "$usr/share/icons/hicolor/scalable/apps/$app.svg" || fail "the scalable icon is not well-formed"

for page in vardello vardello-dump; do
    file=$usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || continue
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man could not render $page.1"
    [ -z "$warnings" ] || fail "$page.1 renders with warnings: $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "vardello $version" || fail "$page.1 names another version"
done

doc=$usr/share/doc/vardello
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cmp -s "$doc/LICENSE" "$source_dir/LICENSE" || fail "the installed LICENSE is not the licence"
# The copyright file carries the licence's terms, indented, under the holder the licence names.
holder=$(sed -n 's/^Copyright (c) //p' "$source_dir/LICENSE")
grep -qx "Copyright: $holder" "$doc/copyright" || fail "the copyright file names another holder than LICENSE"
diff <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | sed 's/^$/./; s/^/ /') \
    <(sed -n '/^ Permission is hereby granted/,$p' "$doc/copyright") >/dev/null ||
    fail "the copyright file's licence terms are not those of LICENSE"
gzip -t "$doc/changelog.Debian.gz" || fail "the changelog is not compressed whole"

exit $failed
