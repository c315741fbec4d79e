#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs the Windows test
# program and the end-to-end checks under Wine, in a private prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
B=build-win-test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$B" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTUNECAIRN_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$B" -j"$jobs"

# Wine links the user's Documents to $HOME when it makes a prefix: give it a
# scratch home inside the build folder.
export WINEPREFIX="$root/$B/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export HOME="$root/$B/winehome" XDG_CONFIG_HOME="$root/$B/winehome/.config"
export XDG_DATA_HOME="$root/$B/winehome/.local/share" XDG_CACHE_HOME="$root/$B/winehome/.cache"
mkdir -p "$HOME"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix..."
  wineboot -i </dev/null >/dev/null 2>&1
fi
# Wine's service processes would inherit ctest's pipes and stall every test.
wineserver -p </dev/null >/dev/null 2>&1 || true
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT

# Now and then Wine fails to start a process at all (no output, a few ms, exit
# code 1); a test that fails twice in a row is a real failure.
ctest --test-dir "$B" --output-on-failure -j"$jobs" --repeat until-pass:2
bash tests/cli/windows_e2e_test.sh "$root/$B/src/tunecairn-cli.exe" "$root/build-test/src/tunecairn-cli"
bash tests/cli/keeper_windows_test.sh "$root/$B/src/tunecairn.exe" "$root/$B/src/tunecairn-cli.exe"

# A second prefix whose ANSI code page is 932 (Japanese), where some
# characters end in byte 0x5C. Wine takes the code page from the locale,
# generated into the build folder.
. tests/support/check.sh
loc="$root/$B/locale"
[ -d "$loc/ja_JP.UTF-8" ] || { mkdir -p "$loc" && localedef -i ja_JP -f UTF-8 "$loc/ja_JP.UTF-8" >/dev/null 2>&1; } || true
dbcs() (
  export LOCPATH="$loc" LANG=ja_JP.UTF-8 WINEPREFIX="$root/$B/wineprefix-932"
  [ -f "$WINEPREFIX/system.reg" ] || { echo "creating the code-page-932 Wine prefix..."; wineboot -i </dev/null >/dev/null 2>&1; }
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
  out=$(wine "$root/$B/tests/tunecairn_tests.exe" --gtest_filter='DoubleByte*' 2>&1 </dev/null)
  rc=$?
  printf '%s\n' "$out" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || true
  [ $rc -eq 0 ] && ! grep -q 'SKIPPED \]' <<<"$out" && grep -q 'PASSED' <<<"$out" || exit 1
  bash tests/cli/windows_dbcs_test.sh "$root/$B/src/tunecairn-cli.exe"
)
check "code page 932: the double-byte tests ran and passed" dbcs

# The release zip: the two programs, stripped, importing system DLLs only,
# with their manifests and copyright, and the read-me and licence.
cmake --build "$B" --target package >/dev/null
zip="$B/tunecairn-1.4-windows-x64.zip"
check "zip: built" [ -s "$zip" ]
check "zip: holds the programs, the read-me and the licence" \
  [ "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = "LICENSE README.txt tunecairn-cli.exe tunecairn.exe " ]
unz=$(mktemp -d /tmp/tunecairn-zip.XXXXXX)
unzip -q "$zip" -d "$unz"
for exe in tunecairn.exe tunecairn-cli.exe; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$unz/$exe" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  others=$(grep -vE '^(kernel32|msvcrt|user32|gdi32|comctl32|shell32|ole32|advapi32)\.dll$' <<<"$dlls" || true)
  check "zip: $exe imports system DLLs only ($(echo $dlls))" test -n "$dlls" -a -z "$others"
  check "zip: $exe is stripped" bash -c "! x86_64-w64-mingw32-objdump -h '$unz/$exe' | grep -q '\.debug'"
  check "zip: $exe names its copyright" bash -c "strings -el '$unz/$exe' | grep -q 'The Tunecairn authors'"
  check "zip: $exe has a manifest with supported systems" bash -c "strings '$unz/$exe' | grep -q 'supportedOS Id=\"{8e0f7a12'"
done
check "zip: the read-me tells what to type in the game" grep -q '/plugins load Songbook' "$unz/README.txt"
check "zip: the read-me's lines end in CR LF, every one" \
  bash -c "[ \$(grep -c \$'\\r\$' '$unz/README.txt') -eq \$(wc -l < '$unz/README.txt') ] && [ \$(wc -l < '$unz/README.txt') -gt 20 ] && ! grep -q \$'\\r\\r' '$unz/README.txt'"
check "zip: the read-me's console examples run in PowerShell (.\\ in front)" \
  bash -c "grep -q '\.\\\\tunecairn-cli\.exe --all-accounts' '$unz/README.txt' && ! grep -qE '^ +tunecairn-cli' '$unz/README.txt'"
rm -rf "$unz"
exit $fail
