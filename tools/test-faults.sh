#!/usr/bin/env bash
# Fault injection against the terminal updater: write errors at every stage,
# kills at random moments, files that become unreadable, hostile and huge
# inputs. Whatever happens, both data files are the old ones or complete new
# ones. Prints one line per check; the counts go to docs/reliability.md.
set -u
cd "$(dirname "$0")/.."
root=$PWD
CLI="$root/build-test/src/tunecairn-cli"
RUN="$root/build-test/bench/bench_run"
T=$(mktemp -d /tmp/tunecairn-faults.XXXXXX)
chmod 755 "$T"
trap 'chmod -R u+rwX "$T" 2>/dev/null; rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"  # where --documents is remembered
. tests/support/check.sh
no_temps() { [ -z "$(ls -A "$1" | grep -v '^SongbookData\.\(csv\|plugindata\|preferred\|written\)$')" ]; }
has_temps() { ! no_temps "$1"; }

# A tree of a few hundred tunes and its account.
make_tree() {  # make_tree DOCS FILES
  local m="$1/The Lord of the Rings Online/Music"
  mkdir -p "$1/The Lord of the Rings Online/PluginData/acc/AllServers"
  for d in $(seq 1 $(( $2 / 50 + 1 ))); do mkdir -p "$m/Folder $d"; done
  for i in $(seq 1 "$2"); do
    printf 'X:%d\nT:Tune number %d\nK:D\n|:abc def:|\n' "$i" "$i" > "$m/Folder $(( i % ($2 / 50 + 1) + 1 ))/t$i.abc"
  done
}
retitle() {  # retitle DOCS WORD: every tune gets a new title and time
  find "$1/The Lord of the Rings Online/Music" -name '*.abc' -exec sed -i "s/^T:[A-Za-z]* /T:$2 /" {} +
  find "$1/The Lord of the Rings Online/Music" -name '*.abc' -exec touch -d '@1700000000' {} +
}
acc() { echo "$1/The Lord of the Rings Online/PluginData/acc/AllServers"; }

# ---- Write errors at every stage: a file size limit at many sizes ----------
D="$T/fsize"; make_tree "$D" 300
"$CLI" --documents "$D" --quiet >/dev/null 2>&1
A=$(acc "$D")
cp "$A/SongbookData.csv" "$T/old.csv"; cp "$A/SongbookData.plugindata" "$T/old.pd"
retitle "$D" Changed
cp -r "$D" "$T/fsize-ref"; "$CLI" --documents "$T/fsize-ref" --quiet >/dev/null 2>&1
new_pd=$(stat -c %s "$(acc "$T/fsize-ref")/SongbookData.plugindata")
new_db=$(stat -c %s "$(acc "$T/fsize-ref")/SongbookData.csv")
# Every limit below the new data file's size fails one of the two writes.
sizes="0 1 2 100 4095 4096 8192 $((new_db - 1)) $new_db $((new_db + 1)) $((new_db / 2)) $((new_pd / 3)) $((new_pd / 2)) $((new_pd - 4096)) $((new_pd - 1))"
tried=0; bad=0
for s in $sizes; do
  tried=$((tried + 1))
  # stderr goes through a pipe: the limit would cut a file short too.
  prlimit --fsize="$s" -- "$CLI" --documents "$D" --quiet 2>&1 >/dev/null | cat > "$T/err"
  rc=${PIPESTATUS[0]}
  if [ $rc -ne 1 ] || ! grep -q 'SongbookData\.\(csv\|plugindata\)' "$T/err" || ! grep -qi 'too large' "$T/err" ||
     ! cmp -s "$A/SongbookData.csv" "$T/old.csv" || ! cmp -s "$A/SongbookData.plugindata" "$T/old.pd" || ! no_temps "$A"; then
    echo "  size limit $s: exit $rc, $(cat "$T/err")"; bad=$((bad + 1))
  fi
done
check "write errors at $tried size limits leave both files whole" [ $bad -eq 0 ]
prlimit --fsize="$new_pd" -- "$CLI" --documents "$D" --quiet >/dev/null 2>&1
check "a limit the files fit in lets the run finish" cmp -s "$A/SongbookData.plugindata" "$(acc "$T/fsize-ref")/SongbookData.plugindata"
echo "fsize_tries=$tried" > "$T/counts"

