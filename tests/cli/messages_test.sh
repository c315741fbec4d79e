#!/usr/bin/env bash
# What the terminal updater tells the player: what a run left out and
# changed, why it refused to run, which game folder it uses, and its
# command line's forms. Each case on a small temporary tree.
set -u
CLI=${1:?path to tunecairn-cli}
WIN=${2:-}  # the Linux window program, when built
T=$(mktemp -d /tmp/tunecairn-messages-test.XXXXXX)
trap 'chmod -R u+rwX "$T" 2>/dev/null; rm -rf "$T"' EXIT
export XDG_CONFIG_HOME="$T/config"
. "$(dirname "$0")/../support/check.sh"
exits() { [ "$rc" -eq "$1" ]; }  # exits CODE: the last command's exit code, kept in rc

game() {  # game DOCS [ACCOUNT]: a game folder with two tunes
  local g="$1/The Lord of the Rings Online"
  mkdir -p "$g/Music/Folk"
  [ -n "${2:-}" ] && mkdir -p "$g/PluginData/$2"
  printf 'X:1\nT:Morpeth Rant\n' > "$g/Music/Folk/a.abc"
  printf 'X:2\nT:Second\n' > "$g/Music/b.abc"
}
acc() { echo "$1/The Lord of the Rings Online/PluginData/$2/AllServers"; }

# ---- A completed run's report: stdout keeps the end message alone ----------
game "$T/r" Anna
out=$("$CLI" --documents "$T/r" 2>"$T/err"); rc=$?
check "report: exit 0" [ $rc -eq 0 ]
check "report: stdout holds the end message alone" [ "$out" = "Finished - 2 files checked!" ]
check "report: the counts" grep -qx 'Tune files: 2 added, 0 removed, 0 changed, 0 unchanged' "$T/err"
check "report: the data file's path" grep -qxF "Songbook data file: $(acc "$T/r" Anna)/SongbookData.plugindata" "$T/err"
check "report: what to type in the game" grep -q '/plugins load Songbook' "$T/err"
printf 'X:1\nT:Retitled\n' > "$T/r/The Lord of the Rings Online/Music/Folk/a.abc"
touch -d '@1700000000' "$T/r/The Lord of the Rings Online/Music/Folk/a.abc"
"$CLI" --documents "$T/r" >/dev/null 2>"$T/err"
check "report: a changed file" grep -qx 'Tune files: 0 added, 0 removed, 1 changed, 1 unchanged' "$T/err"
"$CLI" --documents "$T/r" >/dev/null 2>"$T/err"
check "report: a run that changes nothing says so" grep -qx 'Songbook already up to date' "$T/err"
check "report: ... in place of the writing steps" bash -c "! grep -q '^Writing' '$T/err'"
check "report: ... and still counts" grep -qx 'Tune files: 0 added, 0 removed, 0 changed, 2 unchanged' "$T/err"
"$CLI" --documents "$T/r" --quiet >/dev/null 2>"$T/err"
check "report: --quiet says nothing" [ ! -s "$T/err" ]

# ---- Entries left out are named ------------------------------------------
game "$T/l" Anna
M="$T/l/The Lord of the Rings Online/Music"
printf 'X:1\n' > "$M/say \"hi\".abc"
mkdir -p "$M/back\\slash"; printf 'X:1\n' > "$M/back\\slash/x.abc"
printf 'X:1\n' > "$M/tab$(printf '\t')name.abc"
printf 'X:1\n' > "$M/bad\"name.mid"  # not a tune file: not worth a word
"$CLI" --documents "$T/l" >/dev/null 2>"$T/err"; rc=$?
check "left out: the run still finishes" [ $rc -eq 0 ]
check "left out: counted" grep -q '^tunecairn-cli: warning: 3 entries left out of the Songbook:$' "$T/err"
check "left out: a name with a quote" grep -qF '  /say "hi".abc: its name holds a character the data files cannot hold' "$T/err"
check "left out: a folder" grep -qF '  /back\slash/: its name holds' "$T/err"
check "left out: control bytes shown escaped" grep -qF '/tab\x09name.abc' "$T/err"

