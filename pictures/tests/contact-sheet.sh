#!/usr/bin/env bash
# Draws both picture lists on one PNG for looking at them: each picture eight
# times enlarged on grey (so the masked pixels show), then every picture at its
# real size on white and on a selection blue, as a list row would show it.
# usage: contact-sheet.sh [OUTPUT.png]   (default: /tmp/pictures-contact-sheet.png)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-/tmp/pictures-contact-sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for list in class race; do
    files=("$here/$list"/*.xpm)
    enlarged=()
    for file in "${files[@]}"; do
        name=$(basename "$file" .xpm)
        convert "$file" -scale 800% "$work/$list-$name.png"
        enlarged+=("$work/$list-$name.png")
    done
    montage "${enlarged[@]}" -background '#9a9a9a' -fill black -pointsize 11 \
        -set label '%t' -tile "${#enlarged[@]}x1" -geometry +6+6 "$work/$list-big.png"
    for ground in white '#3169c6'; do
        small=()
        for file in "${files[@]}"; do
            small+=("$file")
        done
        montage "${small[@]}" -background "$ground" -tile "${#small[@]}x1" -geometry +4+3 \
            "$work/$list-small-${ground#\#}.png"
        # The real size, then doubled beside it, so the row look survives the viewer.
        convert "$work/$list-small-${ground#\#}.png" -scale 200% "$work/$list-small2-${ground#\#}.png"
    done
done

convert -background '#9a9a9a' \
    "$work/class-big.png" "$work/race-big.png" \
    "$work/class-small-white.png" "$work/race-small-white.png" \
    "$work/class-small2-white.png" "$work/race-small2-white.png" \
    "$work/class-small2-3169c6.png" "$work/race-small2-3169c6.png" \
    -gravity west -append -depth 8 "$out"
echo "$out"
