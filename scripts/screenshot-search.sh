#!/usr/bin/env bash
# Saves a picture of the search dialog as a PNG file:
#   scripts/screenshot-search.sh OUT.png [LANGUAGE] [DPI]
# (scripts/screenshot-dialog.sh does the work, also for the other windows.)
set -euo pipefail
out="${1:?usage: screenshot-search.sh OUT.png [LANGUAGE] [DPI]}"
exec bash "$(dirname "$0")/screenshot-dialog.sh" "$out" search "${2:-en}" "${3:-96}"
