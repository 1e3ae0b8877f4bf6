#!/usr/bin/env bash
# Sets up a fresh machine when needed, builds, stages dist/ and walks through
# the plug-in with the console test host, as a file manager would.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"
export CI="${CI:-true}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
host="$root/build/x64/tools/wfxhost/wfxhost.exe"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The demo installs the staged set into a folder of its own, with the stand-in
# service program as the service, on a port of its own.
demo="$root/build/demo"
port="${ORVANTA_DEMO_PORT:-18765}"
# Only the service that this demo folder started is ended, by its process id.
stop_service() {
  local pids
  pids="$(pgrep -af orvanta_service.py | grep -F -- "$(winpath "$demo")\\" | cut -d" " -f1 || true)"
  [ -z "$pids" ] || kill $pids 2>/dev/null || true
}
stop_service
rm -rf "$demo"
cp -r "$root/dist" "$demo"
cat > "$demo/orvanta.ini" <<INI
[service]
url=http://127.0.0.1:$port
exe=$(winpath "$root/tools/standin/orvanta_service.py")
language=en
INI
run() { "$root/scripts/wine-run.sh" "$host" "$demo/orvanta.wfx64" "$@"; }
trap stop_service EXIT

echo "== Root name (English, then German, then cut to 5 characters)"
run rootname
sed -i 's/^language=.*/language=de/' "$demo/orvanta.ini"
run rootname ";" rootname 5
sed -i 's/^language=.*/language=en/' "$demo/orvanta.ini"

echo
echo "== The host lists the root: the service does not answer, so the plug-in starts it"
run init 1 ";" ls '\'
echo "-- the service program was started as:"
pgrep -af "orvanta_service.py" | grep -F "build\\demo" | cut -d" " -f2- | sed "s/^/   /" || true
echo "-- and answers at the base URL from the ini:"
python3 - "$port" <<'PY'
import sys, urllib.request
url = "http://127.0.0.1:%s" % sys.argv[1]
print("   GET %s/health -> %s" % (url, urllib.request.urlopen(url + "/health", timeout=5).read().decode()))
PY

echo
echo "== A stored search, made by another client of the service"
python3 - "$port" <<'PY'
import json, sys, urllib.request
req = urllib.request.Request("http://127.0.0.1:%s/search" % sys.argv[1],
    data=json.dumps({"query": "budget", "mode": "exact", "limit": 50}).encode(),
    headers={"Content-Type": "application/json"})
answer = json.load(urllib.request.urlopen(req, timeout=10))
print("   POST /search budget -> id %s, %d hits" % (answer["search_id"], len(answer["results"])))
PY

cat > "$demo/walk.txt" <<'WALK'
init 1
echo The library: its two zones and their folders
tree \Library 3
echo The stored searches and the hits of one of them
ls \Searches
ls \Searches\budget
echo The prompts, a prompt's zone folders, and a zone with its result files and hint entry
ls \Prompts
ls \Prompts\Review
ls \Prompts\Review\Open
ls \Prompts\Summary\Classified
echo An empty folder and a path that is not there
ls \Library\Open\Archiv\Leer
ls \Nowhere
WALK
python3 - "$port" <<'PY'
import json, sys, urllib.request
req = urllib.request.Request("http://127.0.0.1:%s/library/folders" % sys.argv[1],
    data=json.dumps({"path": "Offen/Archiv/Leer"}).encode(), headers={"Content-Type": "application/json"})
urllib.request.urlopen(req, timeout=10).read()
PY
echo
run --script "$(winpath "$demo/walk.txt")"

echo
echo "== The same walk in German"
sed -i 's/^language=.*/language=de/' "$demo/orvanta.ini"
run init 1 ";" ls '\' ";" ls '\Aufgaben' ";" ls '\Aufgaben\Prüfung\Offen' ";" ls '\Bibliothek'

echo
echo "== A search typed on the host's command line, its folder with the default columns, and opens"
sed -i 's/^language=.*/language=en/' "$demo/orvanta.ini"
# A PDF in the library, so that a hit names a page.
python3 - "$port" "$demo" "$root/tools/standin" <<'PY'
import json, os, sys, urllib.request
port, demo, standin = sys.argv[1:4]
sys.path.insert(0, standin)
import orvanta_service
pdf = os.path.join(demo, "Wartungshandbuch.pdf")
with open(pdf, "wb") as f:
    f.write(orvanta_service.make_pdf(["Wartungshandbuch Verwaltungsbau",
                                      "Inhalt: Heizung, Lueftung, Aufzuege",
                                      "Termine nach dem Projektplan: Wartung im Maerz und September"]))
