#!/usr/bin/env bash
# Benchmarks whole runs of tunecairn-cli on generated libraries against the
# least any correct tool must do on the same tree. Each round runs the
# program and its baseline back to back (bench/bench_run), so load from
# elsewhere falls on both; the ratios are medians of the rounds' ratios.
#   ./bench            1,000, 10,000 and 100,000 files; writes docs/performance.md
#   ./bench --1m       the same, then 1,000,000 files (about 4.5 GB on /tmp)
#   ./bench --smoke    1,000 files, one round each, in the test build; writes nothing
# BENCH_ROUNDS sets the rounds (default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
smoke=0; million=0
for a in "$@"; do
  case $a in
    --smoke) smoke=1 ;;
    --1m) million=1 ;;
    *) echo "usage: bench.sh [--smoke | --1m]" >&2; exit 2 ;;
  esac
done
if [ $smoke = 1 ]; then
  sizes=(1000); runs=1; build=${BENCH_BUILD:-build-test}
else
  sizes=(1000 10000 100000); runs=${BENCH_ROUNDS:-7}; build=build-bench
  [ $million = 1 ] && sizes+=(1000000)
fi
if [ $smoke = 0 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF -DTUNECAIRN_GUI=OFF \
    -DTUNECAIRN_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tunecairn-cli gen_library bench_run >/dev/null
cli="$root/$build/src/tunecairn-cli"
gen="$root/$build/bench/gen_library"
run="$root/$build/bench/bench_run"
work=$(mktemp -d /tmp/tunecairn-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"  # where --documents is remembered

results="$work/results"
: > "$results"
for n in "${sizes[@]}"; do
  docs="$work/$n"
  "$gen" "$docs" "$n"
  music="$docs/The Lord of the Rings Online/Music"
  acc="$docs/The Lord of the Rings Online/PluginData/alt/AllServers"
  app=("$cli" --documents "$docs" --account alt --quiet)
  list=(find "$music" -type f -printf '%T@ %s %p\n')
  read=(sh -c "find '$music' -type f -exec cat {} + >/dev/null")
  touch1="xargs -d '\\n' touch -d @\$((1700000000 + RUN * 10)) < '$docs/changed.txt'"
  echo "== $n files" >&2
  m() { echo "$n $1 $("$run" "$runs" "${@:2}")" | tee -a "$results" >&2; }
  if [ "$n" -le 100000 ]; then  # reading a million files would take minutes a round
    m cold --prepare "rm -f '$acc/SongbookData.csv'" -- "${app[@]}" --vs "${read[@]}"
  else
    "${app[@]}"
  fi
  m warm -- "${app[@]}" --vs "${list[@]}"
  m warm1 --prepare "$touch1" -- "${app[@]}" --vs "${list[@]}"
  if [ "$n" = 100000 ]; then  # the second core busy elsewhere, as on this shared machine
    m warm1t -- env TUNECAIRN_THREADS=1 "${app[@]}" --vs "${list[@]}"
  fi
  rm -rf "$docs"
done

# Finding the game folder: a home with 20 Wine prefixes of several launchers,
# three of them holding the game; the whole search and ranking, in one
# process start (--list-accounts changes nothing).
home="$work/home"
for i in $(seq 1 20); do
  case $((i % 4)) in
    0) p="$home/Games/game$i" ;;
    1) p="$home/.local/share/Steam/steamapps/compatdata/$((300000 + i))/pfx" ;;
    2) p="$home/.local/share/bottles/bottles/b$i" ;;
    3) p="$home/Games/Heroic/Prefixes/h$i" ;;
  esac
  mkdir -p "$p/drive_c/users/steamuser/Documents" "$p/drive_c/users/Public" "$p/dosdevices"
  if [ $((i % 7)) = 0 ]; then
    g="$p/drive_c/users/steamuser/Documents/The Lord of the Rings Online"
    mkdir -p "$g/PluginData/acc$i/AllServers" "$g/Music"
    for k in $(seq 1 50); do printf 'X:1\n' > "$g/Music/t$k.abc"; done
  fi
