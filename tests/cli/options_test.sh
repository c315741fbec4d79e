#!/usr/bin/env bash
# The terminal updater's options beyond one run: --all-accounts, --watch,
# --dry-run and --check, as separate processes on small temporary trees.
set -u
CLI=${1:?path to tunecairn-cli}
T=$(mktemp -d /tmp/tunecairn-options-test.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"  # where --documents is remembered
. "$(dirname "$0")/../support/check.sh"

tree() {  # tree DOCS: three accounts, a dozen tunes
  local g="$1/The Lord of the Rings Online"
  mkdir -p "$g/Music/Folk" "$g/Music/Reels" "$g/PluginData/anna" "$g/PluginData/Bert" "$g/PluginData/cleo"
  for i in $(seq 1 12); do
    printf 'X:%d\nT:Tune %d\nX:%d\nT:Part two of %d\n' "$i" "$i" $((i + 100)) "$i" > "$g/Music/$([ $((i % 2)) = 0 ] && echo Folk || echo Reels)/t$i.abc"
    touch -d "@$((1600000000 + i * 10))" "$g/Music/$([ $((i % 2)) = 0 ] && echo Folk || echo Reels)/t$i.abc"
  done
}
files_of() { echo "$1/The Lord of the Rings Online/PluginData/$2/AllServers"; }

# ---- --all-accounts: the same files as separate runs; each file read once ---
tree "$T/all"; tree "$T/sep"
# Give one account an older database, so the accounts differ in what they reuse.
"$CLI" --documents "$T/all" --account cleo --quiet >/dev/null 2>&1
"$CLI" --documents "$T/sep" --account cleo --quiet >/dev/null 2>&1
for d in all sep; do
  f="$T/$d/The Lord of the Rings Online/Music/Folk/t2.abc"
  printf 'X:2\nT:Retitled\n' > "$f"; touch -d '@1600000500' "$f"
done
rm -f "$(files_of "$T/all" cleo)/SongbookData.preferred" "$(files_of "$T/sep" cleo)/SongbookData.preferred"
out=$("$CLI" --documents "$T/all" --all-accounts 2>"$T/err"); rc=$?
check "--all-accounts exits 0" [ $rc -eq 0 ]
check "--all-accounts prints a line per account in list order" [ "$out" = $'anna: Finished - 12 files checked!\nBert: Finished - 12 files checked!\ncleo: Finished - 12 files checked!' ]
check "--all-accounts reads each tune file once" grep -q '^12 tune files read for 3 accounts$' "$T/err"
g1="$T/one/The Lord of the Rings Online"; mkdir -p "$g1/Music" "$g1/PluginData/solo"
printf 'X:1\nT:Alone\n' > "$g1/Music/alone.abc"
"$CLI" --documents "$T/one" --all-accounts >/dev/null 2>"$T/err1"
check "--all-accounts: one file, one account in the singular" grep -qx '1 tune file read for 1 account' "$T/err1"
check "--all-accounts touches no marker" [ -z "$(find "$T/all" -name SongbookData.preferred)" ]
for a in anna Bert cleo; do
  "$CLI" --documents "$T/sep" --account "$a" --quiet >/dev/null 2>&1
  for f in SongbookData.csv SongbookData.plugindata; do
    check "--all-accounts: $a $f as a separate run writes it" cmp -s "$(files_of "$T/all" $a)/$f" "$(files_of "$T/sep" $a)/$f"
  done
done
# An error in one account leaves its files and lets the others go on.
cp "$(files_of "$T/all" Bert)/SongbookData.csv" "$T/bert.csv"
rm "$(files_of "$T/all" Bert)/SongbookData.plugindata"; mkdir "$(files_of "$T/all" Bert)/SongbookData.plugindata"
printf 'X:5\nT:Again\n' > "$T/all/The Lord of the Rings Online/Music/Reels/t5.abc"
out=$("$CLI" --documents "$T/all" --all-accounts 2>"$T/err"); rc=$?
check "an account's error: exit 1" [ $rc -eq 1 ]
check "an account's error names the account" grep -q '^tunecairn-cli: error: Bert: .*SongbookData.plugindata' "$T/err"
check "an account's error: the others go on" [ "$(echo "$out" | grep -c Finished)" -eq 2 ]
check "an account's error leaves its files" cmp -s "$(files_of "$T/all" Bert)/SongbookData.csv" "$T/bert.csv"
rmdir "$(files_of "$T/all" Bert)/SongbookData.plugindata"

# ---- --dry-run: reports in song order, changes nothing ----------------------
tree "$T/dry"
"$CLI" --documents "$T/dry" --quiet >/dev/null 2>&1
M="$T/dry/The Lord of the Rings Online/Music"
printf 'X:1\nT:Brand new\n' > "$M/Folk/a-new.abc"
rm "$M/Reels/t3.abc"
printf 'X:4\nT:Tune four, changed\n' > "$M/Folk/t4.abc"
snapshot() { find "$T/dry" -printf '%p %s %T@ %m\n' | sort; find "$T/dry" -type f -exec md5sum {} + | sort; }
snapshot > "$T/before"
out=$("$CLI" --documents "$T/dry" --dry-run 2>/dev/null); rc=$?
snapshot > "$T/after"
check "--dry-run exits 0" [ $rc -eq 0 ]
check "--dry-run reports added, changed and gone in song order" [ "$out" = $'+ /Folk/a-new.abc: Brand new\n~ /Folk/t4.abc: Tune 4 | Part two of 4 -> Tune four, changed\n- /Reels/t3.abc: Tune 3 | Part two of 3' ]
check "--dry-run leaves every file's bytes and times" cmp -s "$T/before" "$T/after"
check "--dry-run is stable" [ "$("$CLI" --documents "$T/dry" --dry-run 2>/dev/null)" = "$out" ]

# ---- --check: each kind of trouble -----------------------------------------
mkdir -p "$T/chk/The Lord of the Rings Online/PluginData/x"
C="$T/chk/The Lord of the Rings Online/Music"; mkdir -p "$C"
printf 'X:1\nT:Fine\n' > "$C/fine.abc"
printf 'T:Only a title\n' > "$C/nonumber.abc"
printf 'X:1\nK:D\nX:2\nT:Named\n' > "$C/untitled.abc"
printf 'X:3\nT:A\nX:3\nT:B\n' > "$C/twice.abc"
printf 'X:1\nT:Caf\xe9\n' > "$C/latin1.abc"
printf 'X:1\nT:fine\n' > "$C/caf$(printf '\xc3\xa9').abc"
printf 'X:1\nT:Say "hi" \\ now\n' > "$C/quoted.abc"
out=$("$CLI" --documents "$T/chk" --check 2>/dev/null); rc=$?
check "--check exits 3 when it finds something" [ $rc -eq 3 ]
for want in 'nonumber.abc: no X: line' 'untitled.abc: tune X:1 has no title' \
            'twice.abc: tune number 3 appears 2 times' 'latin1.abc: the title of tune X:1 is not valid UTF-8' \
            'non-ASCII bytes' "quoted.abc: the title of tune X:1 is changed to \"Say 'hi'  now\""; do
  check "--check finds: $want" grep -qF "$want" <<<"$out"
done
check "--check says nothing of a fine file" bash -c "! grep -q '^/fine.abc' <<<\"\$0\"" "$out"
check "--check ends with a summary" bash -c "tail -n 1 <<<\"\$0\" | grep -q '^6 findings in 6 of 7 files'" "$out"
rm "$C"/{nonumber,untitled,twice,latin1,quoted}.abc "$C/caf"*
"$CLI" --documents "$T/chk" --check >/dev/null 2>&1
check "--check exits 0 on a clean library" [ $? -eq 0 ]
check "--check writes nothing" [ -z "$(find "$T/chk/The Lord of the Rings Online/PluginData" -type f)" ]
# Hidden folders are left out by rule: named on one line, with the rule; a
# hidden file is a tune file like any other; neither is a finding.
mkdir -p "$C/.git/objects" "$C/Folk/.old"
printf 'X:1\nT:Old\n' > "$C/Folk/.old/old.abc"
printf 'X:1\nT:Dot\n' > "$C/.dot.abc"
out=$("$CLI" --documents "$T/chk" --check 2>/dev/null); rc=$?
check "--check: hidden folders are no finding" [ $rc -eq 0 ]
check "--check names the hidden folders left out, with the rule" \
  grep -qxF '2 hidden folders left out, as every hidden folder is (a name that starts with "."): /.git/, /Folk/.old/' <<<"$out"
check "--check: a hidden file is checked as a tune file" bash -c "tail -n 1 <<<\"\$0\" | grep -qx 'Nothing found in 2 files'" "$out"
rm -r "$C/.git" "$C/Folk" "$C/.dot.abc"
out=$("$CLI" --documents "$T/chk" --check 2>/dev/null)
check "--check without hidden folders says nothing of them" bash -c "! grep -q 'hidden' <<<\"\$0\"" "$out"

# ---- --watch: new, changed and removed files, a burst as one run ------------
tree "$T/w"
M="$T/w/The Lord of the Rings Online/Music"
W=$(files_of "$T/w" anna)
"$CLI" --documents "$T/w" --watch >"$T/wout" 2>"$T/werr" &
wpid=$!
runs() { grep -c 'Finished' "$T/wout"; }
check "--watch: the first run" wait_for 20 bash -c "[ \$(grep -c Finished '$T/wout') -ge 1 ]"
check "--watch: watching begins after the first run" wait_for 20 grep -q '^Watching' "$T/werr"
check "--watch: the end message carries the local time" grep -qE '^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\] Finished - 12 files checked!$' "$T/wout"
printf 'X:1\nT:Arrived later\n' > "$M/Folk/late.abc"
check "--watch: a new file makes a run" wait_for 20 grep -q '"Arrived later"' "$W/SongbookData.plugindata"
printf 'X:6\nT:Six, retitled and longer\n' > "$M/Folk/t6.abc"
check "--watch: a changed file makes a run" wait_for 20 grep -q '"Six, retitled and longer"' "$W/SongbookData.plugindata"
rm -rf "$M/Reels"
check "--watch: a removed folder makes a run" wait_for 20 bash -c "! grep -q '/Reels/' '$W/SongbookData.plugindata'"
sleep 1
before=$(runs)
mkdir -p "$M/Burst"
for i in $(seq 1 1000); do printf 'X:1\nT:B%d\n' "$i" > "$M/Burst/b$i.abc"; done
check "--watch: a burst of 1000 files is seen" wait_for 30 grep -q '"B1000"' "$W/SongbookData.plugindata"
sleep 3
check "--watch: the burst makes one run" [ $(( $(runs) - before )) -eq 1 ]
# The card taken out, its empty mount point left: the Songbook stays as it
# is, and the watch says why; the card back, a run follows.
cp "$W/SongbookData.plugindata" "$T/full"
mv "$M" "$M.card"; mkdir "$M"
check "--watch: an empty Music folder is refused and said" wait_for 20 grep -q 'holds no tune, while the Songbook holds songs' "$T/werr"
check "--watch: the Songbook is kept byte for byte" cmp -s "$T/full" "$W/SongbookData.plugindata"
rmdir "$M"; mv "$M.card" "$M"
printf 'X:1\nT:Card back\n' > "$M/back.abc"
check "--watch: the card back, a run follows" wait_for 20 grep -q '"Card back"' "$W/SongbookData.plugindata"
kill -INT $wpid
( sleep 10; kill -9 $wpid 2>/dev/null ) &
wait $wpid; rc=$?
check "--watch: Ctrl+C while waiting ends with exit 130" [ $rc -eq 130 ]
check "--watch: its last line says it ended" [ "$(tail -n 1 "$T/werr")" = "Watch ended." ]

# ---- SIGTERM (systemctl stop) ends the watch at once, whatever it is doing --
# terminate PID [SIGNAL [TIMES]]: sends SIGTERM, or SIGNAL TIMES times 0.1 s
# apart (a guard kills it after 10 s); sets rc and ms.
terminate() {
  local start guard k
  start=$(date +%s%N)
  for k in $(seq 1 "${3:-1}"); do
    [ "$k" -gt 1 ] && sleep 0.1
    kill -"${2:-TERM}" "$1" 2>/dev/null
  done
  ( sleep 10; kill -9 "$1" 2>/dev/null ) </dev/null >/dev/null 2>&1 &
  guard=$!
  wait "$1"; rc=$?
  kill $guard 2>/dev/null
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
}
# While its first run waits for another update's lock (held here with flock),
# and during a run: ended within 2 s, nothing changed.
tree "$T/term"
TW=$(files_of "$T/term" anna)
mkdir -p "$TW"
flock "$TW" sleep 60 </dev/null >/dev/null 2>&1 &
holder=$!
sleep 0.3
"$CLI" --documents "$T/term" --account anna --watch >/dev/null 2>"$T/terr" &
tpid=$!
wait_for 10 grep -q 'Waiting for another update' "$T/terr"
terminate $tpid
check "SIGTERM while the watch waits for a lock: ended in $ms ms, exit 0" bash -c "[ $rc -eq 0 ] && [ $ms -lt 2000 ]"
check "SIGTERM while the watch waits for a lock: no data file, nothing left beside the marker" [ "$(ls -A "$TW")" = SongbookData.preferred ]
pkill -P $holder 2>/dev/null; kill $holder 2>/dev/null; wait $holder 2>/dev/null

# A failed update in the watch of one account: its journal line names it.
tree "$T/wfail"
WF=$(files_of "$T/wfail" anna)
mkdir -p "$WF/SongbookData.plugindata"  # a folder in its place cannot be replaced
"$CLI" --documents "$T/wfail" --account anna --watch >/dev/null 2>"$T/wferr" &
tpid=$!
check "--watch of one account: a failure names the account" \
  wait_for 20 grep -q '^tunecairn-cli: error: anna: .*SongbookData.plugindata' "$T/wferr"
terminate $tpid

# During the first run: 40,000 new tunes keep it going for a while; the run
# holds the account's lock from its start to its commit, so the lock taken
# tells that it is under way. SIGTERM (a service stopped) ends the watch with
# 0; Ctrl+C, once or twice, with 130, as a stopped run.
tree "$T/termrun"
TR=$(files_of "$T/termrun" anna)
"$CLI" --documents "$T/termrun" --account anna --quiet >/dev/null 2>&1
cat "$TR/SongbookData.csv" "$TR/SongbookData.plugindata" >"$T/termrun.before"
M="$T/termrun/The Lord of the Rings Online/Music/Many"; mkdir -p "$M"
( cd "$M" && for i in $(seq 40000); do printf 'X:1\nT:Many %d\n' "$i" >"t$i.abc"; done )
for how in TERM:1:0 INT:1:130 INT:2:130; do
  sig=${how%%:*}; times=${how#*:}; times=${times%%:*}; want=${how##*:}
  what="SIG$sig$([ "$times" = 2 ] && echo ' twice') during the first run"
  "$CLI" --documents "$T/termrun" --account anna --watch >/dev/null 2>"$T/trerr" &
  tpid=$!
  n=0
  while flock -n "$TR" true && [ $n -lt 2000 ]; do n=$((n + 1)); sleep 0.005; done
  terminate $tpid "$sig" "$times"
  check "$what: ended in $ms ms, exit $want" bash -c "[ $rc -eq $want ] && [ $ms -lt 2000 ]"
  check "$what: both files as they were" cmp -s "$T/termrun.before" <(cat "$TR/SongbookData.csv" "$TR/SongbookData.plugindata")
  check "$what: no file left beside them" [ "$(ls -A "$TR" | tr '\n' ' ')" = "SongbookData.csv SongbookData.plugindata SongbookData.preferred SongbookData.written " ]
  check "$what: its last line says it ended" [ "$(tail -n 1 "$T/trerr")" = "Watch ended." ]
done

# ---- A time exactly one hour off: forgiven unless --exact-times, every mode --
# (a forgiven run stores the new time, so each try starts from a fresh tree)
n=0
for mode in "" --all-accounts --dry-run "--dry-run --all-accounts"; do
  for exact in "" --exact-times; do
    n=$((n + 1)); D="$T/hour$n"; tree "$D"
    "$CLI" --documents "$D" --all-accounts --quiet >/dev/null 2>&1
    f="$D/The Lord of the Rings Online/Music/Folk/t2.abc"
    sed -i 's/^T:Tune 2$/T:Tone 2/' "$f"; touch -d "@$((1600000020 + 3600))" "$f"  # same size, an hour on
    out=$("$CLI" --documents "$D" $mode $exact 2>/dev/null)
    case "$mode" in
      --dry-run*) seen=$(grep -c 'Tone 2' <<<"$out") ;;
      *) seen=$(grep -c '"Tone 2"' "$(files_of "$D" anna)/SongbookData.plugindata") ;;
    esac
    [ "$seen" -gt 0 ] && seen=1
    want=0; [ -n "$exact" ] && want=1
    check "one hour off, ${mode:-plain run} ${exact:-(forgiven)}: the new title $([ $want = 1 ] && echo read || echo not read)" [ "$seen" -eq $want ]
  done
