#!/usr/bin/env bash
# tunecairn.exe --background under Wine, in a virtual X server: it keeps
# every account's Songbook, is alone per user, idles without processor time,
# ends cleanly however it is asked to, its menu works, and --autostart makes
# and removes the Startup shortcut that starts it.
set -u
APP=${1:?tunecairn.exe}
WIN_CLI=${2:?tunecairn-cli.exe}
T=$(mktemp -d /tmp/tunecairn-keeper.XXXXXX)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
. "$(dirname "$0")/../support/check.sh"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
root=$(cd "$(dirname "$0")/../.." && pwd)

d=80
while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do d=$((d + 1)); done
export DISPLAY=":$d"
Xvfb "$DISPLAY" -screen 0 800x600x24 -nolisten tcp -dpi 96 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# The prefix's desktop process stays on the display it was started with (none,
# after the tests before this one): start the prefix's processes anew on ours.
wineserver -k </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

accounts="Meadowlark Thornfield Second"
docs="$T/docs"
mkdir -p "$docs"
cp -a "$root/examples/Documents/." "$docs/"
game="$docs/The Lord of the Rings Online"
mkdir -p "$game/PluginData/Second"
data() { echo "$game/PluginData/$1/AllServers/SongbookData.plugindata"; }
all_have() {  # all_have TEXT: every account's data file holds it
  local a
  for a in $accounts; do grep -q "$1" "$(data "$a")" 2>/dev/null || return 1; done
}
# Keepers of this prefix and display only: others may run beside this test.
keeper_pids() {
  local p
  for p in $(pgrep -f 'tunecairn.exe --background'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "DISPLAY=$DISPLAY" || continue
    tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
}
keepers() { keeper_pids | wc -l; }
keeper_pid() { keeper_pids | head -n 1; }
# Processor time of all its threads in microseconds, as the scheduler
# counts it: exact, where the 10 ms ticks of /proc/PID/stat are samples.
cpu_us() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%d", ns / 1000}'; }
gone() { [ "$(keepers)" -eq 0 ]; }
# What an account folder holds, with sizes and contents' sums.
state() {
  local a
  for a in $accounts; do
    (cd "$game/PluginData/$a/AllServers" && ls -A && md5sum SongbookData.* 2>/dev/null)
  done
}

# ---- Every account's Songbook, and a new tune reaching all of them ---------
wine "$APP" --background --documents "$(winpath "$docs")" </dev/null >/dev/null 2>&1 &
check "keeper: writes every account's Songbook" wait_for 30 all_have '"Haste to the Wedding"'
check "keeper: one keeper runs" [ "$(keepers)" -eq 1 ]

start=$SECONDS
timeout 30 wine "$APP" --background --documents "$(winpath "$docs")" </dev/null >/dev/null 2>&1
rc=$?
check "keeper: a second --background ends at once with exit 0 ($((SECONDS - start)) s)" \
  bash -c "[ $rc -eq 0 ] && [ $((SECONDS - start)) -le 5 ]"
check "keeper: still one keeper" [ "$(keepers)" -eq 1 ]

# (At the top of Music: Wine, unlike Windows, misses a first change deep in
# a folder tree that was there before the watch began.)
printf 'X:1\r\nT:Kept in the background\r\n' > "$game/Music/kept.abc"
start=$SECONDS
check "keeper: a new tune reaches every account within the settle time and a few seconds" \
  wait_for 8 all_have '"Kept in the background"'
echo "     (took about $((SECONDS - start)) s; the settle time is 2 s)"

# ---- A Songbook held for 8 s (the game, a virus scanner) --------------------
# The update of that account fails once its 5 s wait is up; the keeper tries
# again on its own, with nothing changed in Music after the hold.
HOLD="$(dirname "$WIN_CLI")/../tests/hold_file.exe"
held=$(data Meadowlark)
wine "$HOLD" "$(winpath "$held")" 8000 >"$T/hold" 2>&1 </dev/null &
hpid=$!
wait_for 20 grep -q held "$T/hold"
printf 'X:1\r\nT:Saved while held\r\n' > "$game/Music/held.abc"
wait $hpid
released=$SECONDS
check "keeper: a Songbook held for 8 s is brought up to date within 45 s of its release" \
  wait_for 45 grep -q '"Saved while held"' "$held"
echo "     (about $((SECONDS - released)) s after its release)"
check "keeper: the other accounts took the tune too" \
  bash -c "grep -q '\"Saved while held\"' '$(data Thornfield)' && grep -q '\"Saved while held\"' '$(data Second)'"

# ---- Idle: no processor time -------------------------------------------------
# Three windows of five seconds, the quietest counts: a fresh Wine prefix
# may still be settling in the first. A keeper that wakes ten times a second
# uses about 40 ms in each.
sleep 3
pid=$(keeper_pid)
least=""; windows=""
before=$(cpu_us "$pid")
for _ in 1 2 3; do
  sleep 5
  after=$(cpu_us "$pid")
  used=$((after - before)); before=$after
  windows+="${windows:+, }$((used / 1000))"
  if [ -z "$least" ] || [ "$used" -lt "$least" ]; then least=$used; fi
done
check "keeper: idle, it uses next to no processor time (ms in three 5 s windows: $windows)" \
  [ "$least" -le 10000 ]
echo "     (resident: $(awk '/VmRSS/ {print $2 " " $3}' "/proc/$pid/status"), Wine's own libraries included)"

# ---- The icon, its tooltip and its menu ---------------------------------------
tray=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -n 1)
check "keeper: its icon is in the notification area" [ -n "$tray" ]
if [ -n "$tray" ]; then
  xdotool mousemove --window "$tray" 10 10
  sleep 1.5
  import -window root "$T/before.png"
  xdotool click 3
  sleep 0.8
  import -window root "$T/menu.png"
  check "keeper: a click on the icon opens its menu" \
    bash -c "[ \"\$(compare -metric AE '$T/before.png' '$T/menu.png' null: 2>&1)\" -gt 1000 ]"
  # Its "Start with Windows" item (Alt letter S) makes the Startup shortcut,
  # and unmakes it from the menu opened again.
  xdotool key s
  startup="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"
  check "keeper: the menu's Start with Windows makes the shortcut" wait_for 5 test -e "$startup/Tunecairn.lnk"
  xdotool mousemove --window "$tray" 10 10 click 3; sleep 0.8
  xdotool key s
  check "keeper: and takes it away again" wait_for 5 test ! -e "$startup/Tunecairn.lnk"
  # Update now: an account's data file removed behind its back comes back.
  rm -f "$(data Second)"
  xdotool mousemove --window "$tray" 10 10 click 3; sleep 0.8
  xdotool key u
  check "keeper: Update now runs an update" wait_for 10 test -s "$(data Second)"
  # Quit.
  xdotool mousemove --window "$tray" 10 10 click 3; sleep 0.8
  xdotool key q
  check "keeper: Quit ends it" wait_for 10 gone