# ---- Songs the plug-in cannot reach or play are named ----------------------
game "$T/p" Anna
P="$T/p/The Lord of the Rings Online/Music"
printf 'X:1\nT:Two\n' > "$P/Two  Spaces.abc"
mkdir -p "$P/AB/B/C"; printf 'X:1\n' > "$P/AB/B/x.abc"; printf 'X:1\n' > "$P/AB/B/C/y.abc"
"$CLI" --documents "$T/p" >/dev/null 2>"$T/err"; rc=$?
check "cannot play: the run still finishes" exits 0
check "cannot play: counted" grep -qx 'tunecairn-cli: warning: the Songbook cannot reach or play 2 tune files:' "$T/err"
check "cannot play: the blanks named" grep -qF '  /Two  Spaces.abc: the name has blanks in a row' "$T/err"
check "cannot play: the folder the list cannot open named" grep -qF '  /AB/B/C/y.abc: the Songbook'"'"'s folder list cannot open its folder /AB/B/C/' "$T/err"
check "cannot play: the plug-ins' model agrees" bash -c "lua5.1 '$(dirname "$0")/../support/songbook_model.lua' '$(acc "$T/p" Anna)/SongbookData.plugindata' | cut -f1,2 | sort | tr '\n' ' ' | grep -qx 'unplayable./Two  Spaces unreachable./AB/B/C/y '"
"$CLI" --documents "$T/p" --check >"$T/out" 2>/dev/null; rc=$?
check "cannot play: --check names both" bash -c "grep -qF '/Two  Spaces.abc: the name has blanks in a row' '$T/out' && grep -qF '/AB/B/C/y.abc: the Songbook' '$T/out'"
check "cannot play: --check counts them" grep -q '1 song out of the folder list.s reach, 1 unplayable name' "$T/out"
"$CLI" --documents "$T/p" --all-accounts >/dev/null 2>"$T/err"
check "cannot play: --all-accounts names them too" grep -qx 'tunecairn-cli: warning: the Songbook cannot reach or play 2 tune files:' "$T/err"

# Names that would drive the terminal (clear it, retitle its window) are shown
# escaped in every line: the game folder's in each path, a missing account's.
esc=$'Ev\e]0;owned\a\e[2J'
game "$T/esc$esc" Anna
"$CLI" --documents "$T/esc$esc" --all-accounts >"$T/out" 2>"$T/err"; rc=$?
check "escapes: the run exits 0" exits 0
check "escapes: no control byte reaches the terminal" bash -c "! grep -q \$'\\e' '$T/out' '$T/err'"
check "escapes: the game folder shown escaped" grep -qF 'Game folder: '"$T"'/escEv\x1B]0;owned\x07\x1B[2J/' "$T/err"
"$CLI" --documents "$T/esc$esc" --account "x$esc" >"$T/out" 2>"$T/err"; rc=$?
check "escapes: a missing account's name escaped too" bash -c "! grep -q \$'\\e' '$T/out' '$T/err' && grep -qF 'no account \"xEv\x1B' '$T/err'"
check "left out: other files are not named" bash -c "! grep -q 'bad' '$T/err'"
out=$("$CLI" --documents "$T/l" --check 2>/dev/null); rc=$?
check "left out: --check lists each" [ "$(grep -c ': left out: ' <<<"$out")" -eq 3 ]
check "left out: --check counts them apart" bash -c "tail -n 1 <<<\"\$0\" | grep -q '^Nothing found in 2 files, and 3 entries left out (3 left out)$'" "$out"
"$CLI" --documents "$T/l" --dry-run >/dev/null 2>"$T/err"
check "left out: --dry-run counts them" grep -q '3 entries left out (see --check); nothing was written.$' "$T/err"
for i in $(seq 1 12); do printf 'X:1\n' > "$M/q\"$i.abc"; done
"$CLI" --documents "$T/l" >/dev/null 2>"$T/err"
check "left out: the first ten, then a count" grep -q '^  \.\.\. and 5 more (tunecairn-cli --check lists them all)$' "$T/err"
check "left out: exactly ten are named" [ "$(grep -c '^  /' "$T/err")" -eq 10 ]

