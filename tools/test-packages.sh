#!/usr/bin/env bash
# The Linux release: the tarball built, unpacked into an empty folder and run
# with an empty environment; what its programs link against; its desktop
# files validated; install.sh and uninstall.sh in a fake home; the .deb's
# files and fields; the watch service ending cleanly on SIGTERM.
set -u
cd "$(dirname "$0")/.."
root=$PWD
B=build-pkg
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Release -DTUNECAIRN_TESTS=OFF \
  -DTUNECAIRN_WERROR="${WERROR:-OFF}" >/dev/null || exit 1
cmake --build "$B" -j"$(nproc)" --target package >/dev/null || exit 1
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
for f in $want share/icons/hicolor/scalable/apps/tunecairn.svg share/metainfo/io.github.tunecairn.Tunecairn.metainfo.xml \
         share/systemd/user/tunecairn-watch.service; do
  check "tarball: holds $f" [ -e "$P/$f" ]
done
for s in 16 24 32 48 64 128 256; do
  check "tarball: a ${s}x${s} icon" bash -c "file '$P/share/icons/hicolor/${s}x${s}/apps/tunecairn.png' | grep -q '$s x $s'"
done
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
others=$(grep -vE '^(libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2|libX[A-Za-z0-9]*\.so\.[0-9]+|libxcb[a-z0-9-]*\.so\.[0-9]+|libfontconfig\.so\.1)$' <<<"$needed" || true)
check "tarball: the window needs only libc and the X11 family ($(echo $needed))" test -n "$needed" -a -z "$others"

# ---- The files the desktop reads --------------------------------------------
check "desktop-file-validate" desktop-file-validate "$P/share/applications/tunecairn.desktop"
check "appstreamcli validate" appstreamcli validate --no-net "$P/share/metainfo/io.github.tunecairn.Tunecairn.metainfo.xml"

# ---- install.sh and uninstall.sh in a fake home -------------------------------
H="$T/home"; mkdir "$H"
HOME="$H" PATH=/usr/bin:/bin sh "$P/install.sh" >"$T/out" 2>&1
check "install.sh: exit 0" [ $? -eq 0 ]
L="$H/.local"
check "install.sh: the programs in ~/.local/bin" test -x "$L/bin/tunecairn-cli" -a -x "$L/bin/tunecairn"
check "install.sh: the menu entry names the window by its full path" grep -qx "Exec=$L/bin/tunecairn" "$L/share/applications/tunecairn.desktop"
check "install.sh: the icons in the icon theme" test -f "$L/share/icons/hicolor/48x48/apps/tunecairn.png" -a -f "$L/share/icons/hicolor/scalable/apps/tunecairn.svg"
check "install.sh: the service names the updater by its full path" grep -qx "ExecStart=$L/bin/tunecairn-cli --all-accounts --watch" "$L/share/systemd/user/tunecairn-watch.service"
check "installed menu entry validates" desktop-file-validate "$L/share/applications/tunecairn.desktop"
check "systemd-analyze verify on the installed service" systemd-analyze verify "$L/share/systemd/user/tunecairn-watch.service"
HOME="$H" PATH=/usr/bin:/bin sh "$P/install.sh" >/dev/null 2>&1
check "install.sh a second time: exit 0" [ $? -eq 0 ]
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

# ---- The .deb -------------------------------------------------------------------
deb="$B/tunecairn_1.4_amd64.deb"
check ".deb: built" [ -s "$deb" ]
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
expect="./usr/bin/tunecairn ./usr/bin/tunecairn-cli ./usr/share/applications/tunecairn.desktop ./usr/share/doc/tunecairn/copyright"
for s in 128 16 24 256 32 48 64; do expect="$expect ./usr/share/icons/hicolor/${s}x${s}/apps/tunecairn.png"; done
expect="$expect ./usr/share/icons/hicolor/scalable/apps/tunecairn.svg ./usr/share/metainfo/io.github.tunecairn.Tunecairn.metainfo.xml ./usr/share/systemd/user/tunecairn-watch.service"
check ".deb: its files" [ "$files" = "$(tr ' ' '\n' <<<"$expect" | sort | tr '\n' ' ')" ]
check ".deb: package name" [ "$(dpkg-deb -f "$deb" Package)" = tunecairn ]
check ".deb: version" [ "$(dpkg-deb -f "$deb" Version)" = 1.4 ]
check ".deb: architecture" [ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ]
check ".deb: depends on libc and X11 only" bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libc6' && ! dpkg-deb -f '$deb' Depends | tr ',' '\n' | grep -vqE '^ *(libc6|libx[a-z0-9-]*|libfontconfig1)$'"
check ".deb: the service runs the installed updater" bash -c "dpkg-deb --fsys-tarfile '$deb' | tar xO ./usr/share/systemd/user/tunecairn-watch.service | grep -qx 'ExecStart=/usr/bin/tunecairn-cli --all-accounts --watch'"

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
