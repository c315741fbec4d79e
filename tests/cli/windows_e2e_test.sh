#!/usr/bin/env bash
# The Windows terminal updater under Wine writes the same bytes as the Linux
# one on the same tree, and reuses its cache on a second run.
set -u
WIN_CLI=${1:?tunecairn-cli.exe}
LINUX_CLI=${2:?tunecairn-cli}
T=$(mktemp -d /tmp/tunecairn-win-e2e.XXXXXX)
# On Windows a folder named with --documents is remembered in %APPDATA%,
# here the prefix's: gone before and after the test's runs.
chosen="${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Tunecairn"
rm -rf "$chosen"
trap 'rm -rf "$T" "$chosen"' EXIT
export XDG_CONFIG_HOME="$T/config"  # where --documents is remembered on Linux
. "$(dirname "$0")/../support/check.sh"
MODEL="$(cd "$(dirname "$0")/../support" && pwd)/songbook_model.lua"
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
  check "$tree: the plug-ins find, reach and can play every song of the Windows data file" \
    lua5.1 "$MODEL" "$T/$tree-win/The Lord of the Rings Online/PluginData/$acc/AllServers/SongbookData.plugindata"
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
# A run given its folder needs neither the shell, COM nor the window system,
# whose loading costs more than listing a large library.
WINEDEBUG=+loaddll wine "$WIN_CLI" --documents "$(winpath "$T/generated-win")" --quiet \
  >/dev/null 2>"$T/dlls" </dev/null
check "a run given its folder loads kernel32, not the shell, COM or user32" \
  bash -c "grep -qi 'kernel32.dll' '$T/dlls' && ! grep -qiE '(shell32|ole32|user32)\.dll' '$T/dlls'"

# Another program (the game, a virus scanner) holds the data file for 3 s:
# the run waits it out and finishes.
HOLD="$(dirname "$WIN_CLI")/../tests/hold_file.exe"
printf 'X:1\r\nT:Saved while held\r\n' > "$M/held.abc"
wine "$HOLD" "$(winpath "$pd")" 3000 >"$T/hold" 2>&1 </dev/null &
hpid=$!
wait_for 20 grep -q held "$T/hold"
start=$(date +%s%N)
wine "$WIN_CLI" --documents "$(winpath "$T/generated-win")" --account "Player One" --quiet >/dev/null 2>"$T/err" </dev/null
rc=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
wait $hpid
check "a data file held for 3 s: the run waits it out and finishes (exit $rc, $ms ms)" \
  bash -c "[ $rc -eq 0 ] && [ $ms -ge 1500 ] && grep -q '\"Saved while held\"' '$pd'"
check "a data file held for 3 s: nothing left beside the files" \
  bash -c "[ -z \"\$(ls -A '$(dirname "$pd")' | grep -v '^SongbookData\.\(csv\|plugindata\|preferred\|written\)$')\" ]"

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

# Names the system's code page cannot hold, and paths longer than Windows
# allows: the run finishes; the first under their short names, the rest left
# out and named; without them both programs write the same bytes.
odd() {  # odd DOCS: the sample plus the odd entries
  cp -a "$(dirname "$0")/../../examples/Documents/." "$1/"
  local m="$1/The Lord of the Rings Online/Music"
  printf 'X:1\r\nT:Sakura\r\n' > "$m/さくら.abc"
  printf 'X:1\r\nT:Kalinka\r\n' > "$m/Калинка.abc"
  printf 'X:1\r\nT:Liebling\r\n' > "$m/🎵 Lieblingslied.abc"
  mkdir -p "$m/Песни"; printf 'X:1\r\nT:In a Cyrillic folder\r\n' > "$m/Песни/song.abc"
  local long="$m/$(printf 'L%.0s' $(seq 1 150))"
  mkdir -p "$long"; printf 'X:1\r\nT:Too long a path\r\n' > "$long/$(printf 'n%.0s' $(seq 1 120)).abc"
  mkdir -p "$m/Dir."; printf 'X:1\r\nT:Dotted\r\n' > "$m/Dir./z.abc"
}
mkdir -p "$T/odd-win" "$T/odd-linux"
odd "$T/odd-win"; odd "$T/odd-linux"
wine "$WIN_CLI" --documents "$(winpath "$T/odd-win")" >"$T/out" 2>"$T/err" </dev/null
rc=$?
pd="$T/odd-win/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.plugindata"
check "odd names: the Windows run exits 0" [ $rc -eq 0 ]
check "odd names: 15 files, the short-named ones among them" grep -q '^Finished - 15 files checked!' "$T/out"
for t in Sakura Kalinka Liebling "In a Cyrillic folder"; do
  check "odd names: \"$t\" is in the data file under its short name" grep -q "\"$t\"" "$pd"
