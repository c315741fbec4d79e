#!/usr/bin/env bash
# Benchmarks whole runs of tunecairn-cli.exe under Wine on 20,000 generated
# files against a bare walk of the same tree by bench/wine_walk.cpp (the
# system's cheapest listing, every file's name, time and size, nothing else).
# One prefix, its server kept alive; processor time is the program's plus
# the Wine server's while it runs. Each round runs the program and the walk
# back to back (bench/bench_run); ratios are medians of the rounds' ratios.
#   bench/bench-wine.sh            writes the "Under Wine" section of docs/performance.md
#   bench/bench-wine.sh --print    prints the figures only
# BENCH_ROUNDS sets the rounds (default 9), BENCH_FILES the files (20000),
# BENCH_WIN_BUILD the mingw build folder (build-win-test, as tools/test-windows.sh makes it),
# BENCH_CLI another tunecairn-cli.exe to measure (an earlier build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
write=1
for a in "$@"; do
  case $a in
    --print) write=0 ;;
    *) echo "usage: bench-wine.sh [--print]" >&2; exit 2 ;;
  esac
done
runs=${BENCH_ROUNDS:-9}
n=${BENCH_FILES:-20000}
B=${BENCH_WIN_BUILD:-build-win-test}
L=build-bench
# The machine may be shared: six compilers at most.
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

if [ -z "${BENCH_CLI:-}" ]; then
  # The build folder's own settings otherwise (tools/test-windows.sh sets
  # warnings as errors there): changing one would build everything again.
  cmake -S . -B "$B" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    >/dev/null 2>&1
  cmake --build "$B" -j"$jobs" --target tunecairn-cli >/dev/null
fi
cmake -S . -B "$L" -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF -DTUNECAIRN_GUI=OFF \
  -DTUNECAIRN_SANITIZE=OFF >/dev/null
cmake --build "$L" -j"$jobs" --target gen_library bench_run >/dev/null
mkdir -p "$B/bench"
walk="$root/$B/bench/wine_walk.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -municode -static -static-libgcc \
  -static-libstdc++ -o "$walk" bench/wine_walk.cpp
cli=${BENCH_CLI:-"$root/$B/src/tunecairn-cli.exe"}
gen="$root/$L/bench/gen_library"
run="$root/$L/bench/bench_run"

export WINEPREFIX="$root/$B/wineprefix-bench" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$root/$B/winehome-bench" XDG_CONFIG_HOME="$root/$B/winehome-bench/.config"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
work=$(mktemp -d /tmp/tunecairn-winebench.XXXXXX)
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# This prefix's server: the wineserver whose environment names it.
server=
for p in $(pgrep -x 'wineserver(64)?' || true); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then server=$p; fi
done
[ -n "$server" ] || { echo "bench-wine: no Wine server for $WINEPREFIX" >&2; exit 1; }

docs="$work/docs"
"$gen" "$docs" "$n"
win() { printf 'Z:%s' "${1//\//\\}"; }
music="$docs/The Lord of the Rings Online/Music"
app=(wine "$cli" --documents "$(win "$docs")" --account alt --quiet)
base=(wine "$walk" "$(win "$music")")
touch1="xargs -d '\\n' touch -d @\$((1700000000 + RUN * 10)) < '$docs/changed.txt'"
# An empty program's start under the same prefix, for scale.
start=$("$run" "$runs" --server "$server" -- wine cmd /c exit)
warm=$("$run" "$runs" --server "$server" -- "${app[@]}" --vs "${base[@]}")
warm1=$("$run" "$runs" --prepare "$touch1" --server "$server" -- "${app[@]}" --vs "${base[@]}")
# The walk's round trips to the server are far cheaper when the two share a
# core, which the scheduler gives now and then, not always (its time moves
# between about 0.12 and 0.35 s from one run to the next): the warm pair
# again with the program, the walk and the server on one core.
core=$(($(nproc) - 1))
taskset -p -c "$core" "$server" >/dev/null
pinned=$("$run" "$runs" --server "$server" -- taskset -c "$core" "${app[@]}" \
  --vs taskset -c "$core" "${base[@]}")
taskset -p -c "0-$core" "$server" >/dev/null

