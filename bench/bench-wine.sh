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
write=1
for a in "$@"; do
  case $a in
    --print) write=0 ;;
    *) echo "usage: bench-wine.sh [--print]" >&2; exit 2 ;;
  esac
done
linux_targets="gen_library bench_run"
. bench/wine-prefix.sh
mkdir -p "$B/bench"
walk="$root/$B/bench/wine_walk.exe"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -municode -static -static-libgcc \
  -static-libstdc++ -o "$walk" bench/wine_walk.cpp
gen="$root/$L/bench/gen_library"
run="$root/$L/bench/bench_run"
work=$(mktemp -d /tmp/tunecairn-winebench.XXXXXX)
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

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
What a warm run does under Wine beyond the walk: it opens each folder once (`CreateFileW`) and
reads its entries through that handle in 64 KB batches
(`GetFileInformationByHandleEx(FileIdBothDirectoryInfo)`): names, short names, marks, times,
sizes, and each subfolder's file index, which with the listed folder's volume is its identity.
Links alone take an open of their own, to follow them. Under Wine the walk lists alone: Wine
reads a process's folders one at a time under one lock, and each hand-over between threads is a
switch of cores for the server as well, so listing threads beside the walk cost more processor
time than they saved (warm, on this machine unloaded: 1.34 times the walk's CPU with two, 1.42
with eight, 1.20 alone) and saved no time at all whenever the scheduler kept the walk and the
server on one core (2.07 times the walk's wall time and 2.15 its CPU with two threads, in such a
run). Changed files are still read on several threads. A run given its folder loads kernel32,
advapi32 and the C runtime only: shell32, ole32 and user32 (0.02 s of processor time to load
under Wine, more than a twentieth of a run) are loaded when a search or a window needs them. Counted with the
server's own trace (`wineserver -d1 -f`), one warm run: 5,322 requests against the walk's 5,225
(885 file opens against 865, 64 waits against 3); with 1 % changed, 6,307 (the 200 files'
opens, reads and closes, and the readers' hand-over).

Before (eight listing threads beside the walk, the shell loaded at every start), the same day,
paired the same way: warm 0.80 times the walk's wall time and 1.48 its CPU, 1 % changed 1.24 and
1.87 (machine unloaded); warm 1.83 and 2.37 in a run where the walk shared a core with the server
(machine loaded). After, in four runs: warm 1.06-1.09 and
1.19-1.27, 1 % changed 1.17-1.22 and 1.42-1.46, all on one core 1.27-1.30 and 1.28-1.32.
The walk's own time moves between about 0.12 and 0.35 s from one run to the next here (fast
when the system keeps it and the server on one core), so only the ratios carry, and the
one-core row is the steadiest. Goals: warm at most 1.5 times the walk's wall and CPU time,
1 % changed at most 2 times; reached in every run above.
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
