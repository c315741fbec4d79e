-- The Songbook plug-ins' view of a data file, for the tests: loads the file
-- as the game does and walks it as the plug-ins do, then names every song a
-- player cannot reach in the folder list, find by a search, select or play.
--
--   lua5.1 songbook_model.lua DATAFILE
--
-- One line per finding on stdout, "KIND<TAB>Filepath..Filename<TAB>why":
--   unreachable  its folder's entry leads elsewhere in the folder list
--   unplayable   the play command cannot name the file
--   unselectable the first tune's number is no string of digits
-- which the file's own names and numbers decide, and what the writer could
-- have done better:
--   unlisted     no "Directories" entry equals its Filepath: shown nowhere
--   unfound      a search from a folder above it misses it
--   untracked    no first track with a string Id and a string Name
--   format       the file is not the table the plug-ins read
-- Exit 0 when only the first three kinds were found, 1 when any other was,
-- 2 when the file does not load.

local data_path = arg[1]
if not data_path then
  io.stderr:write("usage: lua5.1 songbook_model.lua DATAFILE\n")
  os.exit(2)
end

local chunk, load_error = loadfile(data_path)
if not chunk then
  io.stderr:write(tostring(load_error) .. "\n")
  os.exit(2)
end
setfenv(chunk, {})
local ok, t = pcall(chunk)
if not ok then
  io.stderr:write(tostring(t) .. "\n")
  os.exit(2)
end

local avoidable = false
local function report(kind, where, why)
  if kind ~= "unreachable" and kind ~= "unplayable" and kind ~= "unselectable" then
    avoidable = true
  end
  io.write(kind, "\t", where, "\t", why, "\n")
end

local function finish()
  os.exit(avoidable and 1 or 0)
end

if type(t) ~= "table" or type(t.Directories) ~= "table" or type(t.Songs) ~= "table" then
  report("format", "", "not a table with the tables Directories and Songs")
  finish()
end

-- Only the array part counts: the plug-ins walk 1..#.
local dirs, songs = t.Directories, t.Songs
local count = 0
for _ in pairs(dirs) do count = count + 1 end
if count ~= #dirs then report("format", "", "Directories is not a list") end
count = 0
for _ in pairs(songs) do count = count + 1 end
if count ~= #songs then report("format", "", "Songs is not a list") end
if songs[1] ~= nil and type(songs[1]) == "table" and songs[1].Realnames ~= nil then
  report("format", "", "the first song has Realnames: the plug-in shows no songs")
end

local function depth(path)
  local _, n = string.gsub(path, "/", "")
  return n
end

-- The folder a path's last part names, with its "/": "" for "/".
local function last_part(path)
  return string.match(path, "([^/]*/)$") or ""
end

local function parent(path)
  return string.match(path, "^(.*/)[^/]*/$")
end

-- The folder list: from "/" down, each folder listing the entries with one
-- more "/" that begin with its path, shown as what follows the first
-- occurrence of its own last part; choosing one goes to the folder's path
-- followed by the shown text, which is not always the entry.
local children = {}
for i, d in ipairs(dirs) do
  if type(d) ~= "string" then
    report("format", "", "Directories[" .. i .. "] is not a string")
  else
    local p = parent(d)
    if p then
      children[p] = children[p] or {}
      table.insert(children[p], d)
    end
  end
end
local listed = {}
for _, d in ipairs(dirs) do
  if type(d) == "string" then listed[d] = true end
end

local reached = {}
local queue = {}
if listed["/"] then
  reached["/"] = true
  queue[1] = "/"
