#!/usr/bin/env bash
# End-to-end checks of the terminal updater as a separate process on small
# temporary trees.
set -u
CLI=${1:?path to tunecairn-cli}
T=$(mktemp -d /tmp/tunecairn-cli-test.XXXXXX)
trap 'rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"  # where --documents is remembered

. "$(dirname "$0")/../support/check.sh"

G="$T/docs/The Lord of the Rings Online"
mkdir -p "$G/Music/Folk" "$G/PluginData/bob" "$G/PluginData/Alice"
printf 'X:1\r\nT:Morning tune\r\nX:2\r\nT:Evening tune\r\n' > "$G/Music/First Song.abc"
printf 'T:Reel\n' > "$G/Music/Folk/Reel.txt"
touch -d '2011-03-05 14:22:08 UTC' "$G/Music/First Song.abc"
touch -d '2010-12-24 08:00:00 UTC' "$G/Music/Folk/Reel.txt"
A="$G/PluginData/Alice/AllServers"

# A finished run: exit 0, end message on stdout, both files.
out=$("$CLI" --documents "$T/docs" 2>"$T/err"); rc=$?
check "finished run exits 0" [ $rc -eq 0 ]
check "end message on stdout" [ "$out" = "Finished - 2 files checked!" ]
check "status texts on stderr" grep -q '^Reading local database...$' "$T/err"
check "no end message on stderr" bash -c "! grep -q Finished '$T/err'"
expected_csv=$'"/";"First Song.abc";2011-03-05 14:22:08;42;1;"Morning tune";2;"Evening tune"\r\n"/Folk/";"Reel.txt";2010-12-24 08:00:00;7;1;"Reel"\r\n'
check "database bytes" [ "$(cat "$A/SongbookData.csv"; printf x)" = "${expected_csv}x" ]
check "plug-in data file starts right" bash -c "head -c 8 '$A/SongbookData.plugindata' | od -c | grep -q 'r   e   t   u   r   n  \\\\r  \\\\n'"
check "preferred marker written" [ -f "$A/SongbookData.preferred" ]
check "the plug-ins find, reach and can play every song" lua5.1 "$(dirname "$0")/../support/songbook_model.lua" "$A/SongbookData.plugindata"

# A second run reads no unchanged file: a new title with the same size and
# time stamp is not seen until the time stamp changes.
printf 'X:1\r\nT:Marning tune\r\nX:2\r\nT:Evening tune\r\n' > "$G/Music/First Song.abc"
touch -d '2011-03-05 14:22:08 UTC' "$G/Music/First Song.abc"
"$CLI" --documents "$T/docs" --quiet >/dev/null 2>&1
check "unchanged file is not read again" grep -q '"Morning tune"' "$A/SongbookData.plugindata"
touch -d '2011-03-05 14:22:10 UTC' "$G/Music/First Song.abc"
"$CLI" --documents "$T/docs" --quiet >/dev/null 2>&1
check "changed time stamp makes it read" grep -q '"Marning tune"' "$A/SongbookData.plugindata"

# --quiet: nothing on stderr.
"$CLI" --documents "$T/docs" --quiet >/dev/null 2>"$T/err"
check "--quiet silences stderr" [ ! -s "$T/err" ]

# --list-accounts writes nothing.
rm -f "$A/SongbookData.preferred"
out=$("$CLI" --documents "$T/docs" --list-accounts 2>/dev/null); rc=$?
check "--list-accounts lists in order" [ "$out" = $'Alice\nbob' ] 
check "--list-accounts exits 0" [ $rc -eq 0 ]
check "--list-accounts writes no marker" [ ! -e "$A/SongbookData.preferred" ]