done
check "odd names: short names in the data file" grep -q '"Filename"\] = "[^"]*~[^"]*"' "$pd"
check "odd names: the over-long path is left out and named" grep -q 'longer than Windows allows' "$T/err"
check "odd names: the name ending in a dot is left out and named" grep -q '/Dir\./: its name ends in a dot' "$T/err"
check "odd names: no phantom entry for it" bash -c "! grep -q Dotted '$pd'"
check "odd names: the plug-ins find, reach and can play every song, short names too" lua5.1 "$MODEL" "$pd"
for side in win linux; do
  m="$T/odd-$side/The Lord of the Rings Online/Music"
  rm -rf "$m/さくら.abc" "$m/Калинка.abc" "$m/🎵 Lieblingslied.abc" "$m/Песни" "$m/LLL"* "$m/Dir."
done
wine "$WIN_CLI" --documents "$(winpath "$T/odd-win")" --quiet >/dev/null 2>&1 </dev/null
"$LINUX_CLI" --documents "$T/odd-linux" --quiet >/dev/null 2>&1
for f in SongbookData.csv SongbookData.plugindata; do
  check "odd names: without them, $f identical to the Linux program's" cmp -s \
    "$T/odd-linux/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/$f" \
    "$T/odd-win/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/$f"
done

# Letters code page 1252 lacks but Windows "best fits" (Czech, Polish,
# Turkish, Hungarian, a macron), a full-width twin of a plain name and a
# folder under such a name: the run finishes, each by its short name with
# its own title, no look-alike name and no second "Test".
bf="$T/bestfit"
mkdir -p "$bf"
cp -a "$(dirname "$0")/../../examples/Documents/." "$bf/"
m="$bf/The Lord of the Rings Online/Music"
printf 'X:1\r\nT:Humoreske\r\n' >"$m/Dvořák - Humoreske.abc"
printf 'X:1\r\nT:Polish\r\n' >"$m/Łódź.abc"
printf 'X:1\r\nT:Turkish\r\n' >"$m/Şarkı.abc"
printf 'X:1\r\nT:Hungarian\r\n' >"$m/Őröm.abc"
printf 'X:1\r\nT:Macron\r\n' >"$m/Ōsaka.abc"
printf 'X:1\r\nT:Full width\r\n' >"$m/Ｔｅｓｔ.abc"
printf 'X:1\r\nT:Plain twin\r\n' >"$m/Test.abc"
printf 'X:1\r\nT:Accented\r\n' >"$m/Café.abc"
mkdir -p "$m/Łukasz"; printf 'X:1\r\nT:In a Polish folder\r\n' >"$m/Łukasz/in.abc"
wine "$WIN_CLI" --documents "$(winpath "$bf")" >"$T/out" 2>"$T/err" </dev/null
rc=$?
pd="$bf/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.plugindata"
check "best fit: the run exits 0" [ $rc -eq 0 ]
check "best fit: nothing left out" bash -c "! grep -qi 'left out' '$T/err'"
for t in Humoreske Polish Turkish Hungarian Macron "Full width" "Plain twin" Accented "In a Polish folder"; do
  check "best fit: \"$t\" is in the data file once" [ "$(grep -c "\"$t\"" "$pd")" = 1 ]
done
check "best fit: no look-alike name" bash -c "! grep -qaE 'Dvor.k|L.dz\\b|\"Sark' '$pd'"
check "best fit: one \"Test\"" [ "$(grep -c '"Filename"\] = "Test",' "$pd")" = 1 ]
check "best fit: the accented name as code page 1252 holds it" grep -qa "$(printf '"Caf\xe9"')" "$pd"
cat >"$T/folders.lua" <<'LUA'
local t = assert(loadfile(arg[1]))()
local held = {}
for _, d in ipairs(t.Directories) do held[d] = true end
for i, s in ipairs(t.Songs) do assert(held[s.Filepath], "song " .. i .. ": folder not listed") end
LUA
check "best fit: Lua loads it, every song's folder listed" lua5.1 "$T/folders.lua" "$pd"
# The plug-ins: every song reached and found; the accented name, in the code
# page's byte, cannot be played, the short names can.
lua5.1 "$MODEL" "$pd" >"$T/model"; rc=$?
check "best fit: the plug-ins find and reach every song" [ $rc -eq 0 ]
check "best fit: the plug-ins cannot play the accented name alone" \
  [ "$(cut -f1,2 "$T/model" | tr '\n' ' ')" = "$(printf 'unplayable\t/Caf\xe9 ')" ]