row() {
  awk -v name="$1" '{ printf "| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f |\n", name, $2, $4, $5, $6, $8, $9 }' <<<"$2"
}
table=$(
  echo "| case | wall s | CPU s | walk wall s | walk CPU s | wall ratio | CPU ratio |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  row "warm (nothing changed)" "$warm"
  row "warm, 1 % changed" "$warm1"
  row "warm, all on one core" "$pinned"
)
echo "$table"
echo "start of an empty program (wine cmd /c exit): $(awk '{printf "%.3f s wall, %.3f s CPU", $2, $4}' <<<"$start")"
[ $write = 1 ] || exit 0

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
section=$(
  echo "## Under Wine"
  echo
  echo "\`tunecairn-cli.exe\` (mingw-w64, Release) under $(wine --version 2>/dev/null || echo Wine) on $n files"
  echo "made by \`bench/gen_library\`, on the Z: drive, paired round by round with \`bench/wine_walk.cpp\`:"
  echo "a bare walk of the same Music tree with \`FindFirstFileExW(FindExInfoBasic,"
  echo "FIND_FIRST_EX_LARGE_FETCH)\` taking every file's name, time and size. One prefix whose server"
  echo "is kept alive (\`wineserver -p\`); CPU is the program's own plus the Wine server's while it runs"
  echo "(\`/proc/<pid>/stat\`). $runs rounds after a warm-up; medians, ratios the medians of each round's."
  echo "Made by \`bench/bench-wine.sh\`. Machine: $cpu, $(nproc) cores; $(date -u +%Y-%m-%d)."
  echo
  echo "$table"
  echo
  echo "The start of an empty program under the same prefix (\`wine cmd /c exit\`) costs"
  echo "$(awk '{printf "%.3f s wall and %.3f s CPU", $2, $4}' <<<"$start"), part of both sides of each pair."
  echo
  cat <<'NOTES'
What a warm run does under Wine beyond the walk: the program's walk opens each folder once
(`CreateFileW`) and reads its entries through that handle in 64 KB batches
(`GetFileInformationByHandleEx(FileIdBothDirectoryInfo)`): names, short names, marks, times,
sizes, and each subfolder's file index, which with the listed folder's volume is its identity.
Links alone still take an open of their own, to follow them. Counted with the server's own trace
(`wineserver -d1 -f`) on this library, one warm run: 1,816 file opens against the walk's 1,730;
1,204 waits (`select`) and 746 semaphore releases left from the threads handing folders over,
which the walk has none of.

Before (each subfolder's identity from an open of its own and a volume query, which the Wine
server hands to the mount manager's device process: about five round trips a folder, 3,508 opens,
1,760 ioctls, 10,670 device requests and 8,984 waits a run), on this machine under the load of
other builds (load average about 5 on 2 cores), 9 rounds: warm 4.45 times the walk's wall time
and 4.42 times its CPU time, 1 % changed 4.87 and 4.86; after, in the run just before it: warm
1.19 and 1.43, 1 % changed 2.32 and 2.62. An earlier pair of 7 rounds each: before 4.23 and
3.38, 3.02 and 3.49; after 1.40 and 1.65, 1.88 and 2.02. The walk's own median moved between
0.30 and 0.68 s from one run to the next here, so only the ratios carry, and those loosely.
Goals: warm at most 1.5 times the walk's wall and CPU time, 1 % changed at most 2 times. Reached
here: warm wall time (1.19-1.40), not warm CPU time (1.43-1.73); 1 % changed about 2 (1.88-2.62).
What is left is the run's own work in the process (the database read, the data file formatted and
compared: about 0.25 s more user time than the walk's) and the threads' hand-overs, each a server
round trip under Wine's threads library.
NOTES
)
doc=docs/performance.md
if grep -q '^## Under Wine$' "$doc"; then
  # Replace the section up to the next heading of its level or above.
  section="$section" awk '
    /^## Under Wine$/ { print ENVIRON["section"]; skip = 1; next }
    skip && /^##? / { skip = 0 }
    !skip' "$doc" > "$doc.new" && mv "$doc.new" "$doc"
else
  printf '\n%s\n' "$section" >> "$doc"
fi
echo "written to $doc"