fi
gone || { wine taskkill /F /IM tunecairn.exe </dev/null >/dev/null 2>&1; wait_for 5 gone; }

# ---- Ending during a run: taskkill and the end of the session -------------------
# A run slowed down per file over 3000 new tunes is going on (its lock file is
# there) when the keeper is asked to end: both files stay as they were, and
# nothing is left beside them.
mkdir -p "$game/Music/Many"
for i in $(seq 1 3000); do printf 'X:%d\nT:Many %d\n' "$i" "$i" > "$game/Music/Many/m$i.abc"; done
for how in taskkill end-session; do
  expected=$(state)
  TUNECAIRN_PASS_DELAY_MS=3 wine "$APP" --background --documents "$(winpath "$docs")" </dev/null >/dev/null 2>&1 &
  check "$how: a run is going on" wait_for 20 test -e "$game/PluginData/Meadowlark/AllServers/SongbookData.lock"
  start=$SECONDS
  if [ $how = taskkill ]; then
    wine taskkill /IM tunecairn.exe </dev/null >/dev/null 2>&1
  else
    wineboot --end-session </dev/null >/dev/null 2>&1
  fi
  check "$how: the keeper ends" wait_for 15 gone
  echo "     (in about $((SECONDS - start)) s)"
  check "$how: every account's files are as they were, nothing beside them" [ "$(state)" = "$expected" ]
done
rm -rf "$game/Music/Many"

# ---- --autostart: the Startup shortcut starts the keeper -------------------------
wine "$WIN_CLI" --autostart on --documents "$(winpath "$docs")" </dev/null >"$T/out" 2>&1
check "--autostart on: exit 0" [ $? -eq 0 ]
startup="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp"
lnk="$startup/Tunecairn.lnk"
check "--autostart on: Tunecairn.lnk in the Startup folder" test -s "$lnk"
check "--autostart on: it starts tunecairn.exe --background" \
  bash -c "strings '$lnk' | grep -q 'tunecairn\\.exe' && strings -el '$lnk' | grep -q -- '--background --documents'"
check "--autostart on: nothing in the registry" bash -c "! grep -qi 'tunecairn' '$WINEPREFIX/user.reg'"
rm -f "$(data Thornfield)"
wine start /unix "$lnk" </dev/null >/dev/null 2>&1
check "--autostart on: the shortcut starts the keeper, which updates" wait_for 30 test -s "$(data Thornfield)"
check "--autostart on: as the one keeper" [ "$(keepers)" -eq 1 ]
wine taskkill /IM tunecairn.exe </dev/null >/dev/null 2>&1
wait_for 10 gone
wine "$WIN_CLI" --autostart off </dev/null >"$T/out" 2>&1
check "--autostart off: exit 0 and the shortcut is gone" bash -c "[ $? -eq 0 ] && [ ! -e '$lnk' ]"
wine "$WIN_CLI" --autostart off </dev/null >"$T/out" 2>&1
check "--autostart off when off: exit 0, says so" bash -c "[ $? -eq 0 ] && grep -q 'Does not start with Windows' '$T/out'"

gone || wine taskkill /F /IM tunecairn.exe </dev/null >/dev/null 2>&1
exit $fail
