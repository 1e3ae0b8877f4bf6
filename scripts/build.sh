#!/usr/bin/env bash
# Builds both architectures from one source and stages the installable set in dist/.
set -euo pipefail
# Wine cannot create non-ASCII file names under the C locale.
export LC_ALL=C.UTF-8 LANG=C.UTF-8
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

cmake -S "$root" -B "$root/build/i686" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DORVANTA_TESTS=OFF >/dev/null
cmake --build "$root/build/i686" -j "$jobs"

cmake -S "$root" -B "$root/build/x64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DORVANTA_I686_DIR="$root/build/i686" >/dev/null
cmake --build "$root/build/x64" -j "$jobs"

dist="$root/dist"
rm -rf "$dist"
mkdir -p "$dist/language"
cp "$root/build/x64/plugin/orvanta.wfx64" "$dist/"
cp "$root/build/i686/plugin/orvanta.wfx" "$dist/"
for exe in "$root"/build/x64/plugin/orvanta-dlg.exe; do [ -f "$exe" ] && cp "$exe" "$dist/"; done
cp "$root"/plugin/language/*.json "$dist/language/"
cp "$root/plugin/orvanta.ini.sample" "$dist/orvanta.ini"
echo "build: staged $(ls "$dist" | tr '\n' ' ')"