done

# ---- --autostart: the watch service through systemctl --user ----------------
# A stand-in systemctl on the PATH records how it was called. SYSTEMCTL_FAIL:
# it fails as a whole; SYSTEMCTL_NOBUS: it makes the link but reaches no
# service manager, as in a terminal opened by su or in a container.
mkdir -p "$T/bin"
cat > "$T/bin/systemctl" <<'SH'
#!/bin/sh
echo "$*" >> "$SYSTEMCTL_LOG"
case "$*" in
  *is-enabled*) [ -e "$SYSTEMCTL_LOG.on" ] ;;
  *" enable "* | *" disable "*)
    [ -n "${SYSTEMCTL_FAIL:-}" ] && { printf 'Failed to connect to bus\nNo medium found\n' >&2; exit 1; }
    case "$*" in *" enable "*) touch "$SYSTEMCTL_LOG.on" ;; *) rm -f "$SYSTEMCTL_LOG.on" ;; esac ;;
  *" start "* | *" stop "*)
    [ -n "${SYSTEMCTL_NOBUS:-}" ] && { echo "Failed to connect to bus: No medium found" >&2; exit 1; } ;;
esac
exit 0
SH
chmod +x "$T/bin/systemctl"
export SYSTEMCTL_LOG="$T/systemctl.log"
PATH="$T/bin:$PATH" "$CLI" --autostart on >"$T/out" 2>"$T/err"
rc=$?
check "--autostart on: exit 0" [ $rc -eq 0 ]
check "--autostart on: enables and starts the user service" \
  bash -c "grep -qx -- '--user enable tunecairn-watch.service' '$SYSTEMCTL_LOG' && grep -qx -- '--user start tunecairn-watch.service' '$SYSTEMCTL_LOG'"
