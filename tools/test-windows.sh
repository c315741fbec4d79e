#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs the Windows test
# program and the end-to-end checks under Wine, in a private prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
B=build-win-test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$B" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTUNECAIRN_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$B" -j"$jobs"

# Wine links the user's Documents to $HOME when it makes a prefix: give it a
# scratch home inside the build folder.
export WINEPREFIX="$root/$B/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$root/$B/winehome" XDG_CONFIG_HOME="$root/$B/winehome/.config"
export XDG_DATA_HOME="$root/$B/winehome/.local/share" XDG_CACHE_HOME="$root/$B/winehome/.cache"
mkdir -p "$HOME"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix..."
  wineboot -i </dev/null >/dev/null 2>&1
fi
# Wine's service processes would inherit ctest's pipes and stall every test.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

ctest --test-dir "$B" --output-on-failure -j"$jobs"
bash tests/cli/windows_e2e_test.sh "$root/$B/src/tunecairn-cli.exe" "$root/build-test/src/tunecairn-cli"