# ---- A missing Music folder never empties a full Songbook -------------------
game "$T/m" Anna
"$CLI" --documents "$T/m" --quiet >/dev/null 2>&1
A=$(acc "$T/m" Anna)
cp "$A/SongbookData.csv" "$T/m.csv"; cp "$A/SongbookData.plugindata" "$T/m.plugindata"
G="$T/m/The Lord of the Rings Online"
mv "$G/Music" "$G/music"
for mode in "" --all-accounts --dry-run; do
  "$CLI" --documents "$T/m" $mode >"$T/out" 2>"$T/err"; rc=$?
  check "missing Music ${mode:-(plain run)}: exit 1" [ $rc -eq 1 ]
  check "missing Music ${mode:-(plain run)}: names the path" grep -qF "the Music folder \"$G/Music\" is missing" "$T/err"
done
ln -s "$T/unmounted/sdcard" "$G/Music"
"$CLI" --documents "$T/m" >/dev/null 2>"$T/err"; rc=$?
check "Music a dangling link: exit 1" [ $rc -eq 1 ]
check "missing Music: the database unchanged" cmp -s "$A/SongbookData.csv" "$T/m.csv"
check "missing Music: the data file unchanged" cmp -s "$A/SongbookData.plugindata" "$T/m.plugindata"
rm "$G/Music"; mkdir "$G/Music"
for all in "" --all-accounts; do
  "$CLI" --documents "$T/m" $all >/dev/null 2>"$T/err"; rc=$?
  check "an empty Music folder keeps the Songbook $all: exit 4" exits 4
  check "an empty Music folder keeps the Songbook $all: said" grep -q 'holds no tune, while the Songbook holds songs' "$T/err"
  check "an empty Music folder keeps the Songbook $all: how to empty it" grep -q -- '--allow-empty' "$T/err"
  check "an empty Music folder keeps the Songbook $all" cmp -s "$A/SongbookData.plugindata" "$T/m.plugindata"
done
out=$("$CLI" --documents "$T/m" --allow-empty 2>/dev/null); rc=$?
check "--allow-empty empties the Songbook: exit 0" exits 0
check "--allow-empty empties the Songbook" [ "$out" = "Finished - 0 files checked!" ]
check "--allow-empty empties the Songbook: no song left" bash -c "! grep -q 'Morpeth' '$A/SongbookData.plugindata'"
"$CLI" --documents "$T/m" --watch --allow-empty >/dev/null 2>&1; rc=$?
check "--allow-empty does not go with --watch" exits 2

# ---- No account yet ---------------------------------------------------------
game "$T/n"
for mode in "" --all-accounts --dry-run; do
  "$CLI" --documents "$T/n" $mode >"$T/out" 2>"$T/err"; rc=$?
  check "no account ${mode:-(plain run)}: exit 1" [ $rc -eq 1 ]
  check "no account ${mode:-(plain run)}: says what to do" grep -q 'Log in to the game once' "$T/err"
  check "no account ${mode:-(plain run)}: prints no end message" [ ! -s "$T/out" ]
done
check "no account: nothing is made" [ ! -e "$T/n/The Lord of the Rings Online/PluginData" ]
"$CLI" --documents "$T/n" --list-accounts >"$T/out" 2>"$T/err"; rc=$?
check "--list-accounts with no account: exit 1" exits 1
check "--list-accounts with no account: says so, and where it looked" \
  grep -qF "tunecairn-cli: error: no game account in \"$T/n/The Lord of the Rings Online/PluginData\". Log in to the game once" "$T/err"
