#!/usr/bin/env bash
# Drives both real windows in a virtual X server: the FLTK window natively
# and the Win32 window under Wine. Proves the wiring; the behaviour itself is
# tested through the window logic's recording front end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
LINUX_APP="$root/build-test/src/tunecairn"
WIN_APP="$root/build-win-test/src/tunecairn.exe"
SHOTS="$root/build-test/screenshots"
mkdir -p "$SHOTS"
T=$(mktemp -d /tmp/tunecairn-gui.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${WINEPREFIX:-}" ] && wineserver -k </dev/null >/dev/null 2>&1 || true
  cp "$T"/layout*.txt "$SHOTS/" 2>/dev/null; rm -rf "$T"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$T/config"  # where a chosen game folder is remembered
. tests/support/check.sh

# A free display number.
d=90
while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
export DISPLAY=":$d"
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Ends a window program and waits until it has gone, so that its window is
# not taken for the next one's.
stop() { kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }
wait_window() {  # wait_window PID -> window id
  local w=""
  for _ in $(seq 1 600); do  # up to 30 s: a busy machine may be slow to map it
    w=$(xdotool search --onlyvisible --pid "$1" --name '^Tunecairn by Pellwick$' 2>/dev/null | head -n 1 || true)
    [ -n "$w" ] && break
    sleep 0.05
  done
  echo "$w"
}
wait_file() {  # wait_file PATH SECONDS
  for _ in $(seq 1 $(($2 * 20))); do [ -s "$1" ] && return 0; sleep 0.05; done
  return 1
}
has_blue() {  # has_blue PNG X Y W H: the gauge's bar is drawn there
  convert "$1" -crop "$4x$5+$2+$3" +repage -format %c histogram:info:- | grep -qi '#0000FF'
}

sample() {  # sample DIR: the bundled sample documents folder
  cp -r "$root/examples/Documents/." "$1/"
}
many() {  # many DIR: the sample plus 3000 tune files
  sample "$1"
  local m="$1/The Lord of the Rings Online/Music/Many"
  mkdir -p "$m"
  for i in $(seq 1 3000); do printf 'X:%d\nT:Tune %d\n' "$i" "$i" > "$m/t$i.abc"; done
}

run_window() {  # run_window KIND: linux or win
  local kind=$1
  local docs="$T/$kind-sample" big="$T/$kind-many"
  mkdir -p "$docs" "$big"
  sample "$docs"
  many "$big"
  local data="$docs/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  local bigdata="$big/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  local start=() arg_docs arg_big
  if [ "$kind" = linux ]; then
    start=("$LINUX_APP"); arg_docs=$docs; arg_big=$big
  else
    start=(wine "$WIN_APP"); arg_docs="Z:${docs//\//\\}"; arg_big="Z:${big//\//\\}"
  fi
  focus() {
    if [ "$kind" = linux ]; then
      xdotool windowfocus --sync "$1"
    else  # keys reach a Wine window only once a click has activated it
      xdotool mousemove --window "$1" 60 14 click 1
      sleep 0.3
    fi
  }

  # Start, look, press Enter: a whole run.
  "${start[@]}" --documents "$arg_docs" </dev/null >/dev/null 2>&1 &
  local pid=$!; pids+=($pid)
  local w; w=$(wait_window $pid)
  check "$kind: window appears with its caption" [ -n "$w" ]
  [ -n "$w" ] || return 0
  sleep 0.5
  local geo; geo=$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}')
  check "$kind: client area 352x145" [ "$geo" = "352x145" ]
  import -window "$w" "$SHOTS/$kind-idle.png"
  if [ "$kind" = win ]; then
    # Wine's theme makes the system's link colour a light grey on the light
    # face: the link is drawn dark blue instead.
    check "win: the info link is dark blue, readable on the window's face" bash -c \
      "convert '$SHOTS/win-idle.png' -crop 100x13+250+112 +repage -format %c histogram:info:- | grep -qi '#00008B'"
  fi
  check "$kind: no data file before Start" [ ! -e "$data/SongbookData.plugindata" ]
  # Alt+I toggles the check box: its picture changes each time and comes back
  # (the first press also moves the focus, so the pictures after it are compared).
  box() { import -window "$w" "$T/box.png"; convert "$T/box.png" -crop 18x17+40+60 +repage -format %# info:; }
  local first second third
  focus "$w"; xdotool key alt+i; sleep 0.3; first=$(box)
  focus "$w"; xdotool key alt+i; sleep 0.3; second=$(box)
  focus "$w"; xdotool key alt+i; sleep 0.3; third=$(box)
  check "$kind: Alt+I toggles the check box" [ "$first" != "$second" ]
  check "$kind: Alt+I toggles it back" [ "$first" = "$third" ]
  focus "$w"; xdotool key alt+i; sleep 0.3  # checked again, as at start
  focus "$w"
  xdotool key Return
  check "$kind: Enter runs an update" wait_file "$data/SongbookData.plugindata" 10
  sleep 0.3
  check "$kind: plug-in data file is complete" bash -c "tail -c 3 '$data/SongbookData.plugindata' | od -c | grep -q '}  \\\\r  \\\\n'"
  check "$kind: local database written" [ -s "$data/SongbookData.csv" ]
  stop $pid

  # A long run, slowed per file, stopped with Alt+S: nothing is written.
  TUNECAIRN_PASS_DELAY_MS=3 "${start[@]}" --documents "$arg_big" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  [ -n "$w" ] || { check "$kind: second window appears" false; return 0; }
  sleep 0.5
  focus "$w"
  xdotool key Return
  sleep 2
  import -window "$w" "$SHOTS/$kind-running.png"
  check "$kind: gauge shows its bar mid-run" has_blue "$SHOTS/$kind-running.png" 40 88 273 21
  focus "$w"
  xdotool key alt+s
  sleep 1
  import -window "$w" "$SHOTS/$kind-stopped.png"
  check "$kind: gauge hidden after Stop" bash -c "! convert '$SHOTS/$kind-stopped.png' -crop 273x21+40+88 +repage -format %c histogram:info:- | grep -qi '#0000FF'"
  sleep 9  # longer than the whole slowed pass would take
  check "$kind: stopped run wrote no database" [ ! -e "$bigdata/SongbookData.csv" ]
  check "$kind: stopped run wrote no data file" [ ! -e "$bigdata/SongbookData.plugindata" ]
  check "$kind: window still open after Stop" kill -0 $pid
  stop $pid
  promises "$kind"
}

promises() {  # promises KIND: what every front end keeps, shown in the real window
  local kind=$1
  local start=()
  winarg() { if [ "$kind" = linux ]; then echo "$1"; else echo "Z:${1//\//\\}"; fi; }
  if [ "$kind" = linux ]; then start=("$LINUX_APP"); else start=(wine "$WIN_APP"); fi
  error_box() {  # error_box PID: the window id of a shown message box, or ""
    # Boxes are titled with the program's name alone.
    local id
    for id in $(xdotool search --onlyvisible --pid "$1" --name '^Tunecairn$' 2>/dev/null); do
      [ "$(xdotool getwindowname "$id" 2>/dev/null)" = Tunecairn ] && { echo "$id"; return; }
    done
  }
  # A full Songbook, then Music missing or a link to a card that is not there:
  # Enter changes neither file.
  local how
  for how in missing dangling; do
    local docs="$T/$kind-music-$how"
    mkdir -p "$docs"; sample "$docs"
    local g="$docs/The Lord of the Rings Online"
    local data="$g/PluginData/Meadowlark/AllServers"
    mkdir -p "$data"
    printf 'full database\r\n' > "$data/SongbookData.csv"
    printf 'return { full Songbook }\r\n' > "$data/SongbookData.plugindata"
    if [ "$how" = missing ]; then mv "$g/Music" "$g/Music.away"; else rm -rf "$g/Music"; ln -s "$T/no-card/Music" "$g/Music"; fi
    "${start[@]}" --documents "$(winarg "$docs")" </dev/null >/dev/null 2>&1 &
    local pid=$!; pids+=($pid)
    local w; w=$(wait_window $pid)
    [ -n "$w" ] || { check "$kind: Music $how: window appears" false; continue; }
    sleep 0.5; focus "$w"; xdotool key Return; sleep 2
    check "$kind: Music $how: the database is kept byte for byte" [ "$(cat "$data/SongbookData.csv")" = $'full database\r' ]
    check "$kind: Music $how: the Songbook is kept byte for byte" [ "$(cat "$data/SongbookData.plugindata")" = $'return { full Songbook }\r' ]
    check "$kind: Music $how: said in the status line, no error box" [ -z "$(error_box $pid)" ]
    [ "$how" = missing ] && import -window "$w" "$SHOTS/$kind-no-music.png"
    check "$kind: Music $how: the window stays open" kill -0 $pid
    stop $pid
  done
  # No account yet: Start makes nothing.
  local docs="$T/$kind-no-account"
  mkdir -p "$docs"; sample "$docs"
  rm -rf "$docs/The Lord of the Rings Online/PluginData"/*
  "${start[@]}" --documents "$(winarg "$docs")" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  if [ -n "$w" ]; then
    sleep 0.5; focus "$w"; xdotool key Return; sleep 0.5
    xdotool mousemove --window "$w" 273 38 click 1; sleep 1.5   # Start, with the mouse
    check "$kind: no account: Start makes nothing" [ -z "$(ls -A "$docs/The Lord of the Rings Online/PluginData")" ]
    check "$kind: no account: no error box" [ -z "$(error_box $pid)" ]
    import -window "$w" "$SHOTS/$kind-no-account.png"
    stop $pid
  else
    check "$kind: no account: window appears" false
  fi
  # An error naming a long path: the box wraps it and fits the screen (800 wide).
  docs="$T/$kind-wide/$(printf 'a%.0s' $(seq 1 70))/$(printf 'b%.0s' $(seq 1 70))"
  mkdir -p "$docs"; sample "$docs"
  mkdir -p "$docs/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.preferred/x"
  "${start[@]}" --documents "$(winarg "$docs")" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  local box=""
  for _ in $(seq 1 100); do box=$(error_box $pid); [ -n "$box" ] && break; sleep 0.1; done
  check "$kind: an error box for the marker in the way" [ -n "$box" ]
  if [ -n "$box" ]; then
    sleep 0.5
    local width; width=$(xdotool getwindowgeometry "$box" | awk '/Geometry/ {split($2, g, "x"); print g[1]}')
    check "$kind: the error box ($width px) fits the 800 px screen" [ "$width" -le 800 ]
    import -window "$box" "$SHOTS/$kind-error-box.png" 2>/dev/null || true
  fi
  stop $pid
  stop $pid
}

win_keyboard_and_layout() {
  # Keyboard focus on Start/Stop in every state, and the layout table kept.
  local docs="$T/win-keys" big="$T/win-keys-big"
  mkdir -p "$docs" "$big"; sample "$docs"; many "$big"
  local data="$docs/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  local music="$docs/The Lord of the Rings Online/Music"
  local arg="Z:${docs//\//\\}" argbig="Z:${big//\//\\}"
  TUNECAIRN_LAYOUT_FILE="$T/layout96.txt" wine "$WIN_APP" --documents "$arg" </dev/null >/dev/null 2>&1 &
  local pid=$!; pids+=($pid)
  local w; w=$(wait_window $pid)
  [ -n "$w" ] || { check "win keys: window appears" false; return 0; }
  sleep 0.5
  check "win: the account list is 21 pixels high" grep -q '^ComboBoxAccount 40 28 177 21$' "$T/layout96.txt"
  check "win: the status bar sits at 0,126 352x19" grep -q '^StatusBar 0 126 352 19$' "$T/layout96.txt"
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3   # activates the window, no control
  xdotool key space
  check "win keys: Space at start runs an update" wait_file "$data/SongbookData.plugindata" 10
  sleep 0.5
  printf 'X:1\r\nT:After a mouse run\r\n' > "$music/m1.abc"
  xdotool mousemove --window "$w" 273 38 click 1   # Start, with the mouse
  check "win keys: a mouse-started run" wait_for 10 grep -q '"After a mouse run"' "$data/SongbookData.plugindata"
  sleep 0.5
  printf 'X:1\r\nT:Enter after the mouse\r\n' > "$music/m2.abc"
  xdotool key Return
  check "win keys: after a mouse-started run, Enter starts the next" wait_for 10 grep -q '"Enter after the mouse"' "$data/SongbookData.plugindata"
  sleep 0.5
  # Away to another window and back: the focus comes back to Start/Stop.
  "$LINUX_APP" --documents "$T/linux-sample" </dev/null >/dev/null 2>&1 &
  local other=$!; pids+=($other)
  local ow; ow=$(wait_window $other)
  [ -n "$ow" ] && xdotool windowfocus --sync "$ow" 2>/dev/null; sleep 0.5
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.5
  printf 'X:1\r\nT:Enter after coming back\r\n' > "$music/m3.abc"
  xdotool key Return
  check "win keys: after the window was left and activated again, Enter starts a run" wait_for 10 grep -q '"Enter after coming back"' "$data/SongbookData.plugindata"
  stop $other; stop $pid  # gone before the next window is looked for
  # After Stop, Enter starts a run.
  TUNECAIRN_PASS_DELAY_MS=2 wine "$WIN_APP" --documents "$argbig" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  [ -n "$w" ] || { check "win keys: second window appears" false; return 0; }
  sleep 0.5
  local bigdata="$big/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3
  xdotool key Return; sleep 1.5
  xdotool key alt+s; sleep 1
  check "win keys: Stop wrote nothing" [ ! -e "$bigdata/SongbookData.plugindata" ]
  xdotool key Return
  check "win keys: after Stop, Enter starts a run that finishes" wait_file "$bigdata/SongbookData.plugindata" 30
  stop $pid
  # At 144 dpi the layout table scales by 1.5.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f </dev/null >/dev/null 2>&1
  TUNECAIRN_LAYOUT_FILE="$T/layout144.txt" wine "$WIN_APP" --documents "$arg" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  sleep 0.5
  check "win at 144 dpi: the account list is 32 pixels high" grep -q '^ComboBoxAccount 60 42 266 32$' "$T/layout144.txt"
  check "win at 144 dpi: the status bar sits at 0,189 528x29" grep -q '^StatusBar 0 189 528 29$' "$T/layout144.txt"
  stop $pid
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f </dev/null >/dev/null 2>&1
}

win_keeper() {
  # The keeper's icon with its tooltip, and its menu, photographed; Quit from
  # the menu ends it.
  local docs="$T/win-keeper"
  mkdir -p "$docs"; sample "$docs"
  local data="$docs/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  wine "$WIN_APP" --background --documents "Z:${docs//\//\\}" </dev/null >/dev/null 2>&1 &
  local pid=$!; pids+=($pid)
  local tray=""
  for _ in $(seq 1 100); do
    tray=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -n 1 || true)
    [ -n "$tray" ] && break
    sleep 0.1
  done
  check "win keeper: its icon is in the notification area" [ -n "$tray" ]
  [ -n "$tray" ] || return 0
  check "win keeper: it keeps the Songbook" wait_file "$data/SongbookData.plugindata" 20
  xdotool mousemove --window "$tray" 10 10; sleep 1.5
  import -window root -crop 420x100+0+0 +repage "$SHOTS/win-keeper-tooltip.png"
  xdotool click 3; sleep 0.8
  import -window root -crop 420x160+0+0 +repage "$SHOTS/win-keeper-menu.png"
  check "win keeper: the menu opens over the icon" bash -c \
    "[ \"\$(compare -metric AE '$SHOTS/win-keeper-tooltip.png' '$SHOTS/win-keeper-menu.png' null: 2>&1)\" -gt 1000 ]"
  xdotool key q
  check "win keeper: Quit ends it" wait_for 10 bash -c "! kill -0 $pid 2>/dev/null"

  # The window's system menu (Alt+Space, K) turns the keeper on: the Startup
  # shortcut, and a keeper now; the same again turns both off.
  local startup="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"
  rm -f "$data/SongbookData.plugindata"
  wine "$WIN_APP" --documents "Z:${docs//\//\\}" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  local w; w=$(wait_window $pid)
  [ -n "$w" ] || { check "win keeper: the window appears" false; return 0; }
  sleep 0.5
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3
  xdotool key alt+space; sleep 0.5
  import -window root "$SHOTS/win-system-menu.png"
  xdotool key k
  check "win keeper: the system menu item makes the Startup shortcut" wait_for 5 test -e "$startup/Tunecairn.lnk"
  check "win keeper: and starts the keeper, which writes the Songbook" wait_file "$data/SongbookData.plugindata" 20
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3
  xdotool key alt+space; sleep 0.5
  xdotool key k
  check "win keeper: the item again takes the shortcut away" wait_for 5 test ! -e "$startup/Tunecairn.lnk"
  check "win keeper: and ends the keeper" wait_for 10 bash -c "[ -z \"\$(xdotool search --name '^Tunecairn keeper\$' 2>/dev/null)\" ]"
  stop $pid
}

follow_game() {  # follow_game KIND: an account folder the game makes while the window is open
  local kind=$1
  local start=()
  if [ "$kind" = linux ]; then start=("$LINUX_APP"); else start=(wine "$WIN_APP"); fi
  local docs="$T/$kind-follow"
  mkdir -p "$docs"; sample "$docs"
  local plugin="$docs/The Lord of the Rings Online/PluginData"
  rm -rf "$plugin"
  local arg=$docs
  [ "$kind" = win ] && arg="Z:${docs//\//\\}"
  "${start[@]}" --documents "$arg" </dev/null >/dev/null 2>&1 &
  local pid=$!; pids+=($pid)
  local w; w=$(wait_window $pid)
  [ -n "$w" ] || { check "$kind follow: window appears" false; return 0; }
  sleep 0.5
  if [ "$kind" = linux ]; then xdotool windowfocus --sync "$w"; else xdotool mousemove --window "$w" 60 14 click 1; fi
  sleep 0.5
  xdotool key Return; sleep 1
  check "$kind follow: no account yet: Start makes nothing" [ ! -e "$plugin" ]
  # The game's first log-in, with the window active all along: only the
  # folder notification can tell it.
  mkdir -p "$plugin/Newcomer"
  sleep 3
  import -window "$w" "$SHOTS/$kind-account-appeared.png"
  xdotool key Return
  check "$kind follow: within seconds of the account folder appearing, Start runs for it" \
    wait_file "$plugin/Newcomer/AllServers/SongbookData.plugindata" 10
  # Another account while the window is elsewhere: activating it lists it,
  # and the chosen one stays chosen.
  stop $pid
}

win_no_folder() {
  # No game folder in the Documents (moved, or the game never started): the
  # window says how to choose one; "..." and "Other folder..." open the
  # system's folder picker, the folder picked is used, remembered, and runs.
  local remembered="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Tunecairn"
  local docs_link; docs_link=$(readlink -f "$WINEPREFIX/drive_c/users/$(id -un)/Documents")
  rm -rf "$remembered"
  if [ -e "$docs_link/The Lord of the Rings Online" ]; then
    check "win no folder: the prefix's Documents holds no game folder" false
    return 0
  fi
  local docs="$T/win-picked"
  mkdir -p "$docs"; sample "$docs"
  local data="$docs/The Lord of the Rings Online/PluginData/Meadowlark/AllServers"
  TUNECAIRN_MENU_FILE="$T/win-menu.txt" wine "$WIN_APP" </dev/null >/dev/null 2>&1 &
  local pid=$!; pids+=($pid)
  local w; w=$(wait_window $pid)
  [ -n "$w" ] || { check "win no folder: window appears" false; return 0; }
  sleep 0.8
  import -window "$w" "$SHOTS/win-no-folder.png"
  xdotool mousemove --window "$w" 331 38 click 1
  sleep 0.8
  import -window root "$SHOTS/win-folder-menu.png"
  check "win no folder: \"...\" opens the menu, \"Other folder...\" in it" \
    [ "$(sed -n 1p "$T/win-menu.txt" 2>/dev/null)" = "Other folder..." ]
  xdotool key Down Return
  local picker=""
  for _ in $(seq 1 100); do
    picker=$(xdotool search --onlyvisible --pid $pid --name '^Choose the folder' 2>/dev/null | head -n 1 || true)
    [ -n "$picker" ] && break
    sleep 0.1
  done
  check "win no folder: \"Other folder...\" opens the system's folder picker" [ -n "$picker" ]
  if [ -n "$picker" ]; then
    sleep 1
    import -window root "$SHOTS/win-folder-picker.png"
    xdotool type --delay 20 "Z:${docs//\//\\}"
    xdotool key Return; sleep 1
    # Where the picker went into the folder typed, a second Enter picks it.
    if xdotool search --onlyvisible --pid $pid --name '^Choose the folder' >/dev/null 2>&1; then
      xdotool key Return; sleep 1
    fi
  fi
  check "win no folder: the folder picked lists its account" wait_for 5 test -e "$data/SongbookData.preferred"
  check "win no folder: picking runs nothing by itself" [ ! -e "$data/SongbookData.plugindata" ]
  check "win no folder: the choice is remembered in %APPDATA%\\Tunecairn" \
    grep -qaF "win-picked" "$remembered/documents"
  import -window "$w" "$SHOTS/win-folder-picked.png"
  # The band edition's fields, chosen in the same menu: "never", the last.
  check "win no folder: the menu ends with the band edition's choice, automatic marked" \
    [ "$(sed -n 2p "$T/win-menu.txt")" = "* Band edition's fields: automatic" ]
  xdotool mousemove --window "$w" 331 38 click 1; sleep 0.8
  import -window root "$SHOTS/win-band-menu.png"
  xdotool key Up Return; sleep 0.5
  check "win no folder: the band edition's choice is remembered in %APPDATA%\\Tunecairn" \
    [ "$(cat "$remembered/band-fields" 2>/dev/null)" = $'off\r' ]
  xdotool mousemove --window "$w" 331 38 click 1; sleep 0.8
  check "win no folder: ... and marked when the menu opens again" \
    grep -qxF "* Band edition's fields: never" "$T/win-menu.txt"
  xdotool key Escape; sleep 0.3
  xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3
  xdotool key Return
  check "win no folder: and a run in it writes the Songbook" wait_file "$data/SongbookData.plugindata" 10
  stop $pid
  # The next start takes the remembered folder by itself.
  rm -f "$data/SongbookData.plugindata"
  wine "$WIN_APP" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  if [ -n "$w" ]; then
    sleep 0.5; xdotool mousemove --window "$w" 60 14 click 1; sleep 0.3; xdotool key Return
    check "win no folder: the next start uses the remembered folder" wait_file "$data/SongbookData.plugindata" 10
  fi
  stop $pid
  rm -rf "$remembered"
}

run_window linux
follow_game linux

# The Linux window's game-folder chooser: two used game folders and an
# unused one in a fake home; the window takes the used one and names its
# launcher, the menu shows launchers, accounts and tunes, and the chooser
# switches to the other folder and to one typed into "Other folder...".
H="$T/chooser-home"
steam="$H/.local/share/Steam/steamapps/compatdata/212500/pfx/drive_c/users/steamuser/Documents"
shadow="$H/.cache/onelauncher/wine/prefix/drive_c/users/steamuser/Documents"
hidden="$H/.hidden games/docs"
mkdir -p "$steam" "$H/Documents" "$shadow/The Lord of the Rings Online" "$hidden"
sample "$steam"
sample "$H/Documents"
sample "$hidden"
mv "$H/Documents/The Lord of the Rings Online/PluginData/Meadowlark" \
  "$H/Documents/The Lord of the Rings Online/PluginData/Other"
mv "$hidden/The Lord of the Rings Online/PluginData/Meadowlark" \
  "$hidden/The Lord of the Rings Online/PluginData/Hidden"
touch -d '@1500000000' "$H/Documents/The Lord of the Rings Online/PluginData"/*
HOME="$H" XDG_CONFIG_HOME="$H/.config" TUNECAIRN_MENU_FILE="$T/menu.txt" \
  TUNECAIRN_STATUS_FILE="$T/status.txt" "$LINUX_APP" </dev/null >/dev/null 2>&1 &
pid=$!; pids+=($pid)
w=$(wait_window $pid)
check "linux chooser: window appears" [ -n "$w" ]
if [ -n "$w" ]; then
  sleep 0.5
  check "linux chooser: the used folder is taken" \
    [ -e "$steam/The Lord of the Rings Online/PluginData/Meadowlark/AllServers/SongbookData.preferred" ]
  matches() { [[ $1 == $2 ]]; }  # matches TEXT PATTERN
  status=$(grep '^Game folder (Steam): ' "$T/status.txt" | tail -n 1)
  check "linux chooser: the status line names the launcher, the path cut in its middle" \
    matches "${status%%$'\t'*}" 'Game folder (Steam): /*...*/steamuser/Documents/'
  check "linux chooser: the whole path in the status line's tooltip" \
    [ "${status#*$'\t'}" = "Game folder (Steam): $steam/" ]
  import -window "$w" "$SHOTS/linux-chooser-start.png"
  xdotool mousemove --window "$w" 331 38 click 1
  sleep 0.5
  import -window root "$SHOTS/linux-chooser-menu.png"
  check "linux chooser: the menu names launcher, accounts and tunes of the one in use, marked" \
    grep -q '^\* Steam: 2 accounts (Meadowlark, Thornfield), 11 tune files  .*Documents/$' "$T/menu.txt"
  check "linux chooser: the menu's second entry" \
    bash -c "sed -n 2p '$T/menu.txt' | grep -q '^   Documents: 2 accounts (Other, Thornfield), 11 tune files  .*Documents/\$'"
  check "linux chooser: the unused folder is said to be so" \
    bash -c "sed -n 3p '$T/menu.txt' | grep -q '^   OneLauncher: no account, no tune files  '"
  check "linux chooser: then Other folder..." [ "$(sed -n 4p "$T/menu.txt")" = "Other folder..." ]
  xdotool key Down Down Return
  check "linux chooser: picking the other folder lists its account" wait_for 5 \
    test -e "$H/Documents/The Lord of the Rings Online/PluginData/Other/AllServers/SongbookData.preferred"
  check "linux chooser: the choice is remembered" \
    grep -qxF "$H/Documents/" "$H/.config/tunecairn/documents"
  sleep 0.3
  import -window "$w" "$SHOTS/linux-chooser-picked.png"
  combo() { convert "$1" -crop 150x15+44+31 +repage -format %# info:; }
  check "linux chooser: the account list shows the other folder's accounts" \
    [ "$(combo "$SHOTS/linux-chooser-start.png")" != "$(combo "$SHOTS/linux-chooser-picked.png")" ]
  check "linux chooser: the status line names the new folder's launcher" \
    bash -c "tail -n 1 '$T/status.txt' | grep -qF 'Game folder (Documents): $H/Documents/'"
  # "Other folder...": a typed absolute path below a hidden folder.
  xdotool mousemove --window "$w" 331 38 click 1
  sleep 0.5
  xdotool key Down Down Down Down Return
  sleep 0.8
  import -window root "$SHOTS/linux-chooser-other.png"
  xdotool key ctrl+a
  xdotool type --delay 20 "$hidden"
  xdotool key Return
  check "linux chooser: a typed absolute path is taken as typed" wait_for 5 \
    test -e "$hidden/The Lord of the Rings Online/PluginData/Hidden/AllServers/SongbookData.preferred"
  check "linux chooser: the typed folder is remembered" \
    grep -qxF "$hidden/" "$H/.config/tunecairn/documents"
  geo=$(xdotool getwindowgeometry "$w" | awk '/Geometry/ {print $2}')
  check "linux chooser: the client area keeps its size" [ "$geo" = "352x145" ]
  # The band edition's fields: three choices after "Other folder...", the
  # one in use marked; "never" (the last) is remembered and marked after.
  check "linux chooser: the band edition's choices follow, automatic marked" \
    [ "$(tail -n 3 "$T/menu.txt" | tr '\n' '|')" = "* Band edition's fields: automatic|Band edition's fields: always|Band edition's fields: never|" ]
  xdotool mousemove --window "$w" 331 38 click 1; sleep 0.5
  import -window root "$SHOTS/linux-band-menu.png"
  xdotool key Up Return; sleep 0.5
  check "linux chooser: the band edition's choice is remembered" \
    grep -qxF off "$H/.config/tunecairn/band-fields"
  xdotool mousemove --window "$w" 331 38 click 1; sleep 0.5
  check "linux chooser: ... and marked when the menu opens again" \
    [ "$(tail -n 1 "$T/menu.txt")" = "* Band edition's fields: never" ]
  xdotool key Escape; sleep 0.3
  # "Browse..." in "Other folder..." opens the desktop's folder chooser
  # (GTK's, which FLTK's native chooser finds at run time) at the folder in
  # use, and FLTK's own where GTK is not to be had; cancelled, neither leaves
  # a settings file in the home folder, nor does the window.
  browse() {  # browse PID WINDOW SHOT: the chooser's window id, or ""
    xdotool mousemove --window "$2" 331 38 click 1; sleep 0.5
    xdotool key Up Up Up Up Return; sleep 0.8   # "Other folder...", above the band's three
    xdotool key alt+b
    local c=""
    for _ in $(seq 1 50); do
      c=$(xdotool search --onlyvisible --pid "$1" --name '^Choose the folder that holds' 2>/dev/null | head -n 1 || true)
      [ -n "$c" ] && break
      sleep 0.1
    done
    [ -n "$c" ] && { sleep 1.5; import -window root "$3"; }
    echo "$c"
  }
  gtk_role() {  # gtk_role PID: one of its windows is GTK's file chooser
    local i
    for i in $(xdotool search --pid "$1" --name '^Choose the folder that holds' 2>/dev/null); do
      xprop -id "$i" WM_WINDOW_ROLE 2>/dev/null | grep -q GtkFileChooserDialog && return 0
    done
    return 1
  }
  c=$(browse $pid "$w" "$SHOTS/linux-browse.png")
  check "linux chooser: Browse... opens a folder chooser" [ -n "$c" ]
  if ldconfig -p 2>/dev/null | grep -q 'libgtk-x11-2.0.so.0\|libgtk-3.so.0'; then
    check "linux chooser: with GTK there, it is GTK's" gtk_role $pid
  fi
  xdotool key Escape; sleep 0.5; xdotool key Escape; sleep 0.3
  stop $pid
  HOME="$H" XDG_CONFIG_HOME="$H/.config" TUNECAIRN_FLTK_CHOOSER=1 "$LINUX_APP" </dev/null >/dev/null 2>&1 &
  pid=$!; pids+=($pid)
  w=$(wait_window $pid)
  if [ -n "$w" ]; then
    sleep 0.5; xdotool windowfocus --sync "$w"
    c=$(browse $pid "$w" "$SHOTS/linux-browse-fallback.png")
    no_gtk_role() { ! gtk_role "$1"; }
    check "linux chooser: without GTK's, FLTK's own chooser" bash -c "[ -n '$c' ]"
    check "linux chooser: ... and not GTK's" no_gtk_role $pid
    xdotool key Escape; sleep 0.5; xdotool key Escape; sleep 0.3
  fi
  stop $pid
  check "linux chooser: no FLTK settings file (~/.fltk)" [ ! -e "$H/.fltk" ]
  # GTK's chooser keeps its own settings there (gtk-2.0/), as it would for any program.
  check "linux chooser: nothing in ~/.config but Tunecairn's (and GTK's chooser's own)" \
    [ "$(ls -A "$H/.config" | grep -vx 'gtk-2.0\|gtk-3.0')" = tunecairn ]
fi

# At 144 dpi the window and its fonts scale by 1.5.
d2=$((d + 1))
while [ -e "/tmp/.X11-unix/X$d2" ] || [ -e "/tmp/.X$d2-lock" ]; do d2=$((d2 + 1)); done
Xvfb ":$d2" -screen 0 1024x768x24 -nolisten tcp -dpi 144 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do DISPLAY=":$d2" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$T/dpi"; sample "$T/dpi"
DISPLAY=":$d2" "$LINUX_APP" --documents "$T/dpi" </dev/null >/dev/null 2>&1 &
pid=$!; pids+=($pid)
w=$(DISPLAY=":$d2" wait_window $pid)
sleep 0.5
geo=$(DISPLAY=":$d2" xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ {print $2}')
check "linux: at 144 dpi the client area is 528x218" [ "$geo" = "528x218" ]
DISPLAY=":$d2" import -window "$w" "$SHOTS/linux-144dpi.png" 2>/dev/null || true
stop $pid

if [ -x "$WIN_APP" ]; then
  export WINEPREFIX="$root/build-win-test/wineprefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
  export HOME="$root/build-win-test/winehome" XDG_CONFIG_HOME="$root/build-win-test/winehome/.config"
  export XDG_DATA_HOME="$root/build-win-test/winehome/.local/share" XDG_CACHE_HOME="$root/build-win-test/winehome/.cache"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  run_window win
  follow_game win
  win_no_folder
  win_keyboard_and_layout
  win_keeper
else
  check "Windows window built" false
fi
echo "screenshots in $SHOTS"
exit $fail
