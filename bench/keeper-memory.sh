#!/usr/bin/env bash
# The Windows keeper's memory between runs, under Wine in a virtual X server:
# its resident set once it has written every account's Songbook and gone back
# to waiting, on the bundled sample (12 tunes) and on a generated library of
# 20,000. Wine's own libraries are in both; the difference is what the
# library costs the keeper while it waits.
#   bench/keeper-memory.sh [COUNT]   (default 20000; needs tools/test-windows.sh's build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
count=${1:-20000}
B=build-win-test
app="$root/$B/src/tunecairn.exe"
gen="$root/build-test/bench/gen_library"
[ -x "$app" ] && [ -x "$gen" ] || { echo "build first: ./test (or tools/test-windows.sh)" >&2; exit 2; }
export WINEPREFIX="$root/$B/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$root/$B/winehome" XDG_CONFIG_HOME="$root/$B/winehome/.config"
work=$(mktemp -d /tmp/tunecairn-keeper-mem.XXXXXX)
d=90
while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
export DISPLAY=":$d"
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k >/dev/null 2>&1; kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

# resident DOCS: the keeper's resident set (kB) once its first update is written
resident() {
  local docs=$1 data="$1/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.plugindata"
  wine "$app" --background --documents "Z:${docs//\//\\}" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 600); do [ -s "$data" ] && break; sleep 0.5; done
  sleep 5  # back to waiting
  local pid
  pid=$(pgrep -f 'tunecairn.exe --background' | head -n 1)
  awk '/VmRSS/ {print $2}' "/proc/$pid/status"
  wine taskkill /IM tunecairn.exe </dev/null >/dev/null 2>&1
  for _ in $(seq 1 100); do pgrep -f 'tunecairn.exe --background' >/dev/null || break; sleep 0.1; done
}

mkdir -p "$work/sample" "$work/big"
cp -a examples/Documents/. "$work/sample/"
"$gen" "$work/big" "$count" >/dev/null
mkdir -p "$work/big/The Lord of the Rings Online/PluginData/Meadowlark"
small=$(resident "$work/sample")
large=$(resident "$work/big")
echo "keeper between runs: $small kB with the sample, $large kB with $count tunes;" \
  "the library adds $((large - small)) kB"
