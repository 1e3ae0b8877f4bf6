#!/usr/bin/env bash
# Saves a picture of one window of the dialog program as a PNG file:
#   scripts/screenshot-dialog.sh OUT.png MODE [LANGUAGE] [DPI]
# MODE is search, status or compare. Runs the built program under Wine on a
# virtual display against the stand-in service (status: with scripted answers;
# compare: two sample text files) and grabs the window. DPI (default 96) is
# set in the prefix for the run and put back afterwards.
set -euo pipefail
[ -n "${SCREENSHOT_TRACE:-}" ] && set -x
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/screenshot-lib.sh"
usage="usage: screenshot-dialog.sh OUT.png search|status|compare [LANGUAGE] [DPI]"
out="${1:?$usage}"
mode="${2:?$usage}"
lang="${3:-en}"
dpi="${4:-96}"
case "$mode" in search | status | compare) ;; *) echo "$usage" >&2; exit 2 ;; esac
case "$dpi" in *[!0-9]* | "") echo "$usage" >&2; exit 2 ;; esac
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
exe="$root/build/x64/plugin/orvanta-dlg.exe"

if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOT_INNER:-}" ]; then
  shot_prepare "$exe"
  # Room for the largest window at 192 DPI.
  exec env SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 2048x1536x24" "$0" "$out" "$mode" "$lang" "$dpi"
fi

work="$(mktemp -d /tmp/orvanta-shot.XXXXXX)"
svc_pid="" dlg_pid=""
cleanup() {
  [ -n "$dlg_pid" ] && kill "$dlg_pid" 2>/dev/null || true
  [ -n "$svc_pid" ] && kill "$svc_pid" 2>/dev/null || true
  shot_restore_dpi
  rm -rf "$work"
}
trap cleanup EXIT
shot_set_dpi "$dpi"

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