# ---- Killed at random moments ----------------------------------------------
D="$T/kill"; make_tree "$D" 2000
"$CLI" --documents "$D" --quiet >/dev/null 2>&1
A=$(acc "$D")
cp "$A/SongbookData.csv" "$T/k-old.csv"; cp "$A/SongbookData.plugindata" "$T/k-old.pd"
cp -r "$D" "$T/kill-ref"; retitle "$T/kill-ref" Killed
"$CLI" --documents "$T/kill-ref" --quiet >/dev/null 2>&1
R=$(acc "$T/kill-ref")
kills=30; mixed=0; partial=0; outcomes_new=0
retitle "$D" Killed
for i in $(seq 1 $kills); do
  cp "$T/k-old.csv" "$A/SongbookData.csv"; cp "$T/k-old.pd" "$A/SongbookData.plugindata"
  "$CLI" --documents "$D" --quiet >/dev/null 2>&1 &
  pid=$!
  sleep "0.$(printf '%03d' $(( (RANDOM % 600) )))"
  kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null
  for f in csv plugindata; do
    old="$T/k-old.${f/plugindata/pd}"
    if cmp -s "$A/SongbookData.$f" "$R/SongbookData.$f"; then outcomes_new=$((outcomes_new + 1))
    elif ! cmp -s "$A/SongbookData.$f" "$old"; then partial=$((partial + 1)); echo "  kill $i: SongbookData.$f is neither old nor new"; fi
  done
done
check "$kills kills: every data file old or complete new" [ $partial -eq 0 ]
has_temps "$A" && killed_temps=1 || killed_temps=0
# The sweep is only shown working when there was something to sweep: a
# killed writer's file is planted beside whatever the kills left.
sleep 0 & dead=$!; wait $dead
printf 'half' > "$A/SongbookData.csv.tmp$dead-0"
printf 'half' > "$A/SongbookData.plugindata.tmp$dead-1"
check "temporary files lie there before the next run" has_temps "$A"
"$CLI" --documents "$D" --quiet >/dev/null 2>&1
check "the run after the kills succeeds" cmp -s "$A/SongbookData.plugindata" "$R/SongbookData.plugindata"
check "the run after the kills clears leftovers" no_temps "$A"
echo "kills=$kills kills_new_files=$outcomes_new kills_left_temps=$killed_temps" >> "$T/counts"

# ---- Several runs of one account at once ------------------------------------
# A second run waits for the first (one lock per account); none fails, none
# removes another's temporary files, and the files equal a single run's.
D="$T/conc"; make_tree "$D" 400
"$CLI" --documents "$D" --quiet >/dev/null 2>&1
A=$(acc "$D")
cp "$A/SongbookData.csv" "$T/c-old.csv"; cp "$A/SongbookData.plugindata" "$T/c-old.pd"
retitle "$D" Together
cp -a "$D" "$T/conc-ref"; cp "$T/c-old.csv" "$(acc "$T/conc-ref")/SongbookData.csv"
"$CLI" --documents "$T/conc-ref" --quiet >/dev/null 2>&1
R=$(acc "$T/conc-ref")
rounds=20; failed=0; differ=0; temps=0; waited=0
for n in 3 5; do
  for r in $(seq 1 $rounds); do
    cp "$T/c-old.csv" "$A/SongbookData.csv"; cp "$T/c-old.pd" "$A/SongbookData.plugindata"
    [ $((r % 4)) = 0 ] && rm -f "$A/SongbookData.csv"  # no database yet
    pids=()
    for k in $(seq 1 $n); do "$CLI" --documents "$D" >/dev/null 2>"$T/c$k.err" & pids+=($!); done
    for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
    for k in $(seq 1 $n); do grep -q 'Waiting for another update of acc' "$T/c$k.err" && waited=$((waited + 1)); done
    cmp -s "$A/SongbookData.plugindata" "$R/SongbookData.plugindata" || differ=$((differ + 1))
    cmp -s "$A/SongbookData.csv" "$R/SongbookData.csv" || differ=$((differ + 1))
    no_temps "$A" || temps=$((temps + 1))
  done