check "--autostart on: says so" grep -q 'tunecairn-watch.service is enabled and started' "$T/out"
PATH="$T/bin:$PATH" "$CLI" --autostart=off >/dev/null 2>&1
check "--autostart off: disables and stops it" \
  bash -c "grep -qx -- '--user disable tunecairn-watch.service' '$SYSTEMCTL_LOG' && grep -qx -- '--user stop tunecairn-watch.service' '$SYSTEMCTL_LOG'"
SYSTEMCTL_FAIL=1 PATH="$T/bin:$PATH" "$CLI" --autostart off >/dev/null 2>"$T/err"
rc=$?
check "--autostart: a failing systemctl is an error" [ $rc -eq 1 ]
check "--autostart: its message is passed on, with what to do instead" \
  bash -c "grep -q 'Failed to connect to bus; No medium found' '$T/err' && grep -q 'tunecairn-cli --all-accounts --watch' '$T/err'"
check "--autostart: the error is one line, without escaped line breaks" \
  bash -c "[ \$(wc -l < '$T/err') -eq 1 ] && ! grep -qF '\\x' '$T/err'"
# No service manager to start it now: the link is what was asked, so it is
# done, and the note says when it starts and how to have it now.
: > "$SYSTEMCTL_LOG"; rm -f "$SYSTEMCTL_LOG.on"
SYSTEMCTL_NOBUS=1 PATH="$T/bin:$PATH" "$CLI" --autostart on >"$T/out" 2>"$T/err"
rc=$?
check "--autostart on, no service manager: exit 0, the link made" bash -c "[ $rc -eq 0 ] && [ -e '$SYSTEMCTL_LOG.on' ]"
check "--autostart on, no service manager: enabled, starts at the next log-in" \
  grep -q 'tunecairn-watch.service is enabled: it starts at your next log-in' "$T/out"
