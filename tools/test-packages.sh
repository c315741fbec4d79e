#!/usr/bin/env bash
# The Linux release: built in a Debian 11 root (tools/release-build.sh); the
# glibc its programs need; the tarball unpacked into an empty folder and run
# with an empty environment; what its programs link against; its desktop
# files validated; install.sh and uninstall.sh in a fake home, a Steam Deck's
# included; the .deb's files and fields and lintian; the watch service ending
# cleanly on SIGTERM.
set -u
cd "$(dirname "$0")/.."
root=$PWD
B=build-pkg
rm -rf "$B"
start=$(date +%s)
bash tools/release-build.sh "$B" || exit 1
echo "   (release built in $(( $(date +%s) - start )) s)"
. tests/support/check.sh
T=$(mktemp -d /tmp/tunecairn-packages.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$T"' EXIT
name=tunecairn-1.4-linux-x86_64

# ---- The tarball, unpacked where nothing else is -------------------------------
check "tarball: built" [ -s "$B/$name.tar.gz" ]
mkdir "$T/unpack"
tar xzf "$B/$name.tar.gz" -C "$T/unpack"
P="$T/unpack/$name"
want="LICENSE README.txt bin/tunecairn bin/tunecairn-cli install.sh share/applications/tunecairn.desktop"
for f in $want share/icons/hicolor/scalable/apps/tunecairn.svg share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml \
         share/systemd/user/tunecairn-watch.service share/man/man1/tunecairn.1.gz share/man/man1/tunecairn-cli.1.gz; do
  check "tarball: holds $f" [ -e "$P/$f" ]
done
check "tarball: the .deb's lintian overrides stay out" [ ! -e "$P/share/lintian" ]
for s in 16 24 32 48 64 128 256; do
  check "tarball: a ${s}x${s} icon" bash -c "file '$P/share/icons/hicolor/${s}x${s}/apps/tunecairn.png' | grep -q '$s x $s'"
done
# ---- The oldest glibc the programs start on: Debian 11's, 2.31 -----------------
mkdir "$T/debfiles"
dpkg-deb -x "$B/tunecairn_1.4_amd64.deb" "$T/debfiles"
check "glibc: no program of the tarball or the .deb needs a glibc newer than 2.31" \
  bash tools/glibc-ceiling.sh 2.31 "$P/bin/tunecairn" "$P/bin/tunecairn-cli" \
  "$T/debfiles/usr/bin/tunecairn" "$T/debfiles/usr/bin/tunecairn-cli"
# The check itself: a program built here (Debian 12) that takes arc4random
# (glibc 2.36) is refused.
printf '#include <stdlib.h>\nint main(void) { return (int)arc4random(); }\n' > "$T/new.c"
if gcc -o "$T/new" "$T/new.c" 2>/dev/null; then
  check "glibc: the check refuses a program that needs glibc 2.36" \
    bash -c "! bash tools/glibc-ceiling.sh 2.31 '$T/new' >/dev/null 2>&1"
fi

cp -r examples/Documents "$T/docs"
out=$(env -i "$P/bin/tunecairn-cli" --documents "$T/docs" 2>"$T/err"); rc=$?
check "tarball: the CLI runs with an empty environment" [ $rc -eq 0 ]
check "tarball: ... and updates the sample" [ "$out" = "Finished - 11 files checked!" ]
# A run with no HOME remembers --documents in the user's own home: put it back.
home=$(awk -F: -v u="$(id -u)" '$3 == u {print $6}' /etc/passwd)
grep -qs "$T/docs" "$home/.config/tunecairn/documents" && rm -f "$home/.config/tunecairn/documents"
check "tarball: the CLI needs no shared library" bash -c "! readelf -d '$P/bin/tunecairn-cli' 2>/dev/null | grep -q NEEDED"
check "tarball: the CLI is stripped" bash -c "file '$P/bin/tunecairn-cli' | grep -q ', stripped'"
needed=$(readelf -d "$P/bin/tunecairn" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
others=$(grep -vE '^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|ld-linux-x86-64\.so\.2|libX[A-Za-z0-9]*\.so\.[0-9]+|libxcb[a-z0-9-]*\.so\.[0-9]+|libfontconfig\.so\.1)$' <<<"$needed" || true)
check "tarball: the window needs only libc and the X11 family ($(echo $needed))" test -n "$needed" -a -z "$others"

# ---- The files the desktop reads --------------------------------------------
check "desktop-file-validate" desktop-file-validate "$P/share/applications/tunecairn.desktop"
meta="$P/share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml"
appstreamcli validate --pedantic --no-net "$meta" > "$T/as" 2>&1; rc=$?
as_ok=0; [ $rc -eq 0 ] && ! grep -qE '^[EWIP]:' "$T/as" && as_ok=1
check "appstreamcli validate --pedantic: no finding at all" [ $as_ok = 1 ]
[ $as_ok = 1 ] || cat "$T/as"
check "AppStream: the id is the metainfo file's name, in lower case" \
  grep -qx '  <id>io.github.tunecairn.tunecairn</id>' "$meta"
for page in tunecairn tunecairn-cli; do
  check "man $page: renders without a warning" bash -c \
    "[ -z \"\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$P/share/man/man1/$page.1.gz' 2>&1 >/dev/null)\" ]"
done

# ---- install.sh and uninstall.sh in a fake home -------------------------------
H="$T/home"; mkdir "$H"
HOME="$H" PATH=/usr/bin:/bin sh "$P/install.sh" >"$T/out" 2>&1
check "install.sh: exit 0" [ $? -eq 0 ]
L="$H/.local"
check "install.sh: the programs in ~/.local/bin" test -x "$L/bin/tunecairn-cli" -a -x "$L/bin/tunecairn"
check "install.sh: the menu entry names the window by its full path" grep -qx "Exec=$L/bin/tunecairn" "$L/share/applications/tunecairn.desktop"
check "install.sh: the icons in the icon theme" test -f "$L/share/icons/hicolor/48x48/apps/tunecairn.png" -a -f "$L/share/icons/hicolor/scalable/apps/tunecairn.svg"
check "install.sh: the manual pages in ~/.local/share/man/man1" test -f "$L/share/man/man1/tunecairn.1.gz" -a -f "$L/share/man/man1/tunecairn-cli.1.gz"
check "install.sh: man finds the page through ~/.local/bin on the PATH" bash -c \
  "HOME='$H' PATH='$L/bin:/usr/bin:/bin' MANPATH= man -w tunecairn-cli 2>/dev/null | grep -qF '$L/share/man/man1/tunecairn-cli.1.gz'"
check "install.sh: the service names the updater by its full path" grep -qx "ExecStart=$L/bin/tunecairn-cli --all-accounts --watch" "$L/share/systemd/user/tunecairn-watch.service"
check "installed menu entry validates" desktop-file-validate "$L/share/applications/tunecairn.desktop"
check "systemd-analyze verify on the installed service" systemd-analyze verify "$L/share/systemd/user/tunecairn-watch.service"
check "install.sh: says ~/.local/bin is not on the PATH, and how to add it" bash -c \
  "grep -q '$L/bin is not on your PATH' '$T/out' && grep -qF 'export PATH=\"\$HOME/.local/bin:\$PATH\"' '$T/out'"
check "install.sh: advises the read-me's tunecairn-cli --autostart on" \
  bash -c "grep -qx '    $L/bin/tunecairn-cli --autostart on' '$T/out' && ! grep -q 'systemctl --user enable' '$T/out'"
# A home whose path holds a blank, a % and quotes: the menu entry and the
# service are quoted by their own rules.
H2="$T/my \"100%\" home"; mkdir -p "$H2"
HOME="$H2" PATH=/usr/bin:/bin sh "$P/install.sh" >/dev/null 2>&1
check "install.sh in a home with a blank, % and quotes: exit 0" [ $? -eq 0 ]
check "... the menu entry validates" desktop-file-validate "$H2/.local/share/applications/tunecairn.desktop"
check "... systemd-analyze verify on the service" systemd-analyze verify "$H2/.local/share/systemd/user/tunecairn-watch.service"
HOME="$H2" PATH=/usr/bin:/bin sh "$H2/.local/share/tunecairn/uninstall.sh" >/dev/null 2>&1
check "... uninstall.sh leaves nothing behind" [ -z "$(ls -A "$H2")" ]
HOME="$H" PATH="$L/bin:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
check "install.sh a second time: exit 0" [ $? -eq 0 ]
check "install.sh a second time: says it updated" grep -q '^Tunecairn is updated in' "$T/out"
check "install.sh with ~/.local/bin on the PATH: no PATH note" bash -c "! grep -q 'PATH' '$T/out'"
HOME="$H" PATH=/usr/bin:/bin sh "$L/share/tunecairn/uninstall.sh" >/dev/null 2>&1
check "uninstall.sh: exit 0" [ $? -eq 0 ]
check "uninstall.sh leaves nothing behind" [ -z "$(ls -A "$H")" ]

# With an icon-cache tool on the PATH the cache is refreshed, and a cache
# made by the install goes with the uninstall.
mkdir -p "$T/tools"
printf '#!/bin/sh\nfor a; do d=$a; done\n: > "$d/icon-theme.cache"\n' > "$T/tools/gtk-update-icon-cache"
chmod +x "$T/tools/gtk-update-icon-cache"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >/dev/null 2>&1
check "install.sh: the icon cache refreshed" [ -f "$L/share/icons/hicolor/icon-theme.cache" ]
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$L/share/tunecairn/uninstall.sh" >/dev/null 2>&1
check "uninstall.sh: a cache the install made goes too" [ -z "$(ls -A "$H")" ]

# Over an older install with the watch service running: a systemctl that
# records what it is asked and calls the service active when told so.
printf '#!/bin/sh\necho "$*" >> "%s/systemctl.log"\ncase "$*" in *is-active*) [ -e "%s/active" ];; esac\n' "$T" "$T" > "$T/tools/systemctl"
chmod +x "$T/tools/systemctl"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >/dev/null 2>&1
# The older version's AppStream file under its old name, and in its record.
old_meta="$L/share/metainfo/io.github.tunecairn.Tunecairn.metainfo.xml"
cp "$meta" "$old_meta"; echo "$old_meta" >> "$L/share/tunecairn/installed-files"
touch "$T/active"; : > "$T/systemctl.log"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
check "upgrade: a running watch service is restarted" grep -qx -- '--user try-restart tunecairn-watch' "$T/systemctl.log"
check "upgrade: ... and install.sh says so" grep -q 'watch service was restarted' "$T/out"
check "upgrade: a file the new version no longer has goes" [ ! -e "$old_meta" ]
check "upgrade: the new AppStream file stays" [ -f "$L/share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml" ]
rm -f "$T/active"; : > "$T/systemctl.log"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$P/install.sh" >"$T/out" 2>&1
check "upgrade: a stopped watch service stays stopped" bash -c "! grep -q 'restart' '$T/systemctl.log' && ! grep -q restarted '$T/out'"
HOME="$H" PATH="$T/tools:/usr/bin:/bin" sh "$L/share/tunecairn/uninstall.sh" >/dev/null 2>&1
check "uninstall.sh after the upgrades leaves nothing behind" [ -z "$(ls -A "$H")" ]
rm -f "$T/tools/systemctl"

# ---- A Steam Deck: the README's three lines, then the installed updater ---------
# The README's commands as a player types them in ~/Downloads, in a home where
# Steam runs the game in its Proton prefix (on the internal storage and, in a
# second home, on an SD card).
readme_lines=$(awk '/^### On Linux/ {on = 1} on && /^```/ {n++; next} on && n == 1' README.md)
check "README: three lines to install" [ "$(wc -l <<<"$readme_lines")" -eq 3 ]
deck_home() {  # deck_home HOME STEAMAPPS: a Deck home with the game in STEAMAPPS
  local h=$1 apps=$2 g
  g="$apps/compatdata/212500/pfx/drive_c/users/steamuser/Documents/The Lord of the Rings Online"
  mkdir -p "$h/Downloads" "$h/.local/share/Steam/steamapps" "$g/Music/Ballads" "$g/PluginData/Deckhand"
  printf 'X:1\nT:Far over the misty mountains\n' > "$g/Music/Ballads/misty.abc"
  printf 'X:1\nT:The road goes ever on\n' > "$g/Music/road.abc"
  cp "$B/$name.tar.gz" "$h/Downloads/"
  echo "$g/PluginData/Deckhand/AllServers"
}
for place in internal sdcard; do
  D="$T/deck-$place"
  if [ $place = internal ]; then
    A=$(deck_home "$D" "$D/.local/share/Steam/steamapps")
  else
    A=$(deck_home "$D" "$T/media/deck/sdcard/steamapps")
    printf '"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"%s"\n\t}\n}\n' \
      "$D/.local/share/Steam" "$T/media/deck/sdcard" > "$D/.local/share/Steam/steamapps/libraryfolders.vdf"
  fi
  (cd "$D/Downloads" && env -i HOME="$D" PATH=/usr/bin:/bin bash -e -c "$readme_lines") >"$T/deck.out" 2>&1
  check "deck ($place): the README's lines install" [ $? -eq 0 -a -x "$D/.local/bin/tunecairn-cli" ]
  env -i HOME="$D" PATH=/usr/bin:/bin "$D/.local/bin/tunecairn-cli" --all-accounts >"$T/deck.run" 2>&1
  check "deck ($place): the installed updater updates the Proton prefix's account" \
    grep -q '"The road goes ever on"' "$A/SongbookData.plugindata"
  check "deck ($place): ... with both tunes" grep -q '"Far over the misty mountains"' "$A/SongbookData.plugindata"
done

# ---- The .deb -------------------------------------------------------------------
deb="$B/tunecairn_1.4_amd64.deb"
check ".deb: built" [ -s "$deb" ]
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
expect="./usr/bin/tunecairn ./usr/bin/tunecairn-cli ./usr/share/applications/tunecairn.desktop ./usr/share/doc/tunecairn/copyright ./usr/share/doc/tunecairn/changelog.gz"
for s in 128 16 24 256 32 48 64; do expect="$expect ./usr/share/icons/hicolor/${s}x${s}/apps/tunecairn.png"; done
expect="$expect ./usr/share/icons/hicolor/scalable/apps/tunecairn.svg ./usr/share/metainfo/io.github.tunecairn.tunecairn.metainfo.xml ./usr/share/systemd/user/tunecairn-watch.service"
expect="$expect ./usr/share/man/man1/tunecairn.1.gz ./usr/share/man/man1/tunecairn-cli.1.gz ./usr/share/lintian/overrides/tunecairn"
check ".deb: its files" [ "$files" = "$(tr ' ' '\n' <<<"$expect" | sort | tr '\n' ' ')" ]
check ".deb: package name" [ "$(dpkg-deb -f "$deb" Package)" = tunecairn ]
check ".deb: version" [ "$(dpkg-deb -f "$deb" Version)" = 1.4 ]
check ".deb: architecture" [ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ]
check ".deb: section utils" [ "$(dpkg-deb -f "$deb" Section)" = utils ]
check ".deb: depends on glibc 2.31 or newer and X11 only" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libc6 (>= 2.31)' && ! dpkg-deb -f '$deb' Depends | tr ',' '\n' | grep -vqE '^ *(libc6 \(>= 2\.31\)|libx[a-z0-9-]*|libfontconfig1)$'"
check ".deb: the service runs the installed updater" bash -c "dpkg-deb --fsys-tarfile '$deb' | tar xO ./usr/share/systemd/user/tunecairn-watch.service | grep -qx 'ExecStart=/usr/bin/tunecairn-cli --all-accounts --watch'"
check ".deb: the changelog's version is the package's" bash -c \
  "dpkg-deb --fsys-tarfile '$deb' | tar xO ./usr/share/doc/tunecairn/changelog.gz | gzip -dc | head -n 1 | grep -q '^tunecairn (1.4) '"
# lintian as Debian runs it on uploads: no error and no warning (info and
# pedantic notes are shown, not counted).
lintian --fail-on error,warning --display-info "$deb" > "$T/lintian" 2>&1; rc=$?
grep -E '^[EWIP]:' "$T/lintian" | sed 's/^/   lintian: /'
check "lintian: no error and no warning" bash -c "[ $rc -eq 0 ] && ! grep -qE '^[EW]:' '$T/lintian'"

# ---- The watch service's way of ending: SIGTERM, files whole -----------------------
W="$T/watch"; mkdir -p "$W/The Lord of the Rings Online/PluginData/acc"
M="$W/The Lord of the Rings Online/Music"; mkdir -p "$M/Many"
for i in $(seq 1 3000); do printf 'X:%d\nT:Tune %d\n' $i $i > "$M/Many/t$i.abc"; done
A="$W/The Lord of the Rings Online/PluginData/acc/AllServers"
XDG_CONFIG_HOME="$T/cfg" "$P/bin/tunecairn-cli" --documents "$W" --all-accounts --watch >"$T/wout" 2>"$T/werr" &
wpid=$!
check "watch: the first run" wait_for 30 grep -q 'Finished' "$T/wout"
check "watch: waiting" wait_for 10 grep -q '^Watching' "$T/werr"
cp "$A/SongbookData.plugindata" "$T/old.pd"
kill -TERM $wpid
( sleep 10; kill -9 $wpid 2>/dev/null ) &
wait $wpid; rc=$?
check "watch: SIGTERM while waiting ends it with exit 0" [ $rc -eq 0 ]
check "watch: ... and its last line says it ended" [ "$(tail -n 1 "$T/werr")" = "Watch ended." ]
XDG_CONFIG_HOME="$T/cfg" "$P/bin/tunecairn-cli" --documents "$W" --all-accounts --watch >"$T/wout" 2>"$T/werr" &
wpid=$!
wait_for 30 grep -q '^Watching' "$T/werr"
for i in $(seq 1 3000); do printf 'X:%d\nT:Changed %d\n' $i $i > "$M/Many/t$i.abc"; done
wait_for 30 grep -q 'Updating track information' "$T/werr"
kill -TERM $wpid
( sleep 20; kill -9 $wpid 2>/dev/null ) &
wait $wpid; rc=$?
check "watch: SIGTERM during a run ends it with exit 0" [ $rc -eq 0 ]
check "watch: ... and its last line says it ended" [ "$(tail -n 1 "$T/werr")" = "Watch ended." ]
check "watch: ... and the data file is the old or a whole new one" bash -c \
  "cmp -s '$A/SongbookData.plugindata' '$T/old.pd' || grep -q '\"Changed 3000\"' '$A/SongbookData.plugindata'"
check "watch: ... and no temporary file is left" bash -c "! ls '$A' | grep -q tmp"
# SIGTERM during the first run.
for i in $(seq 1 3000); do printf 'X:%d\nT:Again %d\n' $i $i > "$M/Many/t$i.abc"; done
XDG_CONFIG_HOME="$T/cfg" "$P/bin/tunecairn-cli" --documents "$W" --all-accounts --watch >"$T/wout" 2>"$T/werr" &
wpid=$!
wait_for 30 grep -q 'Updating track information' "$T/werr"
kill -TERM $wpid
( sleep 20; kill -9 $wpid 2>/dev/null ) &
wait $wpid; rc=$?
check "watch: SIGTERM during the first run ends it with exit 0" [ $rc -eq 0 ]
check "watch: ... its last line saying it ended" [ "$(tail -n 1 "$T/werr")" = "Watch ended." ]
# (The run may have finished before the signal came; a stopped one is not followed by watching.)
check "watch: ... and a stopped first run is not followed by watching" \
  bash -c "! grep -q Stopped '$T/wout' || ! grep -q '^Watching' '$T/werr'"

exit $fail