check "--list-accounts with no account: stdout empty" [ ! -s "$T/out" ]
mkdir -p "$T/n/The Lord of the Rings Online/PluginData"
"$CLI" --documents "$T/n" --list-accounts --quiet >"$T/out" 2>"$T/err"; rc=$?
check "--list-accounts with an empty PluginData: exit 1, said even with --quiet" \
  bash -c "[ $rc -eq 1 ] && grep -q 'no game account in' '$T/err'"
rmdir "$T/n/The Lord of the Rings Online/PluginData"

# ---- The command line --------------------------------------------------------
game "$T/c" "Bob Smith"
mkdir -p "$(dirname "$(acc "$T/c" Zed)")/.."; mkdir -p "$T/c/The Lord of the Rings Online/PluginData/Zed"
out=$("$CLI" --documents="$T/c" --account="bob smith" 2>"$T/err"); rc=$?
check "--opt=value forms and a case-blind account: exit 0" exits 0
check "--opt=value forms and a case-blind account" grep -qx 'Account: Bob Smith' "$T/err"
"$CLI" --documents '' >/dev/null 2>"$T/err"; rc=$?
check "an empty --documents is a usage error" [ $rc -eq 2 ]
"$CLI" --documents= >/dev/null 2>&1; check "an empty --documents= is a usage error" [ $? -eq 2 ]
"$CLI" --documents "$T/c/The Lord of the Rings Online" >/dev/null 2>"$T/err"; rc=$?
check "--documents naming the game folder: runs" [ $rc -eq 0 ]
check "--documents naming the game folder: says so" grep -qF "is the game's folder itself; using the folder above it, \"$T/c\"" "$T/err"
# A folder inside or around the game's: the documents folder it stands for,
# said; remembered as that.
G="$T/c/The Lord of the Rings Online"
W="$T/pfx/drive_c/users/steamuser/Documents"; game "$W" Wanda
while IFS='|' read -r named docs what; do
  out=$("$CLI" --documents "$named" 2>"$T/err"); rc=$?
  check "--documents naming $what: runs" exits 0
  check "--documents naming $what: says which folder it used" \
    grep -qxF "\"$named\" is $what; using the documents folder \"$docs\"" "$T/err"
  check "--documents naming $what: that folder's game" grep -qxF "Game folder: $docs/The Lord of the Rings Online" "$T/err"
  check "--documents naming $what: remembered as the documents folder" \
    [ "$(cat "$XDG_CONFIG_HOME/tunecairn/documents")" = "$docs/" ]
done <<EOF2
$G/Music|$T/c|the game's Music folder
$G/PluginData/|$T/c|the game's PluginData folder
$G/PluginData/Zed|$T/c|the folder of account "Zed"
$T/pfx|$W|a Wine prefix
$T/pfx/drive_c/users/steamuser|$W|a user's folder in a Wine prefix
EOF2
# Named relative to where the command is typed: found all the same, and
# remembered by its full path.
cli_abs=$(cd "$(dirname "$CLI")" && pwd)/$(basename "$CLI")
for rel in "$G|Music|$T/c" "$T|pfx|$W" "$T|c|$T/c"; do
  IFS='|' read -r in named docs <<<"$rel"
  (cd "$in" && "$cli_abs" --documents "$named" >/dev/null 2>"$T/err"); rc=$?
  check "--documents $named, relative, typed in $in: runs" exits 0
  check "--documents $named, relative: remembered by its full path" \
    [ "$(cat "$XDG_CONFIG_HOME/tunecairn/documents")" = "$docs/" ]
done
mkdir -p "$G/Music/Deeper"
"$CLI" --documents "$G/Music/Deeper" >/dev/null 2>"$T/err"; rc=$?
check "--documents naming a folder deeper in Music: refused as before" \
  bash -c "[ $rc -eq 1 ] && grep -qF 'there is no folder \"The Lord of the Rings Online\" in' '$T/err'"