req = urllib.request.Request("http://127.0.0.1:%s/library/files" % port,
    data=json.dumps({"items": [{"path": "Offen/Handbuch/Wartungshandbuch.pdf",
                                "source": orvanta_service.to_wine(pdf)}]}).encode(),
    headers={"Content-Type": "application/json"})
urllib.request.urlopen(req, timeout=10).read()
print("   the library now holds Offen/Handbuch/Wartungshandbuch.pdf (3 pages)")
PY
cat > "$demo/open.txt" <<'WALK'
init 1
echo The command line search projektplan: the plug-in answers with the new folder's path
exec \ "quote search projektplan"
ls \Searches\projektplan
echo The default column view and, per hit, relevance, date, copies, version and snippet
view
value \Searches\projektplan\Projektplan.txt 0
value \Searches\projektplan\Projektplan.txt 1
value \Searches\projektplan\Projektplan.txt 6
value \Searches\projektplan\Projektplan.txt 2
value \Searches\projektplan\Projektplan.txt 4
value \Searches\projektplan\Wartungshandbuch.pdf 0
value \Searches\projektplan\Wartungshandbuch.pdf 1
value \Searches\projektplan\Wartungshandbuch.pdf 6
value \Searches\projektplan\Wartungshandbuch.pdf 2
value \Searches\projektplan\Wartungshandbuch.pdf 4
value \Searches\projektplan\Wartungshandbuch.pdf 5
echo A hit resolves to its document; a library file and a result file to theirs
local \Searches\projektplan\Projektplan.txt
local "\Library\Open\meeting-notes.txt"
local "\Prompts\Review\Open\Prüfung - Projektplan.txt"
echo The PDF hit at page 3 is offered to the service, which has no viewer: the host opens it itself
exec \Searches\projektplan\Wartungshandbuch.pdf open
local \Searches\projektplan\Wartungshandbuch.pdf
echo Icons of the special entries
icon "\New search"
icon \Searches\projektplan\
icon \Prompts\Review\
icon \Library\Classified\
icon \Searches\projektplan\Projektplan.txt
WALK
run --script "$(winpath "$demo/open.txt")"

echo
echo "== Copies into the plug-in: a job on two files, a library copy, a new folder"
sed -i 's/^language=.*/language=en/' "$demo/orvanta.ini"
mkdir -p "$demo/in"
printf 'Angebot A\n\nPreis 12.000 Euro, Lieferung im Mai.\n' > "$demo/in/Angebot A.txt"
printf 'Angebot B\n\nPreis 11.500 Euro, Lieferung im Juni.\n' > "$demo/in/Angebot B.txt"
printf 'Notiz zum Projekt\n' > "$demo/in/Notiz.txt"
cat > "$demo/copy.txt" <<WALK
init 1
echo Two files onto the open zone of the comparison: one job, its progress, the token question (answered Yes), the result
boxes yes
put "$(winpath "$demo/in/Angebot A.txt")" "$(winpath "$demo/in/Angebot B.txt")" \Prompts\Comparison\Open
echo The zone folder now lists the result file
ls \Prompts\Comparison\Open
echo A file copied into a library zone appears in its listing
put "$(winpath "$demo/in/Notiz.txt")" \Library\Open
ls \Library\Open
echo A new library folder is made, listed and removed
mkdir \Library\Open\Entwürfe
ls \Library\Open
rmdir \Library\Open\Entwürfe
ls \Library\Open
echo A move is refused with a warning box for the file, and the source stays
put "$(winpath "$demo/in/Notiz.txt")" \Library\Open --move
WALK
# The boxes need a display; a Wine server started without one would keep its
# display-less desktop, so it is ended first.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
if [ -n "${DISPLAY:-}" ]; then
  run --script "$(winpath "$demo/copy.txt")"
else
  xvfb-run -a "$root/scripts/wine-run.sh" "$host" "$demo/orvanta.wfx64" --script "$(winpath "$demo/copy.txt")"
fi
ls "$demo/in/Notiz.txt" >/dev/null && echo "-- the moved file is still in its folder: $demo/in/Notiz.txt"
