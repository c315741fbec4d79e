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
cmake --build "$build" -j"$(nproc)" --target tunecairn-cli gen_library bench_run cycle_cost min_walk >/dev/null
cli="$root/$build/src/tunecairn-cli"
gen="$root/$build/bench/gen_library"
run="$root/$build/bench/bench_run"
cycle_cost="$root/$build/bench/cycle_cost"
min_walk="$root/$build/bench/min_walk"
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
    # One round: its peak memory is the figure; the listing stands in as the
    # baseline, reading every file would take minutes.
    echo "$n coldl $("$run" 1 --prepare "rm -f '$acc/SongbookData.csv'" -- "${app[@]}" --vs "${list[@]}")" |
      tee -a "$results" >&2
  fi
  m warm -- "${app[@]}" --vs "${list[@]}"
  # The least a warm run must do, one thread: list, stat, compare with a sorted list.
  "$min_walk" "$music" "$docs/list.txt" --write
  m warmw -- "${app[@]}" --vs "$min_walk" "$music" "$docs/list.txt"
  m warm1 --prepare "$touch1" -- "${app[@]}" --vs "${list[@]}"
  # Several accounts (one scan, the shared read cache) cost what one account's run costs:
  # paired with the one-shot run itself, nothing changed and 1 % changed before each command.
  all=("$cli" --documents "$docs" --all-accounts --quiet)
  touch_now="xargs -d '\\n' touch -d @\$(date +%s.%N) < '$docs/changed.txt'"
  m all -- "${all[@]}" --vs "${app[@]}"
  m all1 -- sh -c "$touch_now; exec \"\$@\"" sh "${all[@]}" \
    --vs sh -c "$touch_now; exec \"\$@\"" sh "${app[@]}"
  # A watch cycle after one saved tune, against a one-shot run after one saved tune: a cycle
  # that lists everything, and the watch's own, serving the other account alone.
  "$cli" --documents "$docs" --account "Main Account" --quiet >/dev/null
  echo "$n cycle $("$cycle_cost" "$runs" "$docs" alt "$music/$(head -n1 "$docs/changed.txt" | sed "s|^$music/||")" "Main Account")" |
    tee -a "$work/cycles" >&2
  if [ "$n" = 100000 ]; then  # the second core busy elsewhere, as on this shared machine
    m warm1t -- env TUNECAIRN_THREADS=1 "${app[@]}" --vs "${list[@]}"
  fi
  rm -rf "$docs"
  if [ "$n" = 100000 ]; then
    # The same cycle with the band edition's fields, on a library whose files name composers
    # and transcribers.
    "$gen" "$docs" "$n" --credits
    for a in alt "Main Account"; do
      "$cli" --documents "$docs" --account "$a" --band-fields on --quiet >/dev/null
    done
    echo "$n cycleb $("$cycle_cost" "$runs" "$docs" alt "$(head -n1 "$docs/changed.txt")" "Main Account" --band)" |
      tee -a "$work/cycles" >&2
    rm -rf "$docs"
  fi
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
    base["warmw"] = "least walk: list, stat, compare with a sorted list (1 thread)"
    name["warmw"] = "warm (nothing changed)"
    name["cold"] = "cold (no database)"; name["warm"] = "warm (nothing changed)"
    name["warm1"] = "warm, 1 % changed"; name["warm1t"] = "warm, 1 thread"
    base["coldl"] = "list and stat (find -printf), one round"; name["coldl"] = "cold (no database)"
    base["all"] = "the one-account run, nothing changed"
    base["all1"] = "the one-account run, 1 % changed"
    name["all"] = "several accounts, nothing changed"; name["all1"] = "several accounts, 1 % changed"
    printf "| files | case | baseline | wall s | CPU s | baseline wall s | baseline CPU s | wall ratio | CPU ratio | peak MB |\n"
    printf "|---:|---|---|---:|---:|---:|---:|---:|---:|---:|\n"
  }
  {
    printf "| %d | %s | %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f | %.1f |\n", $1, name[$2], base[$2], $4, $6, $7, $8, $10, $11, $5 / 1024
  }' "$results")
