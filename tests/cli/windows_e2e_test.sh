#!/usr/bin/env bash
# The Windows terminal updater under Wine writes the same bytes as the Linux
# one on the same tree, and reuses its cache on a second run.
set -u
WIN_CLI=${1:?tunecairn-cli.exe}
LINUX_CLI=${2:?tunecairn-cli}
T=$(mktemp -d /tmp/tunecairn-win-e2e.XXXXXX)
trap 'rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"  # where --documents is remembered
. "$(dirname "$0")/../support/check.sh"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A generated tree: names of letters, digits and blanks only, on which the
# Windows locale order and ours agree; no dot files (Wine calls them hidden).
gen() {
  local m="$1/The Lord of the Rings Online/Music"
  mkdir -p "$1/The Lord of the Rings Online/PluginData/Player One" "$1/The Lord of the Rings Online/PluginData/second"
  local n=0
  for f in 1 2 3 4 5 6; do
    for s in A b "C d"; do
      local dir="$m/Folder $f/Sub $s"
      [ $((f % 3)) -eq 0 ] && dir="$m/Folder $f"
      mkdir -p "$dir"
      for i in $(seq 1 14); do
        n=$((n + 1))
        local file="$dir/Tune $n.abc"
        [ $((n % 5)) -eq 0 ] && file="$dir/Song $n.TXT"
        if [ $((n % 2)) -eq 0 ]; then
          printf 'X:%d\r\nT:Title %d\r\nK:D\r\nX:%d\r\nT: Second "part" %d %% note\r\n' $n $n $((n + 1000)) $n > "$file"
        else
          printf '%% comment\nT:Untitled top %d\nX:%d\nT:Tune\\%d\n' $n $n $n > "$file"
        fi
        touch -d "@$((1300000000 + n * 7919))" "$file"
      done
    done
  done
}

for tree in sample generated; do
  for side in linux win; do
    mkdir -p "$T/$tree-$side"
    if [ $tree = sample ]; then
      cp -a "$(dirname "$0")/../../examples/Documents/." "$T/$tree-$side/"
    else
      gen "$T/$tree-$side"
    fi
  done
  "$LINUX_CLI" --documents "$T/$tree-linux" --quiet >/dev/null 2>&1
  wine "$WIN_CLI" --documents "$(winpath "$T/$tree-win")" --quiet >"$T/out" 2>"$T/err" </dev/null
  rc=$?
  check "$tree: Windows run exits 0" [ $rc -eq 0 ]
  check "$tree: Windows end message" grep -q '^Finished - [0-9]* files checked!' "$T/out"
  acc=$(cd "$T/$tree-linux/The Lord of the Rings Online/PluginData" && ls | head -n 1)
  for f in SongbookData.csv SongbookData.plugindata SongbookData.preferred; do
    check "$tree: $f identical" cmp -s \
      "$T/$tree-linux/The Lord of the Rings Online/PluginData/$acc/AllServers/$f" \
      "$T/$tree-win/The Lord of the Rings Online/PluginData/$acc/AllServers/$f"
  done
done
check "generated: a few hundred files" grep -q '^Finished - 252 files checked!' "$T/out"

# Second run under Wine: a title changed with the same size and time stamp
# is not seen, so the file was not read again.
M="$T/generated-win/The Lord of the Rings Online/Music/Folder 1/Sub A"
f="$M/Tune 2.abc"
sed -i 's/Title 2/Tetle 2/' "$f"
touch -d "@$((1300000000 + 2 * 7919))" "$f"
wine "$WIN_CLI" --documents "$(winpath "$T/generated-win")" --quiet >/dev/null 2>&1 </dev/null
pd="$T/generated-win/The Lord of the Rings Online/PluginData/Player One/AllServers/SongbookData.plugindata"
check "second run reuses the cache" grep -q '"Title 2"' "$pd"
touch -d "@$((1300000000 + 2 * 7919 + 2))" "$f"
wine "$WIN_CLI" --documents "$(winpath "$T/generated-win")" --quiet >/dev/null 2>&1 </dev/null
check "a changed time stamp is read again" grep -q '"Tetle 2"' "$pd"

# --watch sees a new file through the system's change notifications.
wine "$WIN_CLI" --documents "$(winpath "$T/generated-win")" --watch >"$T/wout" 2>"$T/werr" </dev/null &
wpid=$!
# The watch begins once the first run is done and it says so.
for _ in $(seq 1 200); do grep -q '^Watching' "$T/werr" && break; sleep 0.1; done
# (At the top of the tree: Wine, unlike Windows, misses a first change deep
# in a folder tree that was there before the watch began.)
printf 'X:1\r\nT:Watched on Windows\r\n' > "$T/generated-win/The Lord of the Rings Online/Music/Watched.abc"
seen=1
for _ in $(seq 1 200); do grep -q '"Watched on Windows"' "$pd" && { seen=0; break; }; sleep 0.1; done
check "--watch: a new file makes a run" [ $seen -eq 0 ]
check "--watch: no fall-back to polling" bash -c "! grep -q 'every 3 seconds' '$T/werr'"
kill $wpid 2>/dev/null; wait $wpid 2>/dev/null

# Exit codes and messages on Windows.
wine "$WIN_CLI" --documents "$(winpath "$T/nowhere")" >/dev/null 2>"$T/err" </dev/null
check "missing game folder exits 1" [ $? -eq 1 ]
wine "$WIN_CLI" --version >"$T/out" 2>/dev/null </dev/null
check "--version" grep -q '^tunecairn-cli 1.4' "$T/out"
exit $fail
