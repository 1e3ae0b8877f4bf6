#!/usr/bin/env bash
# Runs a Windows program under Wine's 64-bit loader with the project's prefix.
export WINEPREFIX="${WINEPREFIX:-/root/.wine-orvanta}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
exec /usr/lib/wine/wine64 "$@"