"$CLI" --documents "$T/nowhere" >/dev/null 2>"$T/err"; rc=$?
check "a missing --documents path: exit 1" exits 1
check "a missing --documents path" grep -qxF "tunecairn-cli: error: there is no folder \"$T/nowhere\"" "$T/err"
"$CLI" --documents "$T/c/The Lord of the Rings Online/Music/b.abc" >/dev/null 2>"$T/err"; rc=$?
check "a file as --documents: exit 1" exits 1
check "a file as --documents" grep -q 'is a file, not a folder' "$T/err"
mkdir -p "$T/plain"
"$CLI" --documents "$T/plain" >/dev/null 2>"$T/err"; rc=$?
check "a folder without the game folder: exit 1" exits 1
check "a folder without the game folder" grep -qF "there is no folder \"The Lord of the Rings Online\" in \"$T/plain\"" "$T/err"
out=$("$CLI" --documents "$T/c" --all-accounts --dry-run 2>/dev/null); rc=$?
check "--all-accounts --dry-run: every account: exit 0" exits 0
check "--all-accounts --dry-run: every account" [ "$(grep -c '^Zed: + ' <<<"$out")" -eq 2 ]
"$CLI" --documents "$T/c" --check --account Zed >/dev/null 2>&1; rc=$?
check "--check takes --account" [ $rc -eq 0 ]
"$CLI" --documents "$T/c" --quiet=yes >/dev/null 2>&1; check "a flag with a value is a usage error" [ $? -eq 2 ]
# A folder argument holding a double quote: what the Windows console makes of
# "C:\games\My Docs\" --list-accounts (the backslash escapes the closing
# quote, the rest of the line joins the argument). Explained, not searched.
for form in "--documents" "--documents="; do
  if [ "$form" = --documents ]; then args=(--documents "$T/c/My Docs\" --list-accounts"); else args=("--documents=$T/c/My Docs\" --list-accounts"); fi
  "$CLI" "${args[@]}" >"$T/out" 2>"$T/err"; rc=$?
  check "a quote in $form: a usage error" exits 2
  check "a quote in $form: names what it was given" grep -qxF "tunecairn-cli: there is no folder $T/c/My Docs\" --list-accounts (what --documents was given holds a double quote)." "$T/err"
  check "a quote in $form: explains the backslash before the closing quote" \
    grep -qF "A backslash right before a closing quote, as in \"$T/c/My Docs\\\", makes that quote part of the folder's name" "$T/err"
  check "a quote in $form: how to write it instead" grep -qxF "Leave that backslash out: --documents \"$T/c/My Docs\" --list-accounts" "$T/err"
  check "a quote in $form: nothing on stdout" [ ! -s "$T/out" ]
done
"$CLI" --documents "$T/c/\"" >/dev/null 2>"$T/err"; rc=$?
check "a lone quote: explained, with nothing after the folder" \
  bash -c "[ $rc -eq 2 ] && grep -qxF 'Leave that backslash out: --documents \"$T/c\"' '$T/err'"
# A real folder whose name holds a quote is a folder like any other.
game "$T/q\"uote" Anna
"$CLI" --documents "$T/q\"uote" >/dev/null 2>"$T/err"; rc=$?
check "a folder whose name holds a quote: runs" exits 0

