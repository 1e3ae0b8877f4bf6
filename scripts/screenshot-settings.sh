#!/usr/bin/env bash
# Saves pictures of the settings window's three tabs as PNG files:
#   scripts/screenshot-settings.sh OUTDIR [LANGUAGE]
# writes OUTDIR/settings-servers.png, settings-general.png and
# settings-maintenance.png. Runs the built GUI test program's picture case on
# a virtual display, against the stand-in service and its seeded settings.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: screenshot-settings.sh OUTDIR [LANGUAGE]}"
lang="${2:-en}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
exe="$root/build/x64/tests/dlg/test_dlg_settings.exe"
[ -f "$exe" ] || { echo "screenshot: build first (scripts/build.sh)" >&2; exit 1; }
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
work="$(mktemp -d /tmp/orvanta-shot.XXXXXX)"
trap 'rm -rf "$work"' EXIT
ORVANTA_SHOT_DIR="Z:${work//\//\\}" ORVANTA_SHOT_LANGUAGE="$lang" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-run.sh" "$exe" \
  --gtest_filter='*.Screenshots' --gtest_color=no >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
for tab in servers general maintenance; do
  [ -f "$work/settings-$tab.bmp" ] || { echo "screenshot: no picture of $tab" >&2; exit 1; }
  convert "$work/settings-$tab.bmp" "$out/settings-$tab.png"
  echo "screenshot: $out/settings-$tab.png"
done