check "--autostart on, no service manager: why not now, and how to start it now" \
  bash -c "grep -q 'Failed to connect to bus: No medium found' '$T/out' && grep -q 'systemctl --user start tunecairn-watch ' '$T/out' && grep -q 'tunecairn-cli --all-accounts --watch' '$T/out'"
check "--autostart on, no service manager: real line breaks, nothing on stderr" \
  bash -c "[ \$(wc -l < '$T/out') -ge 3 ] && ! grep -qF '\\x' '$T/out' && [ ! -s '$T/err' ]"
SYSTEMCTL_NOBUS=1 PATH="$T/bin:$PATH" "$CLI" --autostart off >"$T/out" 2>"$T/err"
rc=$?
check "--autostart off, no service manager: exit 0, disabled" \
  bash -c "[ $rc -eq 0 ] && [ ! -e '$SYSTEMCTL_LOG.on' ] && grep -q 'is disabled: it no longer starts at log-in' '$T/out'"
# A folder named relative to where the command is typed is remembered by its
# full path: the service reads it from the home folder.
tree "$T/rel docs"
cli_abs=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")
(cd "$T" && PATH="$T/bin:$PATH" "$cli_abs" --documents "rel docs" --autostart on >/dev/null 2>"$T/err")
check "--autostart on --documents RELATIVE: the folder remembered by its full path" \
  [ "$(cat "$XDG_CONFIG_HOME/tunecairn/documents")" = "$T/rel docs/" ]