done
check "$((2 * rounds)) rounds of 3 and 5 runs at once: every run exits 0" [ $failed -eq 0 ]
check "runs at once: the files equal a single run's" [ $differ -eq 0 ]
check "runs at once: no temporary file left" [ $temps -eq 0 ]
check "runs at once: later runs say that they wait ($waited did)" [ $waited -gt 0 ]
# A run killed while it holds the lock does not block the next one.
D2="$T/conc-kill"; make_tree "$D2" 3000
"$CLI" --documents "$D2" --quiet >/dev/null 2>&1 & pid=$!
sleep 0.3; kill -9 $pid 2>/dev/null; wait $pid 2>/dev/null
timeout 60 "$CLI" --documents "$D2" --quiet >/dev/null 2>"$T/err"; rc=$?
check "a run killed holding the lock blocks no later run" [ $rc -eq 0 ]
# Kills among concurrent runs: the files stay old or complete new.
ckills=10; cpartial=0
for i in $(seq 1 $ckills); do
  cp "$T/c-old.csv" "$A/SongbookData.csv"; cp "$T/c-old.pd" "$A/SongbookData.plugindata"
  pids=()
  for k in 1 2 3; do "$CLI" --documents "$D" --quiet >/dev/null 2>&1 & pids+=($!); done
  sleep "0.$(printf '%03d' $(( RANDOM % 400 )))"
  kill -9 "${pids[$(( RANDOM % 3 ))]}" 2>/dev/null
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  for f in csv plugindata; do
    cmp -s "$A/SongbookData.$f" "$R/SongbookData.$f" || cmp -s "$A/SongbookData.$f" "$T/c-old.${f/plugindata/pd}" ||
      { cpartial=$((cpartial + 1)); echo "  concurrent kill $i: SongbookData.$f is neither old nor new"; }
  done
done
check "$ckills kills among runs at once: every data file old or complete new" [ $cpartial -eq 0 ]
echo "concurrent_rounds=$((2 * rounds)) concurrent_waits=$waited concurrent_kills=$ckills" >> "$T/counts"

# ---- A web of linked folders: linear work -----------------------------------
D="$T/web"; mkdir -p "$D/The Lord of the Rings Online/PluginData/acc"
W="$T/webtree"
for i in $(seq 0 22); do mkdir -p "$W/L$i"; printf 'X:%d\nT:Level %d\n' $i $i > "$W/L$i/t.abc"; done
for i in $(seq 0 21); do ln -s "$W/L$((i + 1))" "$W/L$i/a"; ln -s "$W/L$((i + 1))" "$W/L$i/b"; done
ln -s "$W/L0" "$D/The Lord of the Rings Online/Music"
stats=$("$RUN" 1 -- timeout 20 "$CLI" --documents "$D" --quiet); rc=$?
web_s=$(echo "$stats" | awk '{print $2}'); web_mb=$(( $(echo "$stats" | awk '{print $3}') / 1024 ))
check "a 22-level web of links: the run finishes (${web_s} s, ${web_mb} MB)" [ $rc -eq 0 ]
# Linear work: each level is reached a few times at most, never once per way through the web.
web_songs=$(wc -l < "$(acc "$D")/SongbookData.csv")
check "a 22-level web of links: a few songs a level, not one a way ($web_songs)" [ "$web_songs" -le $(( 23 * 5 )) ]
check "a 22-level web of links: every level listed" grep -q '"Level 22"' "$(acc "$D")/SongbookData.plugindata"
echo "web_seconds=$web_s web_mb=$web_mb" >> "$T/counts"

# A real chain of 200 folders with 4 links to each level: every folder is
# walked a few times in all, not once per link above it (801 for the last).
D="$T/chain"; mkdir -p "$D/The Lord of the Rings Online/PluginData/acc"
M="$D/The Lord of the Rings Online/Music"; L="$M/Chain"; mkdir -p "$M/Ways"
for i in $(seq 0 199); do
  L="$L/L$i"; mkdir -p "$L"; printf 'X:%d\nT:Link %d\n' $i $i > "$L/t.abc"
  for j in 1 2 3 4; do ln -s "$L" "$M/Ways/w${i}_$j"; done
