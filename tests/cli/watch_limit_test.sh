#!/usr/bin/env bash
# The watch at the system's limit of folder watches: met at the start, and
# met partway when the player makes more folders than are left. Either way
# every change still reaches the Songbook, by comparing the tree instead.
# The limit is a user's: as root the watch runs as user nobody, whose
# watches this test may use up without touching other tests'.
set -u
CLI=${1:?path to tunecairn-cli}
HOLD=${2:?path to hold_watches}
if [ "$(id -u)" != 0 ] || ! id nobody >/dev/null 2>&1; then
  echo "skipped: needs root, to use up user nobody's watches"
  exit 77
fi
T=$(mktemp -d /tmp/tunecairn-limit-test.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$T"' EXIT
chmod 755 "$T"
. "$(dirname "$0")/../support/check.sh"
as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
if ! "${as[@]}" test -x "$CLI" || ! "${as[@]}" test -x "$HOLD"; then
  echo "skipped: user nobody cannot run the programs where they were built"
  exit 77
fi
# Enough files to hold every watch within the system's limit of instances.
watches=$(cat /proc/sys/fs/inotify/max_user_watches)
instances=$(cat /proc/sys/fs/inotify/max_user_instances)
mkdir "$T/filler"
(cd "$T/filler" && seq 1 $((watches / (instances - 16) + 1)) | xargs touch)

# start NAME LEAVE: a library, and a watch on it with LEAVE watches left
# to nobody.
start() {
  local g="$T/$1/The Lord of the Rings Online"
  mkdir -p "$g/Music/Folk" "$g/Music/Reels" "$g/PluginData/anna"
  for i in 1 2 3 4; do printf 'X:%d\nT:Tune %d\n' "$i" "$i" >"$g/Music/Folk/t$i.abc"; done
  printf 'X:1\nT:A reel\n' >"$g/Music/Reels/r.abc"
  chown -R nobody "$T/$1"
  M="$g/Music"
  W="$g/PluginData/anna/AllServers"
  HOME="$T/$1" XDG_CONFIG_HOME="$T/$1/config" "${as[@]}" "$HOLD" --leave "$2" "$T/filler" \
    "$CLI" --documents "$T/$1" --account anna --watch >"$T/$1.out" 2>"$T/$1.err" &
  check "$1: the watch begins" wait_for 30 grep -qs '^Watching' "$T/$1.err"
  check "$1: the first run" wait_for 30 grep -qs '"Tune 4"' "$W/SongbookData.plugindata"
}
save() {  # save FILE TITLE, as the player
  printf 'X:1\nT:%s\n' "$2" >"$1"
  chown nobody "$1"
}

# ---- met at the start --------------------------------------------------------
start atstart 0
check "at the start: the limit is said" grep -qs 'limit of folder watches is reached' "$T/atstart.err"
save "$M/Folk/new.abc" "Saved at the limit"
check "at the start: a saved tune is served" wait_for 40 grep -qs '"Saved at the limit"' "$W/SongbookData.plugindata"
mkdir "$M/Made"; chown nobody "$M/Made"
save "$M/Made/m.abc" "In a folder made"
check "at the start: a tune in a new folder is served" wait_for 40 grep -qs '"In a folder made"' "$W/SongbookData.plugindata"
rm -r "$M/Reels"
check "at the start: a folder removed takes its tunes" wait_for 40 bash -c "! grep -qs 'A reel' '$W/SongbookData.plugindata'"
kill %1 2>/dev/null; wait 2>/dev/null
sleep 5  # the system frees the watches of an ended process a little later

# ---- met partway -------------------------------------------------------------
# The library takes 3 watches; with 4 left, the second folder made is past
# the limit, and so is everything saved in it later.
start partway 4
check "partway: no limit at the start" bash -c "! grep -qs 'limit of folder watches' '$T/partway.err'"
for d in One Two Three; do mkdir "$M/$d"; chown nobody "$M/$d"; done
check "partway: the limit is said once met" \
  wait_for 20 grep -qs 'limit of folder watches is reached' "$T/partway.err"
save "$M/Three/late.abc" "Saved past the limit"
check "partway: a tune saved later in a folder past the limit is served" \
  wait_for 40 grep -qs '"Saved past the limit"' "$W/SongbookData.plugindata"
save "$M/Folk/t1.abc" "Tune 1, changed"
check "partway: a changed tune is served after" \
  wait_for 40 grep -qs '"Tune 1, changed"' "$W/SongbookData.plugindata"
kill %1 2>/dev/null; wait 2>/dev/null
exit $fail
