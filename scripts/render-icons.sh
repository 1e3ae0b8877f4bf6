#!/usr/bin/env bash
# Renders the plug-in's icon resources from their SVG sources: one .ico per
# icon with nine PNG images (16 to 256 px, 32-bit RGBA), kept in the tree so
# that the build needs nothing beyond the cross tool chain, and a sheet of all
# nine at 16 and 32 px in docs/icons.png. Run it after changing an SVG.
set -euo pipefail
export LC_ALL=C.UTF-8 LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/plugin/wfx/icons"
names=(action_search action_settings action_status plugin folder_review folder_compare
  folder_summary folder_public folder_private)
sizes=(16 20 24 32 40 48 64 128 256)

missing=()
for p in librsvg2-bin icoutils imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for n in "${names[@]}"; do
  raw=()
  for s in "${sizes[@]}"; do
    rsvg-convert -w "$s" -h "$s" -f png "$icons/$n.svg" -o "$work/$n-$s.png"
    raw+=("--raw=$work/$n-$s.png")
  done
  icotool -c -o "$icons/$n.ico" "${raw[@]}"
done

# The sheet shows the images as stored in the .ico files.
for n in "${names[@]}"; do
  mkdir -p "$work/x-$n"
  icotool -x -o "$work/x-$n" "$icons/$n.ico"
done
rows=()
for s in 16 32; do
  tiles=()
  for n in "${names[@]}"; do
    tiles+=("$work/x-$n/${n}_"*"_${s}x${s}x32.png")
  done
  convert "${tiles[@]}" -background none -gravity center -extent 48x$((s + 16)) +append \
    "$work/row-$s.png"
  rows+=("$work/row-$s.png")
done
convert "${rows[@]}" -background '#F3F3F3' -gravity center -append -alpha remove \
  -bordercolor '#F3F3F3' -border 6 "$root/docs/icons.png"
echo "render-icons: ${#names[@]} icons in $icons, sheet in docs/icons.png"
