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
pkill -f "orvanta_service.py.*build.demo" 2>/dev/null || true
rm -rf "$demo"
cp -r "$root/dist" "$demo"
cat > "$demo/orvanta.ini" <<INI
[service]
url=http://127.0.0.1:$port
exe=$(winpath "$root/tools/standin/orvanta_service.py")
language=en
INI
run() { "$root/scripts/wine-run.sh" "$host" "$demo/orvanta.wfx64" "$@"; }
trap 'pkill -f "orvanta_service.py.*build.demo" 2>/dev/null || true' EXIT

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
