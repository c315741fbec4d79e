#!/usr/bin/env bash
# One saved tune under Wine on 20,000 generated files: what `tunecairn-cli.exe
# --watch` (the keeper's own watch) spends on the cycle that serves it,
# against a warm one-shot run after the same save, and the time from the save
# to the new title in the Songbook (the watch's settle time of 2 s included).
# Processor time is the program's plus the Wine server's, from the
# scheduler's counts (/proc/PID/task/*/schedstat). Each round saves the tune
# (a new title, from Linux), waits for the watch's Songbook, then runs the
# one-shot run for the other account; medians, the ratio the median of the
# rounds' ratios.
#   bench/watch-wine.sh     prints the figures
# BENCH_ROUNDS (default 9), BENCH_FILES (20000), BENCH_WIN_BUILD (build-win-test),
# BENCH_ASCII=1 a library of plain names (50 files a folder) instead of bench/gen_library's,
# BENCH_CLI another tunecairn-cli.exe to measure (an earlier build).
set -euo pipefail
cd "$(dirname "$0")/.."
linux_targets=gen_library
. bench/wine-prefix.sh
work=$(mktemp -d /tmp/tunecairn-watchbench.XXXXXX)
watch_pid=
cleanup() {
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

docs="$work/docs"
if [ "${BENCH_ASCII:-0}" = 1 ]; then
  # Plain names only: bench/gen_library's non-ASCII bytes are no UTF-8, which
  # Wine takes a folder search to open under every name.
  m="$docs/The Lord of the Rings Online/Music"
  for a in alt "Main Account"; do mkdir -p "$docs/The Lord of the Rings Online/PluginData/$a"; done
  for ((i = 0; i < n; i++)); do
    d="$m/Set $((i / 2500))/Folder $((i / 50 % 50))"
    ((i % 50)) || mkdir -p "$d"
    printf 'X:1\r\nT:Tune %d\r\nK:C\r\nabc|\r\n' "$i" >"$d/tune $i.abc"
    ((i % 100)) || echo "$d/tune $i.abc" >>"$docs/changed.txt"
  done
else
  "$root/$L/bench/gen_library" "$docs" "$n"
fi
win() { printf 'Z:%s' "${1//\//\\}"; }
game="$docs/The Lord of the Rings Online"
tune=$(head -n1 "$docs/changed.txt")
watched="$game/PluginData/Main Account/AllServers/SongbookData.plugindata"
# Nanoseconds of processor time of all a process's threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.0f", ns}'; }
now() { date +%s.%N; }
save() { printf 'X:1\r\nT:%s\r\n' "$1" >"$tune"; }

# Both accounts' files first, so that every one-shot run below is warm.
wine "$cli" --documents "$(win "$docs")" --account alt --quiet </dev/null
wine "$cli" --documents "$(win "$docs")" --account "Main Account" --quiet </dev/null
wine "$cli" --documents "$(win "$docs")" --account "Main Account" --watch --quiet \
  </dev/null >/dev/null 2>&1 &
watch_pid=$!
sleep 8  # its first cycle lists everything
[ "$(cat /proc/$watch_pid/comm)" = tunecairn-cli.e ] ||
  { echo "watch-wine: process $watch_pid is not the watch" >&2; exit 1; }

rows=()
for r in $(seq 0 "$runs"); do
  title="Saved in round $r"
  w0=$(cpu_ns "$watch_pid") s0=$(cpu_ns "$server") t0=$(now)
  save "$title"
  until grep -qF "$title" "$watched" 2>/dev/null; do
    sleep 0.01
    [ "$(awk -v a="$t0" -v b="$(now)" 'BEGIN {print (b - a > 120)}')" = 0 ] ||
      { echo "watch-wine: the save of round $r never reached the Songbook" >&2; exit 1; }
  done
  t1=$(now)
  sleep 1  # the cycle's end (the database is written first)
  w1=$(cpu_ns "$watch_pid") s1=$(cpu_ns "$server")
  # The one-shot run: the same save, seen by the other account.
  s2=$(cpu_ns "$server")
  /usr/bin/time -o "$work/time" -f '%U %S' wine "$cli" --documents "$(win "$docs")" --account alt \
    --quiet </dev/null >/dev/null 2>&1
  one=$(tail -n1 "$work/time")
  s3=$(cpu_ns "$server")
  [ "$r" -eq 0 ] && continue  # a warm-up
  rows+=("$(awk -v w=$((w1 - w0)) -v s=$((s1 - s0)) -v o="$one" -v so=$((s3 - s2)) \
    -v d="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" 'BEGIN {
      split(o, u, " "); oc = u[1] + u[2] + so / 1e9; wc = (w + s) / 1e9
      printf "%.4f %.4f %.4f %.3f\n", wc, oc, wc / oc, d }')")
done
med() { printf '%s\n' "${rows[@]}" | awk -v c="$1" '{print $c}' | sort -g |
  awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
echo "rounds: $runs, files: $n$([ "${BENCH_ASCII:-0}" = 1 ] && echo ', plain names')"
printf 'round: watch_cycle_cpu_s oneshot_cpu_s ratio save_to_songbook_s\n'
printf '  %s\n' "${rows[@]}"
echo "median watch cycle CPU $(med 1) s, one-shot CPU $(med 2) s, ratio $(med 3), save to Songbook $(med 4) s"