done
stats=$("$RUN" 1 -- timeout 60 "$CLI" --documents "$D" --quiet); rc=$?
chain_s=$(echo "$stats" | awk '{print $2}')
chain_songs=$(wc -l < "$(acc "$D")/SongbookData.csv")
check "a 200-folder chain with 4 links to each level: the run finishes (${chain_s} s)" [ $rc -eq 0 ]
check "a 200-folder chain with 4 links to each level: at most 5 walks a folder ($chain_songs songs)" [ "$chain_songs" -le $(( 200 * 5 + 1 )) ]
check "a 200-folder chain with 4 links to each level: the last level listed" grep -q '"Link 199"' "$(acc "$D")/SongbookData.plugindata"
echo "chain_seconds=$chain_s chain_songs=$chain_songs" >> "$T/counts"

# ---- As an unprivileged user: files and folders that cannot be used --------
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; }
  D="$T/priv"; make_tree "$D" 60
  chmod -R a+rwX "$T/priv"; chmod a+rx "$T"
  A=$(acc "$D")
  as_nobody "$CLI" --documents "$D" --quiet >/dev/null 2>&1
  cp "$A/SongbookData.csv" "$T/p-old.csv"; cp "$A/SongbookData.plugindata" "$T/p-old.pd"
  M="$D/The Lord of the Rings Online/Music"
  victim="$M/Folder 1/t50.abc"
  # A root-only tune (a "sudo cp"), changed since the last run, beside an
  # edited tune and a new one.
  touch -d '@1700000000' "$victim"; chmod 000 "$victim"
  printf 'X:49\nT:Edited meanwhile\n' > "$M/Folder 2/t49.abc"
  printf 'X:61\nT:Newly added\n' > "$M/Folder 2/t61.abc"
  as_nobody "$CLI" --documents "$D" >"$T/out" 2>"$T/err"; rc=$?
  check "unreadable tune: the run finishes" bash -c "[ $rc -eq 0 ] && grep -qx 'Finished - 61 files checked!' '$T/out'"
  check "unreadable tune: named with its reason" \
    grep -qF "  /Folder 1/t50.abc: the file cannot be read: Permission denied (its last known tunes are kept)" "$T/err"
  check "unreadable tune: its known tunes stay in the Songbook" grep -qF '"Tune number 50"' "$A/SongbookData.plugindata"
  check "unreadable tune: the other tunes are written" \
    bash -c "grep -qF '\"Newly added\"' '$A/SongbookData.plugindata' && grep -qF '\"Edited meanwhile\"' '$A/SongbookData.plugindata'"
  check "unreadable tune: its cache line stays as it was" \
    bash -c "[ \"\$(grep -F '\"t50.abc\"' '$A/SongbookData.csv')\" = \"\$(grep -F '\"t50.abc\"' '$T/p-old.csv')\" ]"
  out=$(as_nobody "$CLI" --documents "$D" --check 2>/dev/null)
  check "unreadable tune: --check names it" grep -qF "/Folder 1/t50.abc: left out: the file cannot be read: Permission denied" <<<"$out"
  chmod 644 "$victim"; rm "$M/Folder 2/t61.abc"

  chmod 000 "$D/The Lord of the Rings Online/Music/Folder 2"
  out=$(as_nobody "$CLI" --documents "$D" 2>"$T/err"); rc=$?
  check "unreadable music folder: its tunes are left out, no error" \
    bash -c "[ $rc -eq 0 ] && [ '$out' = 'Finished - 30 files checked!' ] && ! grep -q error: '$T/err'"
  check "unreadable music folder: named with its reason" \
    grep -qxF "  /Folder 2/: the folder cannot be listed: Permission denied" "$T/err"
  chmod 777 "$D/The Lord of the Rings Online/Music/Folder 2"
  cp "$A/SongbookData.csv" "$T/p-old.csv"; cp "$A/SongbookData.plugindata" "$T/p-old.pd"

  chmod 444 "$A/SongbookData.preferred"; chmod 555 "$A"
  as_nobody "$CLI" --documents "$D" --quiet >/dev/null 2>"$T/err"; rc=$?
  check "read-only AllServers and marker: exit 1" [ $rc -eq 1 ]
  # The marker already names the account, so the run has no reason to touch it.
  check "read-only marker: left as it was, no error about it" \
    bash -c "[ -f '$A/SongbookData.preferred' ] && [ ! -s '$A/SongbookData.preferred' ] && ! grep -q SongbookData.preferred '$T/err'"
  check "read-only folder: the save error names the file" grep -q "SongbookData.csv" "$T/err"
  check "read-only folder: files unchanged" bash -c "cmp -s '$A/SongbookData.csv' '$T/p-old.csv' && cmp -s '$A/SongbookData.plugindata' '$T/p-old.pd'"
  chmod 755 "$A"; chmod 644 "$A/SongbookData.preferred"; chmod -R a+rwX "$A"

  rm "$A/SongbookData.preferred"; mkdir "$A/SongbookData.preferred"; chmod a+rwx "$A/SongbookData.preferred"
  out=$(as_nobody "$CLI" --documents "$D" --quiet 2>"$T/err"); rc=$?
  check "marker path taken by a folder: the error is shown" grep -q "SongbookData.preferred" "$T/err"
  check "marker path taken by a folder: the run still finishes" [ "$out" = "Finished - 60 files checked!" ]
  rmdir "$A/SongbookData.preferred"

  chmod 555 "$D/The Lord of the Rings Online/PluginData/acc"; rm -rf "$A"
  as_nobody "$CLI" --documents "$D" --quiet >/dev/null 2>"$T/err"; rc=$?
  check "read-only account folder: exit 1 with the path" bash -c "[ $rc -eq 1 ] && grep -q 'AllServers' '$T/err'"
  chmod 755 "$D/The Lord of the Rings Online/PluginData/acc"
