#!/usr/bin/env bash
# Under a Wine prefix whose ANSI code page is 932: names, folders, an
# account and titles holding characters whose second byte is 0x5C (the
# backslash's) give data files that Lua 5.1 loads, with every song's folder
# in the Directories table, and a second run reuses the first one's cache.
set -u
WIN_CLI=${1:?tunecairn-cli.exe}
T=$(mktemp -d /tmp/tunecairn-win-dbcs.XXXXXX)
trap 'rm -rf "$T"' EXIT
. "$(dirname "$0")/../support/check.sh"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

g="$T/docs/The Lord of the Rings Online"
m="$g/Music"
# 能 94 5C, 表 95 5C, ソ 83 5C, 十 8F 5C; titles in Shift-JIS bytes.
mkdir -p "$m/表/表表" "$m/十" "$g/PluginData/表"
printf 'X:1\r\nT:\x94\x5c \x83\x5c\r\n' >"$m/能.abc"
printf 'X:2\r\nT:b\r\n' >"$m/表/ソ.abc"
printf 'X:3\r\nT:c\r\n' >"$m/表/表表/十.txt"
printf 'X:4\r\nT:d\r\n' >"$m/十/plain.abc"
printf 'X:5\r\nT:e\r\n' >"$m/plain.abc"

wine "$WIN_CLI" --documents "$(winpath "$T/docs")" >"$T/out" 2>"$T/err" </dev/null
rc=$?
check "the run exits 0" [ $rc -eq 0 ]
check "five files" grep -q '^Finished - 5 files checked!' "$T/out"
check "nothing left out" bash -c "! grep -qi 'left out' '$T/err'"
all="$g/PluginData/表/AllServers"
pd="$all/SongbookData.plugindata"
check "the data file is in the account 表" test -s "$pd"
cat >"$T/check.lua" <<'LUA'
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
local held = {}
for _, d in ipairs(t.Directories) do held[d] = true end
assert(#t.Songs == 5, "songs: " .. #t.Songs)
local names = {}
for i, s in ipairs(t.Songs) do
  assert(held[s.Filepath], "song " .. i .. ": folder not in Directories")
  names[s.Filepath .. s.Filename] = s.Tracks[1].Name
end
assert(names["/\148\92"] == "\148\92 \131\92", "能 and its title")
assert(names["/\149\92/\131\92"] == "b", "表/ソ")
assert(names["/\149\92/\149\92\149\92/\143\92"] == "c", "表/表表/十")
assert(names["/\143\92/plain"] == "d", "十/plain")
assert(#t.Directories == 4, "folders: " .. #t.Directories)
print("ok")
LUA
check "Lua 5.1 loads the data file; every song's folder is listed" \
  bash -c "lua5.1 '$T/check.lua' '$pd' >/dev/null"
check "the plug-ins find and reach every song (none plays: no name is ASCII)" \
  bash -c "lua5.1 '$(dirname "$0")/../support/songbook_model.lua' '$pd' >'$T/model' && [ \$(grep -c '^unplayable' '$T/model') -eq 4 ]"
cp "$pd" "$T/first.plugindata"
cp "$all/SongbookData.csv" "$T/first.csv"
wine "$WIN_CLI" --documents "$(winpath "$T/docs")" --dry-run >"$T/dry" 2>&1 </dev/null
check "a dry run right after sees no change" grep -qE '(^| )0 changes' "$T/dry"
wine "$WIN_CLI" --documents "$(winpath "$T/docs")" --quiet >/dev/null 2>&1 </dev/null
check "a second run exits 0" [ $? -eq 0 ]
check "the second run writes the same bytes" cmp -s "$pd" "$T/first.plugindata"
check "the cache too" cmp -s "$all/SongbookData.csv" "$T/first.csv"
exit $fail
