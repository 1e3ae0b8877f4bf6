#!/usr/bin/env bash
# Saves a picture of one window of the dialog program as a PNG file:
#   scripts/screenshot-dialog.sh OUT.png MODE [LANGUAGE] [DPI]
# MODE is search, status or compare. Runs the built program under Wine on a
# virtual display against the stand-in service (status: with scripted answers;
# compare: two sample text files) and grabs the window. DPI (default 96) is
# set in the prefix for the run and put back afterwards.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
[ -n "${SCREENSHOT_TRACE:-}" ] && set -x
root="$(cd "$(dirname "$0")/.." && pwd)"
usage="usage: screenshot-dialog.sh OUT.png search|status|compare [LANGUAGE] [DPI]"
out="${1:?$usage}"
mode="${2:?$usage}"
lang="${3:-en}"
dpi="${4:-96}"
case "$mode" in search | status | compare) ;; *) echo "$usage" >&2; exit 2 ;; esac
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
exe="$root/build/x64/plugin/orvanta-dlg.exe"
[ -f "$exe" ] || { echo "screenshot: build first (scripts/build.sh)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOT_INNER:-}" ]; then
  exec env SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$out" "$mode" "$lang" "$dpi"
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

url="http://127.0.0.1:$port"
args=()
case "$mode" in
  status)
    # Providers come from the settings part of the service; the summary shows
    # a busy index with errors, so every kind of line is in the picture.
    script() { python3 -c 'import sys, urllib.request
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "/_test/script", sys.argv[2].encode(),
                       {"Content-Type": "application/json"}), timeout=5).read()' "$url" "$1"; }
    script '{"method": "GET", "route": "/index/status", "body": "{\"running\": true, \"done\": 41, \"total\": 120, \"invalid_vectors\": 3, \"stats\": {\"documents\": 118, \"chunks\": 2304, \"vectors\": 2301, \"unreadable\": 2}, \"errors\": [\"Offen/scan-0042.pdf: no text layer\"], \"prompt_errors\": [\"Vergleich: needs two files\", \"Zusammenfassung: model not reachable\"]}"}'
    script '{"method": "GET", "route": "/providers", "body": "{\"providers\": [{\"name\": \"local-chat\", \"is_classified_chat\": true}, {\"name\": \"local-embed\", \"is_classified_embedding\": true, \"is_open_embedding\": true}, {\"name\": \"cloud\", \"enabled\": false, \"is_open_chat\": true}], \"fulltext_enabled\": true, \"cloud_enabled\": false}"}'
    ;;
  compare)
    printf 'Projektplan 2024\nEntwurf\nStart: M\xc3\xa4rz\nBudget: 120.000 EUR\nVerantwortlich: Team A\n' >"$work/report.txt"
    printf 'Projektplan 2024\nStart: M\xc3\xa4rz\nBudget: 135.000 EUR\nVerantwortlich: Team A\nMeilenstein: Juni\n' >"$work/report-2.txt"
    wine_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
    args=(--a "$(wine_path "$work/report.txt")" --b "$(wine_path "$work/report-2.txt")")
    ;;
esac
"$root/scripts/wine-run.sh" "$work/app/orvanta-dlg.exe" --mode "$mode" --url "$url" "${args[@]}" &
dlg_pid=$!

# The window is the program's one top-level window larger than a pixel.
win=""
for _ in $(seq 150); do
  win="$(xwininfo -root -children 2>/dev/null |
    awk '/"orvanta-dlg.exe"/ && !/ 1x1[+]/ {print $1; exit}')"
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1.5  # let it paint
import -window "$win" "$out"
echo "screenshot: $out"
