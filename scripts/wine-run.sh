#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader with the project's prefix.
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
exec /usr/lib/wine/wine64 "$@"