# --account moves the marker; an unknown account exits 2 before writing.
"$CLI" --documents "$T/docs" --account bob --quiet >/dev/null 2>&1; rc=$?
check "--account runs for that account" [ $rc -eq 0 ] 
check "--account writes its files" [ -f "$G/PluginData/bob/AllServers/SongbookData.plugindata" ]
check "--account moves the marker" [ -f "$G/PluginData/bob/AllServers/SongbookData.preferred" ]
check "--account takes the other marker" [ ! -e "$A/SongbookData.preferred" ]
out=$("$CLI" --documents "$T/docs" --account nobody 2>"$T/err"); rc=$?
check "unknown account exits 2" [ $rc -eq 2 ]
check "unknown account lists the accounts" grep -q '  Alice' "$T/err"
check "unknown account writes no marker" [ ! -e "$A/SongbookData.preferred" ]

# Usage errors and information.
"$CLI" --bogus >/dev/null 2>&1; check "unknown option exits 2" [ $? -eq 2 ]
check "--version" [ "$("$CLI" --version)" = "tunecairn-cli 1.4" ]
check "--help names the files" bash -c "'$CLI' --help | grep -q SongbookData.plugindata"

# A missing game folder: exit 1, naming where it looked.
mkdir -p "$T/empty"
"$CLI" --documents "$T/empty" >/dev/null 2>"$T/err"; rc=$?
check "missing game folder exits 1" [ $rc -eq 1 ]
check "missing game folder is named" grep -q "$T/empty" "$T/err"
HOME="$T/nohome" XDG_CONFIG_HOME= "$CLI" >/dev/null 2>"$T/err"; rc=$?
check "no game folder anywhere exits 1" [ $rc -eq 1 ]
check "search names --documents" grep -q -- '--documents' "$T/err"
check "search lists the places" grep -q "$T/nohome/Documents/" "$T/err"

# The game found through a Proton prefix.
P="$T/home/.local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents"
mkdir -p "$P/The Lord of the Rings Online/PluginData/one" "$P/The Lord of the Rings Online/Music"
HOME="$T/home" XDG_CONFIG_HOME= "$CLI" 2>"$T/err" >/dev/null; rc=$?
check "Proton prefix is found" [ $rc -eq 0 ]
check "stderr says which folder" grep -q "compatdata/212500" "$T/err"

# An error: exit 1 with the path and reason; the files stay as they were.
"$CLI" --documents "$T/docs" --account Alice --quiet >/dev/null 2>&1
cp "$A/SongbookData.csv" "$T/db.before"
rm "$A/SongbookData.plugindata" && mkdir "$A/SongbookData.plugindata"
touch -d '2011-03-05 14:22:20 UTC' "$G/Music/First Song.abc"
"$CLI" --documents "$T/docs" --account Alice >/dev/null 2>"$T/err"; rc=$?
check "write error exits 1" [ $rc -eq 1 ]
check "error names the path" grep -q "tunecairn-cli: error: .*SongbookData.plugindata" "$T/err"
check "database unchanged after a failed run" cmp -s "$A/SongbookData.csv" "$T/db.before"
check "no temporary file left" [ -z "$(ls "$A" | grep -v '^SongbookData\.\(csv\|plugindata\|preferred\|written\)$')" ]
rmdir "$A/SongbookData.plugindata"

# SIGINT during the refresh pass: stopped, exit 130, nothing written.
mkdir -p "$G/Music/Many"
for i in $(seq 1 3000); do printf 'X:%d\nT:Tune %d\n' $i $i > "$G/Music/Many/t$i.abc"; done
rm -f "$A/SongbookData.csv" "$A/SongbookData.plugindata"
"$CLI" --documents "$T/docs" --account Alice >"$T/out" 2>"$T/err" &
pid=$!
for _ in $(seq 1 200); do grep -q 'Updating track information' "$T/err" && break; sleep 0.01; done
kill -INT $pid; wait $pid; rc=$?
if grep -q Finished "$T/out"; then
  echo "skip SIGINT check: the run ended before the signal"