else
  echo "skip unprivileged checks: needs root, setpriv and the user nobody"
fi

# ---- Huge and odd inputs ----------------------------------------------------
D="$T/odd"; make_tree "$D" 10
M="$D/The Lord of the Rings Online/Music"
yes 'abc|def ghi % T:no' | head -c 300M > "$M/huge.txt"
printf 'X:1\nT:after the bulk\n' >> "$M/huge.txt"
deep="$M"; for i in $(seq 1 300); do deep="$deep/d"; done; mkdir -p "$deep"; printf 'X:7\nT:Deep\n' > "$deep/deep.abc"
mkdir -p "$M/Crowded"; (cd "$M/Crowded" && seq -f 'f%g.abc' 1 100000 | xargs touch)
ln -s "$M" "$M/Folder 1/loop"; mkfifo "$M/x.abc"
{ printf 'X:9\nT:'; head -c 100M /dev/zero | tr '\0' 'x'; printf '\n'; } > "$M/one-long-title.abc"
stats=$("$RUN" 1 -- "$CLI" --documents "$D" --quiet); rc=$?
rss_mb=$(( $(echo "$stats" | awk '{print $3}') / 1024 ))
check "huge, deep, crowded, looped and FIFO inputs: the run finishes" [ $rc -eq 0 ]
check "huge inputs: memory stays bounded (${rss_mb} MB with the sanitizers)" [ "$rss_mb" -lt 400 ]
check "the huge file's tune is found" grep -q '"after the bulk"' "$(acc "$D")/SongbookData.plugindata"
check "the deep file is found" grep -q '"Deep"' "$(acc "$D")/SongbookData.plugindata"
check "a 100 MB title line is cut at 64 KiB in both files" bash -c "grep -q '\"xxxxxxxx' '$(acc "$D")/SongbookData.plugindata' && [ \$(awk 'length > 66000' '$(acc "$D")/SongbookData.plugindata' '$(acc "$D")/SongbookData.csv' | wc -l) -eq 0 ]"
echo "huge_rss_mb=$rss_mb" >> "$T/counts"