cycles=$(awk '
  BEGIN {
    printf "| files | one-shot run CPU s | cycle listing all CPU s | ratio | watch cycle CPU s | ratio | save to Songbook s |\n|---:|---:|---:|---:|---:|---:|---:|\n"
  }
  {
    files = $2 == "cycleb" ? $1 ", band edition'"'"'s fields" : $1
    printf "| %s | %.4f | %.4f | %.2f | %.4f | %.3f | %.2f |\n", files, $5, $3, $6, $4, $7, $8
  }' "$work/cycles")
echo
echo "$table"
echo
echo "$cycles"
if [ $smoke = 0 ]; then
  # The sections below the generated part (measured by hand, and the one
  # bench/bench-wine.sh writes) are kept as they are.
  wine_section=$(awk '/^## / { keep = 1 } keep' docs/performance.md 2>/dev/null || true)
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
    echo "A watch cycle after one saved tune, in one process, paired round by round with a one-shot"
    echo "run after one saved tune in the same process (so spared its process start); processor time,"
    echo "medians (\`bench/cycle_cost\`). \"Cycle listing all\": a cycle without kept state (every"
    echo "folder listed, the cache read); \"watch cycle\": the watch's own, which keeps the scan and"
    echo "the account's database lines and lists the folders inotify names. Save to Songbook: from"
    echo "the save to the end of the cycle that served it, through the watch (its 2 s settle time"
    echo "included):"
    echo
    echo "$cycles"
    echo
    echo "Finding the game folder in a home with 20 Wine prefixes (three holding the game), the"
    echo "whole process: median $(awk '{printf "%.3f", $2}' <<<"$finder") s."
    echo
    cat <<'NOTES'
Goals at 100,000 files on this 2-core machine, medians of paired rounds: warm at most 0.8 times
the listing baseline's wall time and 1.2 times its CPU time; 1 % changed at most 1.0 times; cold
at most 1.0 times the reading baseline; 1,000,000 files at most 1.0 times, under 320 MB; at
100,000 files at most the database's size (about 17 MB) plus 16 MB.

What a warm run does: the folders are listed on all cores, each real folder once, reading the
entries with getdents64 and asking statx only for the last-write time and size of tune files
(folders are told apart and identified by the listing's own type and inode; a further call
only for links and entries of unknown kind). The walk takes each folder's listing as soon as it
is made (folders are listed depth first in the walk's order), and keeps the files it finds as
records of 24 bytes and their names in one buffer, no object per file. The local database is
read beside the listing into one buffer with a record of 32 bytes per line (places in that
buffer). When every line is, in order, one listed file with its exact time, size and tracks,
nothing changed: no song object is made at all, the database is not formatted or touched, and
the data file is formatted from the lines and compared with the old one as it streams past;
nothing is written, not even a temporary file, unless a byte differs (a hand-edited data file
is written again). Otherwise, where every line is exactly as it would be written again, each
listed file is looked for first at the line after the last one found, then by a hash of its
place (made at the first such look-up); unchanged files keep their lines' tracks, copied as
they are into both files, and only the changed files are read (on all cores, ahead of the
pass) and made songs of; a database that is not as it would be written is loaded into songs. The preferred-account marker
and the remembered game folder are only written when they change. The few large buffers (the
database read whole, its records, the table of the game's Lua constants) are blocks the system
may back with 2 MB pages, which halves a warm run's page faults (at 100,000 files about 14,400
to 6,900).

Only the paired ratios carry from one machine or load to another. Even on one machine they move:
runs of this script an hour apart here measured find at 100,000 files between 0.42 and 0.59 s,
and the warm ratio between 0.82 and 0.95. Earlier versions, same script:
before the warm path read the database as lines (measured under heavy load from other work), at
100,000 files warm 1.56 times find's wall time and 2.34 times its CPU time, 1 % changed 1.81 and
2.39, 64.6 MB, and 120,603 stat calls for 100,000 files (`strace -c`); with the lines, but the
game's Lua limit counted with a hash node per text (idle machine), warm 1.91 and 2.47, 1 %
changed 2.01 and 2.62, 70 MB: above about 30,000 songs that count runs at every write and took a
quarter of a warm run's processor time. A run now counts only up to where the game's limit cuts
the library (the generated 100,000-file library is cut after about 55,000 files). Before the
large buffers took 2 MB pages, on the machine of the table above: warm 1.08 to 1.11 times find's
wall time and 1.64 to 1.67 times its CPU time; the program against that one, 11 paired rounds:
0.87 times the wall time, 0.85 times the CPU time, the same peak memory. Before runs made songs
only of the files they read and the walk waited for the whole tree's listings (bench/bench.sh
--1m, 5 rounds): 100,000 files warm 0.82 and 1.23, 1 % changed 0.90 and 1.31, 51 MB; 1,000,000
files warm 0.81 and 1.27, 424 MB, 1 % changed 1.06 and 1.56, 425 MB.
NOTES
    if [ -n "$wine_section" ]; then echo; echo "$wine_section"; fi
  } > docs/performance.md
  echo "written to docs/performance.md"
fi