# --check judges names by the code page: the short-named ones, each once, and
# the accented name as one the plug-ins cannot play.
wine "$WIN_CLI" --documents "$(winpath "$bf")" --check >"$T/out" 2>/dev/null </dev/null
short=$(grep -c "by its short name" "$T/out")
check "best fit: --check names the six short-named tunes and the one in a short-named folder ($short)" [ "$short" = 7 ]
check "best fit: --check says nothing of UTF-8 in names" bash -c "! grep -q 'name is not valid UTF-8' '$T/out'"
check "best fit: --check names the accented name as one the plug-ins cannot play, and no other" \
  [ "$(grep -a 'name has non-ASCII' "$T/out" | cut -d: -f1 | tr '\n' ' ')" = "$(printf '/Caf\xe9.abc ')" ]
# The end of a run says so too.
wine "$WIN_CLI" --documents "$(winpath "$bf")" >/dev/null 2>"$T/err" </dev/null
check "best fit: the run names the accented name as one the Songbook cannot play" \
  grep -qax "$(printf '  /Caf\xe9.abc: the name has non-ASCII bytes.*')" "$T/err"
check "best fit: --check names a short-named tune by its own name too" \
  env LC_ALL=C grep -qa 'lists it by its short name (it is "/Dvor.k - Humoreske.abc")' "$T/out"
# A short-named tune the Songbook cannot play is named by its long name too.
mkdir -p "$m/Two  Blanks"; printf 'X:1\r\nT:Blanks\r\n' >"$m/Two  Blanks/Łódź.abc"
wine "$WIN_CLI" --documents "$(winpath "$bf")" >/dev/null 2>"$T/err" </dev/null
check "best fit: the run names an unplayable short-named tune by its long name too" \
  env LC_ALL=C grep -qa '^  /Two  Blanks/[^ ]*~[^ ]* ("/Two  Blanks/L.dz.abc"): the name has blanks in a row' "$T/err"

# --help on Windows: its paths and examples.
wine "$WIN_CLI" --help >"$T/out" 2>&1 </dev/null
check "--help: the files' folder with backslashes" grep -qF '<documents>\The Lord of the Rings Online\PluginData\<account>\AllServers' "$T/out"
check "--help: examples that PowerShell runs" grep -qF '.\tunecairn-cli.exe --all-accounts --watch' "$T/out"
check "--help: no Linux example" bash -c "! grep -qE 'Steam Deck|systemctl' '$T/out'"

# Folders Windows' comparison holds equal ("Straße" and "Strasse", a soft
# hyphen) each keep their Directories entry.
for d in "Straße" "Strasse" $'Lieb\xc2\xadlings' "Lieblings"; do
  mkdir -p "$m/$d"; printf 'X:1\r\nT:in %s\r\n' "$d" >"$m/$d/t.abc"
done
wine "$WIN_CLI" --documents "$(winpath "$bf")" --quiet >/dev/null 2>&1 </dev/null
check "equal-looking folders: every song's folder listed" lua5.1 "$T/folders.lua" "$pd"

# The player's read-only mark on a data file is honoured: the run fails
# naming the file, nothing changes and nothing is left beside them.
acc="$bf/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
for f in SongbookData.csv SongbookData.plugindata; do
  printf 'X:1\r\nT:New %s\r\n' "$f" >"$m/new $f.abc"
  before=$(cd "$acc" && ls | tr '\n' ' ')
  cp "$acc/SongbookData.csv" "$T/db"; cp "$acc/SongbookData.plugindata" "$T/pd"
  wine attrib +r "$(winpath "$acc/$f")" </dev/null >/dev/null 2>&1
  wine "$WIN_CLI" --documents "$(winpath "$bf")" >"$T/out" 2>"$T/err" </dev/null
  rc=$?
  check "read-only $f: the run fails" [ $rc -ne 0 ]
  check "read-only $f: the message names the file" grep -qF "\\$f\": the file is marked read-only" "$T/err"
  check "read-only $f: both files as they were" bash -c "cmp -s '$T/db' '$acc/SongbookData.csv' && cmp -s '$T/pd' '$acc/SongbookData.plugindata'"
  check "read-only $f: nothing left beside them" [ "$(cd "$acc" && ls | tr '\n' ' ')" = "$before" ]
  wine attrib -r "$(winpath "$acc/$f")" </dev/null >/dev/null 2>&1
