#!/usr/bin/env bash
# Sets up a fresh machine when needed, builds both architectures and runs every
# test: GoogleTest programs under Wine (on a virtual X display for the GUI
# tests), the export check of both builds and the Python tests.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"
export CI="${CI:-true}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
# One Wine server for the whole run instead of one per test program. A server
# left from an earlier run may hold a desktop without a display: end it first.
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
# The virtual display has no window manager, and Wine waits up to 2 s at each
# window that it hides for the manager's answer. For the tests the prefix's
# windows are unmanaged, which hides them at once; afterwards the setting is
# put back, as the screenshots want windows without Wine's own frame.
managed_set=""
if ! grep -q '"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null; then
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 &&
    managed_set=1
  /usr/lib/wine/wineserver -w 2>/dev/null || true
fi
put_back_managed() {
  [ -n "$managed_set" ] || return 0
  /usr/lib/wine/wine64 reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
}
trap put_back_managed EXIT
cd "$root/build/x64"
status=0
# The first Windows program starts Wine's own background processes; start them
# here, away from CTest's output pipes, which they would otherwise hold open.
# Debian's Wine has no preloader to reserve its fixed addresses before the
# Linux loader maps anything: under address randomisation a new Windows process
# now and then finds one taken and dies before it has started (CreateProcessW
# fails with error 1359). The run keeps one fixed layout for every process.
fixed=()
setarch "$(uname -m)" -R true 2>/dev/null && fixed=(setarch "$(uname -m)" -R)
"${fixed[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  /usr/lib/wine/wineserver -p30 || true
  "$0" cmd /c exit >/dev/null 2>&1 </dev/null || true
  ctest --output-on-failure --timeout 900 -j "$(nproc)"' "$root/scripts/wine-run.sh" || status=$?
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
exit $status