end
local head = 1
while queue[head] do
  local here = queue[head]
  head = head + 1
  local part = last_part(here)
  for _, entry in ipairs(children[here] or {}) do
    -- Every child begins with `here`, so the part is always found.
    local at = string.find(entry, part, 1, true)
    local shown = string.sub(entry, at + #part)
    local there = here .. shown
    if depth(entry) == depth(here) + 1 and not reached[there] then
      reached[there] = true
      table.insert(queue, there)
    end
  end
end

-- Where an entry leads instead, for the report: the first folder on its way
-- down that the list does not reach.
local function cut_at(path)
  local p = path
  while p and not reached[p] do
    local up = parent(p)
    if up and reached[up] then return p end
    p = up
  end
  return path
end

local function has_prefix(s, prefix)
  return string.sub(s, 1, #prefix) == prefix
end

-- The play command: /play "<Filepath><Filename>" <Id>. The game collapses
-- runs of blanks in it and plays no name with bytes beyond ASCII.
local function play_trouble(path, base)
  local name = path .. base
  if string.find(name, "[\128-\255]") then return "has non-ASCII bytes" end
  if string.find(name, "  ", 1, true) then return "has a run of blanks" end
  for part in string.gmatch(string.sub(path, 2) .. base .. "/", "([^/]*)/") do
    if string.find(part, "^ ") or string.find(part, " $") then
      return "has a name beginning or ending with a blank"
    end
  end
  return nil
end

-- Songs and their folders.
local first, last, size = {}, {}, {}  -- by folder prefix: where its songs stand
local exact_first, exact_last, exact_size = {}, {}, {}
for i, s in ipairs(songs) do
  if type(s) ~= "table" or type(s.Filepath) ~= "string" or type(s.Filename) ~= "string" then
    report("format", "", "Songs[" .. i .. "] has no string Filepath and Filename")
  else
    local path, base = s.Filepath, s.Filename
    local where = path .. base
    if not listed[path] then
      report("unlisted", where, "no Directories entry is its folder")
    elseif not reached[path] then
      report("unreachable", where, "the folder list leads elsewhere from " .. cut_at(path))
    end
    local tracks = s.Tracks
    local track = type(tracks) == "table" and tracks[1] or nil
    if type(track) ~= "table" or type(track.Id) ~= "string" or type(track.Name) ~= "string" then
      report("untracked", where, "no first track with a string Id and Name")
    elseif not string.find(track.Id, "^%d+$") then
      report("unselectable", where, "its first tune's number \"" .. track.Id .. "\" is not digits")
    end
    if type(tracks) == "table" then
      for k, tr in ipairs(tracks) do
        if type(tr) ~= "table" or type(tr.Id) ~= "string" or type(tr.Name) ~= "string" then
          report("format", where, "track " .. k .. " has no string Id and Name")
        end
      end
    end
    local trouble = play_trouble(path, base)
    if trouble then report("unplayable", where, trouble) end
    -- Every folder above it (and its own) has it in its search.
    local at = 1
    while true do
      local slash = string.find(path, "/", at, true)
      if not slash then break end
      local prefix = string.sub(path, 1, slash)
      first[prefix] = first[prefix] or i
      last[prefix] = i
      size[prefix] = (size[prefix] or 0) + 1
      at = slash + 1
    end
    exact_first[path] = exact_first[path] or i
    exact_last[path] = i
    exact_size[path] = (exact_size[path] or 0) + 1
  end
end

-- The searches take the first unbroken run of songs whose Filepath begins
-- with (or, in the current folder alone, equals) the folder's path.
local function check_run(from, begin, stop, n, matches, mode)
  if not begin or stop - begin + 1 == n then return end
  local i = begin
  while songs[i] and type(songs[i].Filepath) == "string" and matches(songs[i].Filepath) do
    i = i + 1
  end
  for k = i, stop do
    local s = songs[k]
    if type(s) == "table" and type(s.Filepath) == "string" and matches(s.Filepath) then
      report("unfound", s.Filepath .. s.Filename, "a search in " .. from .. " (" .. mode .. ") misses it")
    end
  end
end
local folders = {}
for p in pairs(reached) do table.insert(folders, p) end
table.sort(folders)
for _, p in ipairs(folders) do
  check_run(p, first[p], last[p], size[p], function(fp) return has_prefix(fp, p) end,
            "current folder and subfolders")
  check_run(p, exact_first[p], exact_last[p], exact_size[p], function(fp) return fp == p end,
            "current folder")
end

finish()
