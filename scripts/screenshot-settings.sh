#!/usr/bin/env bash
# Saves pictures of the settings window's three tabs as PNG files:
#   scripts/screenshot-settings.sh OUTDIR [LANGUAGE] [DPI]
# writes OUTDIR/settings-servers.png, settings-general.png and
# settings-maintenance.png; a LANGUAGE other than en and a DPI other than 96
# go into the names (settings-servers-de-144.png). Runs the picture program
# (tests/dlg/shot_settings.cpp) on a virtual display, against the stand-in
# service and its seeded settings. DPI (default 96) is set in the prefix for the run
# and put back afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/screenshot-lib.sh"
usage="usage: screenshot-settings.sh OUTDIR [LANGUAGE] [DPI]"
out="${1:?$usage}"
lang="${2:-en}"
dpi="${3:-96}"
case "$dpi" in *[!0-9]* | "") echo "$usage" >&2; exit 2 ;; esac
exe="$root/build/x64/tests/dlg/shot_settings.exe"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# Everything Wine runs, the change of DPI included, sees the one display.
if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOT_INNER:-}" ]; then
  shot_prepare "$exe"
  # The window is 740 x 740 at 96 DPI: the screen holds it at 192 DPI.
  exec env SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 2048x1700x24" "$0" "$out" "$lang" "$dpi"
fi

suffix=""
[ "$lang" = en ] || suffix="$suffix-$lang"
[ "$dpi" = 96 ] || suffix="$suffix-$dpi"
work="$(mktemp -d /tmp/orvanta-shot.XXXXXX)"
cleanup() {
  shot_restore_dpi
  rm -rf "$work"
}
trap cleanup EXIT
shot_set_dpi "$dpi"
ORVANTA_SHOT_DIR="Z:${work//\//\\}" ORVANTA_SHOT_LANGUAGE="$lang" \
  "$root/scripts/wine-run.sh" "$exe" --gtest_color=no >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
for tab in servers general maintenance; do
  [ -f "$work/settings-$tab.bmp" ] || { cat "$work/log" >&2; echo "screenshot: no picture of $tab" >&2; exit 1; }
  convert "$work/settings-$tab.bmp" "$out/settings-$tab$suffix.png"
  echo "screenshot: $out/settings-$tab$suffix.png"
done
