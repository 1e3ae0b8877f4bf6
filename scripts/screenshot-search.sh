#!/usr/bin/env bash
# Saves a picture of the search dialog as a PNG file:
#   scripts/screenshot-search.sh OUT.png [LANGUAGE] [DPI]
# Runs the built dialog program under Wine on a virtual display, against the
# stand-in service with its seeded library folders, and grabs the window.
# DPI (default 96) is set in the prefix for the run and put back afterwards.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
[ -n "${SCREENSHOT_TRACE:-}" ] && set -x
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: screenshot-search.sh OUT.png [LANGUAGE] [DPI]}"
lang="${2:-en}"
dpi="${3:-96}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
exe="$root/build/x64/plugin/orvanta-dlg.exe"
[ -f "$exe" ] || { echo "screenshot: build first (scripts/build.sh)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOT_INNER:-}" ]; then
  exec env SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out" "$lang" "$dpi"
fi

export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
work="$(mktemp -d /tmp/orvanta-shot.XXXXXX)"
svc_pid="" dlg_pid="" old_dpi=""
desktop='HKCU\Control Panel\Desktop'
wine_reg() { "$root/scripts/wine-run.sh" reg "$@" >/dev/null 2>&1; }
cleanup() {
  [ -n "$dlg_pid" ] && kill "$dlg_pid" 2>/dev/null || true
  [ -n "$svc_pid" ] && kill "$svc_pid" 2>/dev/null || true
  if [ -n "$old_dpi" ]; then
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    if [ "$old_dpi" = none ]; then wine_reg delete "$desktop" /v LogPixels /f || true
    else wine_reg add "$desktop" /v LogPixels /t REG_DWORD /d "$old_dpi" /f || true; fi
    /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The display's DPI is read when Wine's server starts: set it, then start afresh.
current="$("$root/scripts/wine-run.sh" reg query "$desktop" /v LogPixels 2>/dev/null |
  awk '/LogPixels/ {print $3}' | tr -d '\r' || true)"
if [ -n "$current" ]; then current="$((current))"; fi
if [ "${current:-none}" != "$dpi" ]; then
  old_dpi="${current:-none}"
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  wine_reg add "$desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f
  /usr/lib/wine/wineserver -w 2>/dev/null || true
fi

# An installation folder of its own: the program beside its language files.
mkdir -p "$work/app/language"
cp "$exe" "$work/app/"
cp "$root"/plugin/language/*.json "$work/app/language/"
printf '[service]\r\nlanguage=%s\r\n' "$lang" >"$work/app/orvanta.ini"

python3 "$root/tools/standin/orvanta_service.py" serve --listen 127.0.0.1:0 \
  --port-file "$work/port" --test-mode --state "$work/state" --exit-after 60 2>/dev/null &
svc_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(tr -d '\n' <"$work/port")"

"$root/scripts/wine-run.sh" "$work/app/orvanta-dlg.exe" --mode search --url "http://127.0.0.1:$port" &
dlg_pid=$!

# The dialog is the program's one top-level window larger than a pixel.
win=""
for _ in $(seq 150); do
  win="$(xwininfo -root -children 2>/dev/null |
    awk '/"orvanta-dlg.exe"/ && !/ 1x1[+]/ {print $1; exit}')"
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "screenshot: the dialog did not appear" >&2; exit 1; }
sleep 1.5  # let it paint
import -window "$win" "$out"
echo "screenshot: $out"