mkdir -p "$T/nobin"; ln -sf "$(command -v env)" "$T/nobin/env"
PATH="$T/nobin" "$CLI" --autostart on >/dev/null 2>"$T/err"
rc=$?
check "--autostart without systemd: exit 1 and how to do it by hand" \
  bash -c "[ $rc -eq 1 ] && grep -q 'systemctl was not found' '$T/err' && grep -q 'tunecairn-cli --all-accounts --watch' '$T/err'"
"$CLI" --autostart maybe >/dev/null 2>"$T/err"
check "--autostart takes on or off only" [ $? -eq 2 ]
"$CLI" --autostart on --all-accounts >/dev/null 2>"$T/err"
check "--autostart goes alone" [ $? -eq 2 ]

# ---- --all-accounts --watch follows the home ---------------------------------
# The service's form: no --documents; the remembered choice as it is at each
# cycle; the accounts listed again at each cycle.
tree "$T/h1"; tree "$T/h2"
mkdir -p "$T/hc/tunecairn" "$T/home"
printf '%s/\n' "$T/h1" > "$T/hc/tunecairn/documents"
P1="$T/h1/The Lord of the Rings Online/PluginData"
HOME="$T/home" XDG_CONFIG_HOME="$T/hc" "$CLI" --all-accounts --watch >"$T/hout" 2>"$T/herr" &
hpid=$!
check "watch all: the first run serves every account" wait_for 20 bash -c "[ \$(grep -c 'Finished' '$T/hout') -ge 3 ]"
check "watch all: watching" wait_for 20 grep -q '^Watching' "$T/herr"
mkdir -p "$P1/dora"
printf 'X:1\nT:For Dora\n' > "$T/h1/The Lord of the Rings Online/Music/dora.abc"
check "watch all: an account made while watching is served" wait_for 20 grep -q '"For Dora"' "$(files_of "$T/h1" dora)/SongbookData.plugindata"
rm -rf "$P1/Bert"
before=$(grep -c 'anna: Finished' "$T/hout")
printf 'X:1\nT:After Bert\n' > "$T/h1/The Lord of the Rings Online/Music/later.abc"
check "watch all: a change after an account went makes a run" wait_for 20 bash -c "[ \$(grep -c 'anna: Finished' '$T/hout') -gt $before ]"
check "watch all: a deleted account is not made again" [ ! -e "$P1/Bert" ]
check "watch all: nor named as failing" bash -c "! grep -q 'Bert: Failed' '$T/hout'"
printf '%s/\n' "$T/h2" > "$T/hc/tunecairn/documents"
check "watch all: a game folder chosen later is served" wait_for 20 test -f "$(files_of "$T/h2" cleo)/SongbookData.plugindata"
check "watch all: and watched" wait_for 20 grep -q "^Watching $T/h2/" "$T/herr"
kill -INT $hpid
( sleep 10; kill -9 $hpid 2>/dev/null ) &
wait $hpid
check "watch all: Ctrl+C ends it with 130" [ $? -eq 130 ]