else
  check "SIGINT exits 130" [ $rc -eq 130 ]
  check "SIGINT prints the stop message" [ "$(cat "$T/out")" = "Stopped - no data was changed!" ]
  check "SIGINT writes nothing" [ ! -e "$A/SongbookData.csv" ] 
fi

# SIGINT while the folders of a slow card are listed (strace holds each
# folder read for 300 ms): stopped within 2 s, exit 130, nothing written.
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  for i in $(seq 1 40); do mkdir -p "$G/Music/Slow/s$i"; printf 'X:1\nT:S\n' > "$G/Music/Slow/s$i/t.abc"; done
  "$CLI" --documents "$T/docs" --account Alice --quiet >/dev/null 2>&1
  cat "$A/SongbookData.csv" "$A/SongbookData.plugindata" > "$T/before"
  printf 'X:1\nT:New on the card\n' > "$G/Music/Slow/s1/new.abc"
  # (The leak checker cannot run under a tracer.)
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    strace -f -qq -o /dev/null -e trace=getdents64 -e inject=getdents64:delay_enter=300000 \
    bash -c 'echo $$ > "$0"; exec "$@"' "$T/pid" "$CLI" --documents "$T/docs" --account Alice >"$T/out" 2>"$T/err" &
  spid=$!
  wait_for 20 grep -q 'Reading disk directories' "$T/err"
  sleep 0.5
  start=$(date +%s%N)
  kill -INT "$(cat "$T/pid")"; wait $spid; rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  check "SIGINT while a slow card is listed: exit 130 in $ms ms (exit $rc)" bash -c "[ $rc -eq 130 ] && [ $ms -lt 2000 ]"
  check "SIGINT while a slow card is listed: the stop message" [ "$(cat "$T/out")" = "Stopped - no data was changed!" ]
  check "SIGINT while a slow card is listed: nothing written" cmp -s "$T/before" <(cat "$A/SongbookData.csv" "$A/SongbookData.plugindata")
  check "SIGINT while a slow card is listed: its tunes not yet read" bash -c "! grep -q 'Updating track information' '$T/err'"
  rm -rf "$G/Music/Slow"
else
  echo "skip slow listing check: strace cannot trace here"
fi

# The bundled samples read back through the program: every title whole, no
# debris of a formatting call (a hexadecimal float, "(null)", a "%" left of a
# comment), the comment in the Rakes of Kildare's title stripped.
SRC=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$T/samples"
cp -r "$SRC/examples/Documents/." "$T/samples/"
"$CLI" --documents "$T/samples" --all-accounts >/dev/null 2>"$T/err"; rc=$?
check "samples: a run of every account exits 0" [ $rc -eq 0 ]
S=$(find "$T/samples" -name SongbookData.plugindata | head -n 1)
names=$(sed -n 's/^\t*\["Name"\] = "\(.*\)"\r$/\1/p' "$S")
# A file without an X: line is one tune.
tunes=$(find "$T/samples" -type f \( -name '*.abc' -o -name '*.txt' \) -exec grep -c '^X:' {} + |
  awk -F: '{n += ($NF > 0 ? $NF : 1)} END {print n}')
check "samples: a title per tune read back" [ "$(grep -c '' <<<"$names")" -eq "$tunes" ]
debris='0[xX][0-9a-fA-F.]*[pP][-+]\?[0-9]|\(null\)|\(nil\)|%|\\[0-9xn]|\b-?nan\b|\binf\b|^ | $|  '
while IFS= read -r n; do
  check "samples: \"$n\" holds no formatting debris" bash -c "! grep -qE '$debris' <<<\"\$0\"" "$n"
done <<<"$names"
check "samples: the title's comment stripped" grep -qx 'The Rakes of Kildare' <<<"$names"
check "samples: the sources' titles hold no debris before a comment" \
  bash -c "! grep -rhE '^T:' '$T/samples' | tr -d '\\r' | sed 's/%.*//; s/ *\$//' | grep -qE '$debris'"

exit $fail
