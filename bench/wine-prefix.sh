# Shared by the benchmarks under Wine: sourced, not run. Builds the Windows
# program (unless BENCH_CLI names one) and the Linux helpers in
# $linux_targets, readies the benchmarks' own prefix with a server kept
# alive, and sets: root, runs, n, B, L, jobs, cli and server (the pid of that
# prefix's Wine server).
root=$PWD
runs=${BENCH_ROUNDS:-9}
n=${BENCH_FILES:-20000}
B=${BENCH_WIN_BUILD:-build-win-test}
L=build-bench
# The machine may be shared: six compilers at most.
jobs=$(($(nproc) < 6 ? $(nproc) : 6))

if [ -z "${BENCH_CLI:-}" ]; then
  # The build folder's own settings otherwise (tools/test-windows.sh sets
  # warnings as errors there): changing one would build everything again.
  cmake -S . -B "$B" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    >/dev/null 2>&1
  cmake --build "$B" -j"$jobs" --target tunecairn-cli >/dev/null
fi
cmake -S . -B "$L" -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF -DTUNECAIRN_GUI=OFF \
  -DTUNECAIRN_SANITIZE=OFF >/dev/null
# shellcheck disable=SC2086  # a list of targets
cmake --build "$L" -j"$jobs" --target $linux_targets >/dev/null
cli=${BENCH_CLI:-"$root/$B/src/tunecairn-cli.exe"}

export WINEPREFIX="$root/$B/wineprefix-bench" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$root/$B/winehome-bench" XDG_CONFIG_HOME="$root/$B/winehome-bench/.config"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# This prefix's server: the wineserver whose environment names it.
server=
for p in $(pgrep -x 'wineserver(64)?' || true); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then server=$p; fi
done
[ -n "$server" ] || { echo "$(basename "$0"): no Wine server for $WINEPREFIX" >&2; exit 1; }
