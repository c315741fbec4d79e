#!/usr/bin/env bash
# The watch past the system's limit of folder watches: with every watch of
# the user taken (bench/hold_watches), `tunecairn-cli --watch` falls back to
# polling. Measured while idle: its processor time over a minute (as a share
# of one core) and its resident set; then how long a saved tune takes to be
# in the Songbook, over SAVES tunes saved at random moments of the pause.
#   bench/poll-idle.sh [COUNT [SECONDS [SAVES]]]   (default 100000 files, 60 s, 7)
# With BUSY=N in the environment, N processes spin on the processors
# throughout (a player's machine that is doing something else).
# As root it runs the watch as user nobody, so that root's own watches are
# left alone; otherwise the calling user's watches are held meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
count=${1:-100000}
seconds=${2:-60}
saves=${3:-7}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF -DTUNECAIRN_GUI=OFF \
  -DTUNECAIRN_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tunecairn-cli gen_library hold_watches >/dev/null
cli="$root/$build/src/tunecairn-cli"
work=$(mktemp -d /tmp/tunecairn-poll.XXXXXX)
pid=
hogs=()
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ ${#hogs[@]} -gt 0 ] && kill "${hogs[@]}" 2>/dev/null; rm -rf "$work"' EXIT
docs="$work/docs"
music="$docs/The Lord of the Rings Online/Music"
data="$docs/The Lord of the Rings Online/PluginData/alt/AllServers/SongbookData.plugindata"
"$root/$build/bench/gen_library" "$docs" "$count"
export XDG_CONFIG_HOME="$work/config" HOME="$work"
"$cli" --documents "$docs" --account alt --quiet  # the watch's first run then finds little to do
as=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody "$work"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
folders=$(find "$music" -type d | wc -l)
echo "== $count tune files in $folders folders; watch limit $(cat /proc/sys/fs/inotify/max_user_watches)"

"${as[@]}" "$root/$build/bench/hold_watches" "$music" \
  "$cli" --documents "$docs" --account alt --watch >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 1 600); do grep -q '^Watching' "$work/err" 2>/dev/null && break; sleep 0.1; done
grep -q 'limit of folder watches is reached' "$work/err" ||
  { echo "the watch did not meet the limit:" >&2; cat "$work/err" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
sleep 5  # the first listings
t0=$(ticks); s0=$(date +%s%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s%N)
rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
share=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v ns=$((s1 - s0)) 'BEGIN {printf "%.2f", 100 * t / hz / (ns / 1e9)}')
echo "idle: ${share} % of one core over ${seconds} s, resident ${rss} kB"

for _ in $(seq 1 "${BUSY:-0}"); do
  (while :; do :; done) &
  hogs+=($!)
done
[ ${#hogs[@]} -gt 0 ] && echo "busy: ${#hogs[@]} processes spinning"
RANDOM=7
took=()
for n in $(seq 1 "$saves"); do
  # A moment anywhere in the pause: the next listing is due 0 to 6 s from now.
  sleep "$((RANDOM % 6)).$((RANDOM % 10))"
  tune="$music/Saved while polling $n.abc"
  printf 'X:1\nT:Saved while polling %s\n' "$n" >"$tune"
  [ "$(id -u)" = 0 ] && chown nobody "$tune"
  s0=$(date +%s%N)
  for _ in $(seq 1 1200); do grep -q "Saved while polling $n\"" "$data" && break; sleep 0.05; done
  grep -q "Saved while polling $n\"" "$data" || { echo "saved tune $n was not served" >&2; exit 1; }
  took+=($(( ($(date +%s%N) - s0) / 1000000 )))
done
echo "saved tunes were in the Songbook after (ms): ${took[*]}"
printf '%s\n' "${took[@]}" | sort -n | awk '{a[NR] = $1} END {printf "median %d ms, longest %d ms\n", a[int((NR + 1) / 2)], a[NR]}'