# ---- --band-fields: the band edition's filters, detected or chosen -----------
tree "$T/band"
bg="$T/band/The Lord of the Rings Online"
printf 'C:Bach\nZ:Me\n' >> "$bg/Music/Folk/t2.abc"; touch -d '@1600000020' "$bg/Music/Folk/t2.abc"
"$CLI" --documents "$T/band" --account anna --quiet >/dev/null 2>&1
check "band fields: not without the band edition" bash -c "! grep -q Partcounts '$(files_of "$T/band" anna)/SongbookData.plugindata'"
mkdir -p "$bg/plugins/ChiranBB"; : > "$bg/plugins/ChiranBB/SongbookBB.plugin"
"$CLI" --documents "$T/band" --account anna --quiet >/dev/null 2>&1
check "band fields: with the band edition installed (any letter case)" grep -q '\["Artist"\] = "Bach"' "$(files_of "$T/band" anna)/SongbookData.plugindata"
check "band fields: a part count per song" grep -q '\["Partcounts"\] = "B"' "$(files_of "$T/band" anna)/SongbookData.plugindata"
"$CLI" --documents "$T/band" --account anna --band-fields=off --quiet >/dev/null 2>&1
check "band fields: --band-fields off overrides the detection" bash -c "! grep -q Partcounts '$(files_of "$T/band" anna)/SongbookData.plugindata'"
rm -r "$bg/plugins"
"$CLI" --documents "$T/band" --account anna --band-fields on --quiet >/dev/null 2>&1
check "band fields: --band-fields on without the band edition" grep -q Partcounts "$(files_of "$T/band" anna)/SongbookData.plugindata"
mkdir -p "$XDG_CONFIG_HOME/tunecairn"; printf 'on\n' > "$XDG_CONFIG_HOME/tunecairn/band-fields"
"$CLI" --documents "$T/band" --all-accounts --quiet >/dev/null 2>&1
check "band fields: the window's remembered choice serves every account" grep -q Partcounts "$(files_of "$T/band" cleo)/SongbookData.plugindata"
"$CLI" --documents "$T/band" --account anna --band-fields auto --quiet >/dev/null 2>&1
check "band fields: auto still follows the remembered choice" grep -q Partcounts "$(files_of "$T/band" anna)/SongbookData.plugindata"
rm "$XDG_CONFIG_HOME/tunecairn/band-fields"
"$CLI" --documents "$T/band" --band-fields maybe >/dev/null 2>"$T/berr"; rc=$?
check "band fields: an unknown value is a usage error" [ $rc -eq 2 ]
check "band fields: naming the values" grep -q "takes on, off or auto, not 'maybe'" "$T/berr"
# --check and --dry-run weigh what a run with the same setting would write.
constants() { sed -n 's/.*(\([0-9]*\) of [0-9]*: each folder.*/\1/p' "$1"; }
"$CLI" --documents "$T/band" --check --band-fields on >"$T/bcheck-on" 2>&1; rc=$?
check "band fields: with --check" [ $rc -ne 2 ]
"$CLI" --documents "$T/band" --check >"$T/bcheck-off" 2>&1
check "band fields: --check counts their texts in the game's limit" \
  [ "$(constants "$T/bcheck-on")" -gt "$(constants "$T/bcheck-off")" ]
"$CLI" --documents "$T/band" --account anna --band-fields off --quiet >/dev/null 2>&1
"$CLI" --documents "$T/band" --account anna --dry-run --band-fields on >"$T/bdry" 2>&1; rc=$?
check "band fields: with --dry-run, the files a run with them would read again" \
  bash -c "[ $rc -eq 0 ] && grep -q '12 files read again and unchanged' '$T/bdry'"
"$CLI" --documents "$T/band" --account anna --dry-run >"$T/bdry" 2>&1
check "band fields: ... and none without them" bash -c "! grep -q 'read again' '$T/bdry'"
"$CLI" --documents "$T/band" --list-accounts --band-fields on >/dev/null 2>&1; rc=$?
check "band fields: not with --list-accounts" [ $rc -eq 2 ]
check "band fields: --help explains it" bash -c "'$CLI' --help | grep -q -- '--band-fields on|off|auto'"

exit $fail
