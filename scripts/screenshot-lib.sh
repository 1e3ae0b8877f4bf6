# Shared by the screenshot commands (sourced, not run): a fresh machine gets
# its packages, the Wine prefix and the build first; the display's DPI is set
# in the prefix for one run and put back afterwards.
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}" WINEARCH=win64 WINEDEBUG=-all
shot_desktop='HKCU\Control Panel\Desktop'
shot_old_dpi=""

# Installs what is missing and builds when `file` (a build output) is absent.
shot_prepare() {
  local file="$1"
  bash "$root/scripts/setup.sh" >&2
  if [ ! -f "$file" ]; then
    echo "screenshot: building first" >&2
    bash "$root/scripts/build.sh" >&2
  fi
  [ -f "$file" ] || { echo "screenshot: $file is missing after the build" >&2; exit 1; }
}

shot_reg() { "$root/scripts/wine-run.sh" reg "$@" >/dev/null 2>&1; }

# The display's DPI is read when Wine's server starts: set it, then start afresh.
shot_set_dpi() {
  local dpi="$1" current
  current="$("$root/scripts/wine-run.sh" reg query "$shot_desktop" /v LogPixels 2>/dev/null |
    awk '/LogPixels/ {print $3}' | tr -d '\r' || true)"
  if [ -n "$current" ]; then current="$((current))"; fi
  if [ "${current:-none}" != "$dpi" ]; then
    shot_old_dpi="${current:-none}"
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
    shot_reg add "$shot_desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f
    /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
}

shot_restore_dpi() {
  [ -n "$shot_old_dpi" ] || return 0
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  if [ "$shot_old_dpi" = none ]; then shot_reg delete "$shot_desktop" /v LogPixels /f || true
  else shot_reg add "$shot_desktop" /v LogPixels /t REG_DWORD /d "$shot_old_dpi" /f || true; fi
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  shot_old_dpi=""
}
