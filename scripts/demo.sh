#!/usr/bin/env bash
# Sets up a fresh machine when needed, builds, stages dist/ and walks through
# the plug-in with the console test host, as a file manager would.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CI="${CI:-true}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
host="$root/build/x64/tools/wfxhost/wfxhost.exe"
run() { "$root/scripts/wine-run.sh" "$host" "$@"; }

# The demo installs the staged set into a folder of its own.
demo="$root/build/demo"
rm -rf "$demo"
cp -r "$root/dist" "$demo"

echo "== Root name with the English texts"
run "$demo/orvanta.wfx64" rootname

echo "== Root name with \"language\" set to \"de\""
sed -i 's/^language=.*/language=de/' "$demo/orvanta.ini"
run "$demo/orvanta.wfx64" rootname ";" rootname 5