done
finder=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$run" "$runs" -- "$cli" --list-accounts --quiet)
echo "finder $finder" >&2

# The table: medians of the rounds, ratios of each round's pair.
table=$(awk '
  BEGIN {
    base["cold"] = "read every file (find -exec cat)"
    base["warm"] = base["warm1"] = base["warm1t"] = "list and stat (find -printf)"
    name["cold"] = "cold (no database)"; name["warm"] = "warm (nothing changed)"
    name["warm1"] = "warm, 1 % changed"; name["warm1t"] = "warm, 1 thread"
    printf "| files | case | baseline | wall s | CPU s | baseline wall s | baseline CPU s | wall ratio | CPU ratio | peak MB |\n"
    printf "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|\n"
  }
  {
    printf "| %d | %s | %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.1f |\n", $1, name[$2], base[$2], $4, $6, $7, $8, $10, $11, $5 / 1024
  }' "$results")
echo
echo "$table"
if [ $smoke = 0 ]; then
  cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
  mem=$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)
  fs=$(df -T /tmp | awk 'NR == 2 {print $2}')
  {
    echo "# Performance"
    echo
    echo "Whole runs of \`tunecairn-cli\` as a user starts it, on libraries made by \`bench/gen_library\`"
    echo "(tune files of 1-8 KB with one to six tunes, 20-80 files a folder, folders two to four deep,"
    echo "some names with blanks and non-ASCII bytes), on a warm page cache. $runs rounds after one"
    echo "warm-up round; each round runs the program and its baseline back to back on the same tree"
    echo "(alternating which goes first), so load from elsewhere falls on both. Times are medians of"
    echo "the rounds; each ratio is the median of the rounds' own ratios, wall time and CPU time"
    echo "(user + system, threads and children included) apart. Peak memory is the largest resident"
    echo "size. Made by \`bench/bench.sh\` (\`--1m\` adds 1,000,000 files)."
    echo
    echo "Machine: $cpu, $(nproc) cores, $mem, Linux $(uname -r), $fs file system; $(date -u +%Y-%m-%d)."
    echo
    echo "$table"
    echo
    echo "Finding the game folder in a home with 20 Wine prefixes (three holding the game), the"
    echo "whole process: median $(awk '{printf "%.3f", $2}' <<<"$finder") s."
    echo
    cat <<'NOTES'
Goals at 100,000 files on this 2-core machine: warm at most 1.0 times the listing baseline, 1 %
changed at most 1.3 times, cold at most 1.0 times the reading baseline, growth from 10,000 to
100,000 files at most 11 times, at most 64 MB.

The threads: the folders are listed on all cores (each real folder once, walked afterwards in one
walker's order), the local database loads beside the listing, changed tune files are read on all
cores ahead of the pass, and both files are formatted side by side. A file whose new bytes equal
the old ones is not written at all (in the 1 % case only the database's time stamps change, so
the 45 MB data file stays untouched; its flush to the disk then costs nothing, and the database's
costs 7 to 27 ms, measured with `strace -T`).

Where a warm run's time goes at 100,000 files (`perf stat`, `perf record`): the run uses about
0.9 s of processor time against 0.42 s for `find`, so on two cores it cannot come below about
1.1 times the baseline however well it spreads. About a sixth of that time is the kernel's page
fault handling of this virtual machine and a sixth is the allocator, mostly from loading the
17 MB database into 100,000 songs; listing and stat-ing the tree costs what it costs `find`;
parsing the database, looking songs up and formatting both files (to compare them with the old
ones) make up most of the rest. Meeting 1.0 here would take a run that does not load the whole
database into songs; with the 4 to 16 threads players' machines have, the listing share shrinks
further.
NOTES
  } > docs/performance.md
  echo "written to docs/performance.md"
fi
