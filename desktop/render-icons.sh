#!/usr/bin/env bash
# Renders the PNG icons from vardello.svg; run it after changing the drawing
# and commit the PNGs with it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../tools/deps.sh"
need_packages librsvg2-bin
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$here/icons/vardello.svg" -o "$here/icons/vardello-$size.png"
done