# ---- Hostile names and titles: the data file stays one table of data -------
D="$T/hostile"; make_tree "$D" 2
M="$D/The Lord of the Rings Online/Music"
printf 'X:1\nT:He said "hi" \\ ]] end\r\nX:2\nT:]] ) os.exit(1) --[[\nX:3\nT:100%% sure\n' > "$M/]]x.abc"
for n in 'q"uote.abc' 'back\slash.abc' $'new\nline.abc' $'tab\tname.abc'; do printf 'X:1\nT:bad\n' > "$M/$n"; done
"$CLI" --documents "$D" --quiet >/dev/null 2>&1
check "hostile inputs: run finishes" [ -s "$(acc "$D")/SongbookData.plugindata" ]
cat > "$T/check.lua" <<'LUA'
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
assert(type(t) == "table" and type(t.Songs) == "table" and type(t.Directories) == "table")
local names = {}
for _, s in ipairs(t.Songs) do for _, tr in ipairs(s.Tracks) do names[#names + 1] = s.Filename .. ":" .. tr.Name end end
local got = table.concat(names, "|")
local want = "]]x:He said 'hi'  ]] end|]]x:]] ) os.exit(1) --[[|]]x:100|t1:Tune number 1|t2:Tune number 2"
if got ~= want then error("got " .. got) end
LUA
check "hostile inputs: lua5.1 loads one table with the titles as data" lua5.1 "$T/check.lua" "$(acc "$D")/SongbookData.plugindata"
check "hostile names never reach the files" bash -c "! grep -q 'bad' '$(acc "$D")/SongbookData.csv'"

# ---- Special files and links where the marker goes ---------------------------
# The marker is renamed into place: a FIFO there cannot stall the run, and a
# hard or symbolic link there cannot pass a write on to its other file.
D="$T/special"; make_tree "$D" 5
A=$(acc "$D")
printf 'keep me' > "$T/outside"
for kind in fifo hard symbolic; do
  rm -f "$A/SongbookData.preferred"
  case $kind in
    fifo) mkfifo "$A/SongbookData.preferred" ;;
    hard) ln "$T/outside" "$A/SongbookData.preferred" ;;
    symbolic) ln -s "$T/outside" "$A/SongbookData.preferred" ;;
  esac
  timeout 20 "$CLI" --documents "$D" --quiet >/dev/null 2>"$T/err"; rc=$?
  check "a $kind marker: the run ends at once and finishes" [ $rc -eq 0 ]
  check "a $kind marker: replaced by a new empty file" \
    bash -c "[ -f '$A/SongbookData.preferred' ] && [ ! -L '$A/SongbookData.preferred' ] && [ ! -s '$A/SongbookData.preferred' ] && [ \$(stat -c %h '$A/SongbookData.preferred') -eq 1 ]"
  check "a $kind marker: the file it led to keeps its bytes" [ "$(cat "$T/outside")" = "keep me" ]
done
# A FIFO named like a tune is left out and reported, never read.
mkfifo "$D/The Lord of the Rings Online/Music/Folder 1/pipe.abc"
timeout 20 "$CLI" --documents "$D" >/dev/null 2>"$T/err"; rc=$?
check "a FIFO among the tunes: the run ends at once and finishes" [ $rc -eq 0 ]
check "a FIFO among the tunes: reported" grep -q '/Folder 1/pipe.abc: it is not a regular file' "$T/err"

# ---- A library just over what the game's Lua can load ----------------------
# 20 folders of one file with 7,000 tunes of their own number and title: 18
# folders fit. The data file must still load, and every way of running says
# what was left out.
D="$T/lualimit"; make_tree "$D" 0
M="$D/The Lord of the Rings Online/Music"; rm -rf "$M"/*
for f in $(seq 10 29); do
  mkdir -p "$M/F$f"
  awk -v f=$f 'BEGIN { for (k = 0; k < 7000; k++) { n = f * 7000 + k; printf "X:%d\nT:T%d\n", n, n } }' > "$M/F$f/t.abc"
done
"$CLI" --documents "$D" >/dev/null 2>"$T/err"; rc=$?
cat > "$T/count.lua" <<'LUA'
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
print(#t.Songs)
LUA
check "over the Lua limit: the run finishes" [ $rc -eq 0 ]
check "over the Lua limit: lua5.1 loads the 18 folders that fit" [ "$(lua5.1 "$T/count.lua" "$(acc "$D")/SongbookData.plugindata")" = 18 ]
check "over the Lua limit: the run says how many songs the game can hold" grep -q "can hold only the first 18 tune files.*the 2 from \"/F28/t.abc\" on are left out" "$T/err"
check "over the Lua limit: the left-out folders are listed" grep -q '^  /F29/: left out of the Songbook' "$T/err"
"$CLI" --documents "$D" --dry-run >/dev/null 2>"$T/err"
check "over the Lua limit: --dry-run says so" grep -q "can hold only the first 18 tune files" "$T/err"
"$CLI" --documents "$D" --check >"$T/out" 2>/dev/null; rc=$?
check "over the Lua limit: --check lists the left-out folders and how close the library is" \
  bash -c "[ $rc -eq 3 ] && grep -q '^/F28/: left out of the Songbook' '$T/out' && grep -q 'needs 287029 of the 262143 .*(109%)' '$T/out'"

cat "$T/counts" > "$root/build-test/fault-counts.txt"
exit $fail