# ---- Which game folder: listed, chosen, remembered ---------------------------
H="$T/home"
game "$H/Documents"  # an empty shadow of the game folder
S="$H/.local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents"
game "$S" Anna
out=$(HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" --list-folders 2>/dev/null); rc=$?
check "--list-folders: exit 0" [ $rc -eq 0 ]
check "--list-folders: the used one first, marked: launcher, accounts, tunes, path" \
  [ "$(head -n 1 <<<"$out")" = "$(printf '* %-9s  %-30s  %s' Steam '1 account (Anna), 2 tune files' "$S/")" ]
check "--list-folders: the one without accounts too, in aligned columns" \
  [ "$(tail -n 1 <<<"$out")" = "$(printf '  %-9s  %-30s  %s' Documents 'no account, 2 tune files' "$H/Documents/")" ]
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" >/dev/null 2>"$T/err"; rc=$?
check "the used folder wins over the empty one: exit 0" exits 0
check "the used folder wins over the empty one" grep -qxF "Game folder: $S/The Lord of the Rings Online" "$T/err"
check "the run says that there are others" grep -qx '1 other game folder found; see it with --list-folders' "$T/err"
# A check, a dry run and a failed run change nothing, settings included.
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" --documents "$H/Documents" --check >/dev/null 2>&1
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" --documents "$S" --dry-run >/dev/null 2>&1
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" --documents "$H/Documents" >/dev/null 2>&1; rc=$?
check "a run without an account fails" [ $rc -eq 1 ]
check "--check, --dry-run and a failed run remember no folder" [ ! -e "$H/.config/tunecairn/documents" ]
mkdir -p "$H/Documents/The Lord of the Rings Online/PluginData/Own"
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" --documents "$H/Documents" >/dev/null 2>&1
check "--documents is remembered" [ "$(cat "$H/.config/tunecairn/documents")" = "$H/Documents/" ]
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" >/dev/null 2>"$T/err"
check "the remembered folder comes first" grep -qxF "Game folder: $H/Documents/The Lord of the Rings Online" "$T/err"
rm -rf "$H/Documents/The Lord of the Rings Online"
HOME="$H" XDG_CONFIG_HOME="$H/.config" "$CLI" >/dev/null 2>"$T/err"
check "a remembered folder that is gone is passed over" grep -qxF "Game folder: $S/The Lord of the Rings Online" "$T/err"

# No game folder anywhere: every place looked in is named, the remembered
# folder that is gone too.
E="$T/empty-home"; mkdir -p "$E/.config/tunecairn"
printf '%s\n' "$T/gone/" > "$E/.config/tunecairn/documents"
HOME="$E" XDG_CONFIG_HOME="$E/.config" "$CLI" >"$T/out" 2>"$T/err"; rc=$?
check "no game folder: exit 1" exits 1
check "no game folder: Looked in, then the places" \
  bash -c "grep -A1 'found. Looked in:\$' '$T/err' | tail -n 1 | grep -qxF '  $E/Documents/ (Documents)'"
check "no game folder: the remembered folder that is gone is named" grep -qxF "  $T/gone/ (Chosen)" "$T/err"
check "no game folder: what to do" grep -q 'with --documents DIR' "$T/err"

# A home whose only game folder was never used: listed as such, never taken.
U="$T/unused-home"
mkdir -p "$U/Documents/The Lord of the Rings Online"
out=$(HOME="$U" XDG_CONFIG_HOME="$U/.config" "$CLI" --list-folders 2>/dev/null); rc=$?
check "--list-folders with only an unused folder: exit 0" exits 0
check "--list-folders: an unused folder is said to be so, unmarked" \
  [ "$out" = "  Documents  no account, no tune files  $U/Documents/" ]
HOME="$U" XDG_CONFIG_HOME="$U/.config" "$CLI" >/dev/null 2>"$T/err"; rc=$?
check "only an unused folder: a run refuses, exit 1" exits 1
check "only an unused folder: said, with the folder" \
  grep -qxF "  $U/Documents/ (Documents)" "$T/err"
check "only an unused folder: what to do" grep -q 'Log in to the game once' "$T/err"
check "only an unused folder: nothing made in it" [ ! -e "$U/Documents/The Lord of the Rings Online/PluginData" ]

# ---- The window program answers --help and --version without a display -------
if [ -n "$WIN" ] && [ -x "$WIN" ]; then
  out=$(env -u DISPLAY "$WIN" --version 2>&1); rc=$?
  check "window --version without a display: exit 0" exits 0
  check "window --version without a display" [ "$out" = "tunecairn 1.4" ]
  out=$(env -u DISPLAY "$WIN" --help 2>&1); rc=$?
  check "window --help without a display: exit 0" exits 0
  check "window --help without a display" grep -q '^Usage: tunecairn' <<<"$out"
fi

exit $fail