done

# Documents under a user name the code page cannot hold: the shell's
# folder is found (by its short path), and so is the same folder given on
# the command line.
ud="$T/users/Łukasz/Documents"
mkdir -p "$ud"
cp -a "$(dirname "$0")/../../examples/Documents/." "$ud/"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
old_user=$(wine reg query "$key\User Shell Folders" /v Personal </dev/null 2>/dev/null | tr -d '\r' | awk -F'    ' '/Personal/ {print $NF}')
old_shell=$(wine reg query "$key\Shell Folders" /v Personal </dev/null 2>/dev/null | tr -d '\r' | awk -F'    ' '/Personal/ {print $NF}')
wine reg add "$key\User Shell Folders" /v Personal /t REG_EXPAND_SZ /d "$(winpath "$ud")" /f </dev/null >/dev/null 2>&1
wine reg add "$key\Shell Folders" /v Personal /t REG_SZ /d "$(winpath "$ud")" /f </dev/null >/dev/null 2>&1
check "a run named with --documents remembered its folder" test -s "$chosen/documents"
rm -rf "$chosen"  # else the folder remembered comes before the system's Documents
XDG_CONFIG_HOME="$T/noconfig" wine "$WIN_CLI" >"$T/out" 2>"$T/err" </dev/null
rc=$?
[ -n "$old_user" ] && wine reg add "$key\User Shell Folders" /v Personal /t REG_EXPAND_SZ /d "$old_user" /f </dev/null >/dev/null 2>&1
[ -n "$old_shell" ] && wine reg add "$key\Shell Folders" /v Personal /t REG_SZ /d "$old_shell" /f </dev/null >/dev/null 2>&1
upd="$ud/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.plugindata"
check "Documents of Łukasz: the run finds them and exits 0" [ $rc -eq 0 ]
check "Documents of Łukasz: the data file is written there" test -s "$upd"
rm -f "$upd"
wine "$WIN_CLI" --documents "$(winpath "$ud")" >"$T/out" 2>"$T/err" </dev/null
check "Documents of Łukasz given with --documents: exits 0" [ $? -eq 0 ]
check "Documents of Łukasz given with --documents: written there" test -s "$upd"
wine "$WIN_CLI" --documents "$(winpath "$ud")" --check >"$T/out" 2>/dev/null </dev/null
check "Documents of Łukasz: --check judges each tune by its own path, not the profile's name" \
  bash -c "grep -q 'files' '$T/out' && ! grep -q 'short name' '$T/out'"

# Exit codes and messages on Windows.
wine "$WIN_CLI" --documents "$(winpath "$T/nowhere")" >/dev/null 2>"$T/err" </dev/null
check "missing game folder exits 1" [ $? -eq 1 ]
wine "$WIN_CLI" --version >"$T/out" 2>/dev/null </dev/null
check "--version" grep -q '^tunecairn-cli 1.4' "$T/out"

# The console's own parsing of a folder ended by a backslash before its
# closing quote, as tab completion in the old console gives it: the
# argument takes the quote and the rest of the line, and is explained.
mkdir -p "$T/My Docs"
printf '@"%s" --documents "%s\\" --list-accounts\r\n' "$(winpath "$WIN_CLI")" "$(winpath "$T/My Docs")" > "$T/quoted.bat"
wine cmd /c "$(winpath "$T/quoted.bat")" >"$T/out" 2>"$T/err" </dev/null
rc=$?
tr -d '\r' <"$T/err" >"$T/err.txt"
check "a backslash before the closing quote: a usage error" [ $rc -eq 2 ]
check "... names what the argument became" \
  grep -qF "there is no folder $(winpath "$T/My Docs")\" --list-accounts (what --documents was given holds a double quote)." "$T/err.txt"
check "... explains the backslash" grep -qF "as in \"$(winpath "$T/My Docs")\\\", makes that quote part" "$T/err.txt"
check "... and how to write it" grep -qxF "Leave that backslash out: --documents \"$(winpath "$T/My Docs")\" --list-accounts" "$T/err.txt"
exit $fail
