// The game's plug-in loads the data file as Lua: prove that what we write is
// one table of data that a Lua interpreter accepts, with the contents we mean.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "catalogue/songbook_fit.h"
#include "catalogue/tunecairn_song_list.h"
#include "database/data_files.h"
#include "database/written.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/update_run.h"
#include "support/limit_library.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

TEST(PluginDataLua, LoadsAsOneTableWithTheExpectedContents) {
  TempDir dir;
  TSongList list;
  auto add = [&list](const char* path, const char* name, const testing::Tracks& tracks) {
    testing::AddSong(list, path, name, tracks);
  };
  add("/", ".abc", {{1, ""}});
  add("/My Band; Live/", "a,b;c.abc", {{-3, "Neg"}, {4, "Quote \" and \\ ]] %"}});
  add("/My Band; Live/Deep/", "x.txt", {{7, "\xc3\xa9t\xc3\xa9"}});
  const std::string data = dir / "SongbookData.plugindata";
  testing::WritePlugin(list, data);

  const std::string check = dir / "check.lua";
  testing::WriteFile(check, R"LUA(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})  -- no globals: a data file needs none
local t = chunk()
local function eq(a, b, what) if a ~= b then error(what .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end end
eq(type(t), "table", "result")
eq(#t.Directories, 3, "folders")
eq(t.Directories[1], "/", "folder 1")
eq(t.Directories[2], "/My Band; Live/", "folder 2")
eq(t.Directories[3], "/My Band; Live/Deep/", "folder 3")
eq(#t.Songs, 3, "songs")
eq(t.Songs[1].Filename, "", "base of .abc")
eq(t.Songs[1].Tracks[1].Name, "", "empty title")
eq(t.Songs[2].Filepath, "/My Band; Live/", "path")
eq(t.Songs[2].Filename, "a,b;c", "base")
eq(t.Songs[2].Tracks[1].Id, "-3", "negative id as string")
eq(t.Songs[2].Tracks[2].Name, "Quote ' and  ]] %", "normalised title")
eq(t.Songs[3].Tracks[1].Name, "\195\169t\195\169", "utf-8 bytes")
print("ok")
)LUA");
  const std::string cmd = "lua5.1 '" + check + "' '" + data + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "lua5.1 rejected " << data;
}

// What a command prints on stdout, and whether it exited 0.
std::pair<std::string, bool> Output(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return {"", false};
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return {out, pclose(p) == 0};
}

// The constants the Lua 5.1 compiler gives the data file's main function,
// as its own listing states them.
int64_t LuaConstantsOf(const std::string& data) {
  const auto [listing, ok] = Output("luac5.1 -l -o /dev/null '" + data + "'");
  EXPECT_TRUE(ok) << listing;
  const size_t at = listing.find(" constant");
  if (at == std::string::npos) return -1;
  const size_t start = listing.rfind(' ', at - 1);
  return std::stoll(listing.substr(start + 1, at - start - 1));
}

void WriteSongs(const TSongList& list, int32_t songs, const std::string& path) {
  os::AtomicFile file(path);
  WritePluginRows(ListTable(list), file, songs);
  file.Commit();
}

TEST(PluginDataLua, CountsConstantsAsTheLuaCompilerDoes) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, const char*, testing::Tracks>> songs;
  };
  const Case cases[] = {
      {"no songs", {}},
      {"one song", {{"/Folk/", "Tune.abc", {{1, "A title"}}}}},
      {"a song without tracks", {{"/", "a.abc", {}}}},
      {"texts shared by a name, a title, a number, a folder and a key",
       {{"/", "1.abc", {{1, "1"}, {2, "Name"}}}, {"/Name/", "Name.txt", {{1, "/Name/"}}}}},
      {"folders differing in case: an entry each",
       {{"/a/", "x.abc", {{1, "t"}}}, {"/A/", "y.abc", {{1, "t"}}}, {"/A/b/", "z.abc", {{1, ""}}}}},
      {"a deep folder: more folders than songs", {{"/a/b/c/d/e/", "deep.abc", {{7, "Deep"}}}}},
      {"more tracks than songs and folders",
       {{"/", "many.abc", {{1, "a"}, {2, "b"}, {3, "c"}, {-4, "d"}, {5, "a"}, {6, ""}}}}},
      {"repeated titles and numbers across songs",
       {{"/x/", "a.abc", {{1, "Same"}}},
        {"/x/", "b.abc", {{1, "Same"}}},
        {"/y/", "a.abc", {{2, "Same"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TSongList list;
    for (const auto& [path, name, tracks] : c.songs) testing::AddSong(list, path, name, tracks);
    const std::string data = dir / "SongbookData.plugindata";
    testing::WritePlugin(list, data);
    const SongbookFit fit = FitForGameLua(list);
    EXPECT_EQ(fit.songs, list.Count());
    EXPECT_EQ(fit.needed, fit.constants);
    EXPECT_EQ(fit.constants, LuaConstantsOf(data));
    // The quick bound never counts fewer.
    EXPECT_GE(FitForGameLua(list, /*exact=*/false).needed, fit.needed);
  }
}

// One folder of songs, each with `tracks` tunes of their own number and title:
// two constants per tune.
void FillFolder(TSongList& list, const std::string& folder, int songs, int tracks, int& serial) {
  for (int s = 0; s < songs; ++s) {
    testing::Tracks t;
    for (int k = 0; k < tracks; ++k, ++serial)
      t.push_back({serial, "Tune " + std::to_string(serial)});
    testing::AddSong(list, folder, "song" + std::to_string(serial) + ".abc", t);
  }
}

const char* const kCountSongs = R"LUA(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
print(#t.Songs)
)LUA";

TEST(PluginDataLua, ALibraryOverTheLimitIsCutWhereTheGameStillLoadsIt) {
  // One folder cannot fit: the cut falls after its last song that does.
  // The first song's 131,000 titles and numbers leave room for exactly 132
  // songs of one new text each (name and title alike, number 1): the file
  // then holds exactly the limit, and one song more is what the game
  // refuses.
  TempDir dir;
  testing::WriteFile(dir / "count.lua", kCountSongs);
  TSongList list;
  testing::Tracks big;
  for (int k = 1; k <= 131000; ++k) big.push_back({1, "t" + std::to_string(k)});
  testing::AddSong(list, "/All/", "big.abc", big);
  for (int k = 0; k < 200; ++k)
    testing::AddSong(list, "/All/", "s" + std::to_string(k) + ".abc",
                     {{1, "s" + std::to_string(k)}});
  const SongbookFit fit = FitForGameLua(list);
  EXPECT_EQ(fit.songs, 1 + 132);
  EXPECT_EQ(fit.constants, kLuaConstantLimit);
  EXPECT_EQ(fit.needed, kLuaConstantLimit + 200 - 132);
  const SongbookFit quick = FitForGameLua(list, /*exact=*/false);
  EXPECT_EQ(quick.songs, fit.songs);
  EXPECT_EQ(quick.constants, fit.constants);
  EXPECT_GT(quick.needed, kLuaConstantLimit);
  const std::string data = dir / "SongbookData.plugindata";
  testing::WritePlugin(list, data);
  const auto [count, loads] = Output("lua5.1 '" + (dir / "count.lua") + "' '" + data + "'");
  EXPECT_TRUE(loads) << count;
  EXPECT_EQ(count, std::to_string(fit.songs) + "\n");
  const std::string more = dir / "more.plugindata";
  WriteSongs(list, fit.songs + 1, more);
  const auto [error, loads_more] = Output("lua5.1 '" + (dir / "count.lua") + "' '" + more + "'");
  EXPECT_FALSE(loads_more);
  EXPECT_NE(error.find("constant table overflow"), std::string::npos) << error;
}

TEST(PluginDataLua, TheCutFallsAfterTheLastWholeFolderThatFits) {
  TSongList list;
  int serial = 1;
  // 30 songs of 50 tunes a folder: 3,000 constants each.
  for (int f = 0; f < 100; ++f)
    FillFolder(list, "/F" + std::to_string(100 + f) + "/", 30, 50, serial);
  const SongbookFit fit = FitForGameLua(list);
  ASSERT_LT(fit.songs, list.Count());
  EXPECT_EQ(fit.songs % 30, 0) << "cut inside a folder";
  EXPECT_LE(fit.constants, kLuaConstantLimit);
  // A run's quick count, which stops at the cut, cuts at the same place.
  const SongbookFit quick = FitForGameLua(list, /*exact=*/false);
  EXPECT_EQ(quick.songs, fit.songs);
  EXPECT_EQ(quick.constants, fit.constants);
  EXPECT_GT(quick.needed, kLuaConstantLimit);
  EXPECT_LE(quick.needed, fit.needed);
  // The next folder would not have fitted.
  TSongList longer;
  int again = 1;
  for (int f = 0; f <= fit.songs / 30; ++f)
    FillFolder(longer, "/F" + std::to_string(100 + f) + "/", 30, 50, again);
  EXPECT_GT(FitForGameLua(longer).needed, kLuaConstantLimit);
  // Below the limit the list is written whole.
  TSongList fits;
  again = 1;
  for (int f = 0; f < fit.songs / 30; ++f)
    FillFolder(fits, "/F" + std::to_string(100 + f) + "/", 30, 50, again);
  EXPECT_EQ(FitForGameLua(fits).songs, fits.Count());
}

// At the limit exactly the game still loads the whole file, and a run writes
// it whole; one constant more and the game refuses the whole file, so a run
// leaves the folder that brings it over out.
TEST(PluginDataLua, AtTheLimitTheGameLoadsEverySongAndOneMoreItRefusesAll) {
  TempDir dir;
  testing::WriteFile(dir / "count.lua", kCountSongs);
  const auto load = [&dir](const std::string& data) {
    return Output("lua5.1 '" + (dir / "count.lua") + "' '" + data + "'");
  };
  for (const int over : {0, 1}) {
    SCOPED_TRACE(over ? "one over" : "at the limit");
    TSongList list;
    testing::LibraryAtTheLimit(list, /*two_folders=*/true, over);
    const std::string every = dir / "every.plugindata";
    WriteSongs(list, list.Count(), every);
    const auto [all_count, all_load] = load(every);
    EXPECT_EQ(all_load, over == 0) << all_count;
    if (over == 0) {
      EXPECT_EQ(all_count, std::to_string(list.Count()) + "\n");
    } else {
      EXPECT_NE(all_count.find("constant table overflow"), std::string::npos) << all_count;
    }
    // What a run writes loads, with every song that fits.
    const std::string data = dir / "SongbookData.plugindata";
    const SongbookFit fit = WriteDataFiles(
        ListTable(list), dir / "SongbookData.csv", data, [] {}, [] {});
    EXPECT_EQ(fit.songs, over == 0 ? list.Count() : 1);
    const auto [count, loads] = load(data);
    EXPECT_TRUE(loads) << count;
    EXPECT_EQ(count, std::to_string(fit.songs) + "\n");
  }
}

// Code page 932 ends some characters in byte 0x5C, Lua's escape: "能" is
// 94 5C and "表" 95 5C. Written as they are, such a name escapes its own
// closing quote and the whole file fails to load.
TEST(PluginDataLua, SecondBytesThatLookLikeBackslashesLoadAsTheVeryBytes) {
  TempDir dir;
  TSongList list;
  // As a code-page-932 title holds it (only Windows keeps that byte).
  testing::AddSong(list, "/\x95\x5C/", "\x94\x5C.abc", {{1, ""}}).Tracks[0].Name = "\x83\x5C";
  testing::AddSong(list, "/\x95\x5C/\x95\x5C\x95\x5C/", "b.abc", {{2, "x"}});
  const std::string data = dir / "SongbookData.plugindata";
  testing::WritePlugin(list, data);

  const std::string check = dir / "check.lua";
  testing::WriteFile(check, R"LUA(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
local function eq(a, b, what) if a ~= b then error(what .. ": " .. tostring(a) .. " ~= " .. tostring(b)) end end
eq(#t.Directories, 3, "folders")
eq(t.Songs[1].Filepath, "/\149\92/", "path")
eq(t.Songs[1].Filename, "\148\92", "base")
eq(t.Songs[1].Tracks[1].Name, "\131\92", "title")
eq(t.Songs[2].Filepath, "/\149\92/\149\92\149\92/", "deeper path")
local held = {}
for _, d in ipairs(t.Directories) do held[d] = true end
for i, s in ipairs(t.Songs) do
  if not held[s.Filepath] then error("song " .. i .. ": its folder is not in Directories") end
end
print("ok")
)LUA");
  const std::string cmd = "lua5.1 '" + check + "' '" + data + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "lua5.1 rejected " << data;
}

// With the band edition's fields, a run's data file gives its filters what
// they read: strings for the composer, the transcriber and the part counts,
// a list of strings for the line-ups, each letter a track; a song without
// a composer has no "Artist" at all, so a composer filter hides it.
TEST(PluginDataLua, TheBandEditionsFiltersFindTheSongsThatCarryTheirFields) {
  TempDir docs;
  const GameFolder folder = GameFolderAt(docs.Path());
  const auto tune = [&folder](const std::string& rel, const std::string& bytes) {
    testing::WriteFile(folder.music + "/" + rel, bytes);
    testing::SetMTime(folder.music + "/" + rel, 1299320136);
  };
  tune("Band/quartet.abc",
       "%%song-composer Dvo\xC5\x99\xC3\xA1k\nC:Antonin\nZ:Zed\n%%song-transcriber Scribe\n"
       "X:1\nT:Violin\nX:2\nT:Viola\nX:3\nT:Cello\nX:4\nT:Bass\n");
  tune("Band/duet.abc", "X:1\nT:Lute\nC: Bach % the elder\nZ: \"Me\"\nX:2\nT:Horn\n");
  tune("Band/trio.abc", "C:Handel\nX:1\nX:2\nX:3\n");
  tune("solo.abc", "X:1\nT:Solo\n");
  std::string many = "C:Many\n%%song-transcriber Tab\n";
  for (int k = 1; k <= 27; ++k) many += "X:" + std::to_string(k) + "\n";
  tune("many.abc", many);
  const std::string account_dir = AccountFolderPath(folder, "a");
  testing::MakeDirs(account_dir);
  RunInputs in;
  in.folder = folder;
  in.account = "a";
  in.band_fields = true;
  const RunOutcome out = RunUpdate(in, {});
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;

  const std::string check = docs / "check.lua";
  testing::WriteFile(check, R"LUA(
local chunk = assert(loadfile(arg[1]))
setfenv(chunk, {})
local t = chunk()
local function need(ok, what) if not ok then error(what) end end
local lines = {}
for i, s in ipairs(t.Songs) do
  local where = "song " .. i .. " (" .. s.Filename .. "): "
  for _, key in ipairs({"Artist", "Transcriber", "Partcounts", "Genre", "Mood"}) do
    need(s[key] == nil or (type(s[key]) == "string" and s[key] ~= ""), where .. key)
  end
  local setup = "-"
  if s.Partcounts ~= nil then
    -- One letter per band size the song offers; here the full line-up.
    need(#s.Partcounts == 1 and s.Partcounts:byte() - 64 == #s.Tracks, where .. "Partcounts")
    need(type(s.Setups) == "table" and #s.Setups == 1, where .. "Setups")
    for _, line_up in ipairs(s.Setups) do
      need(type(line_up) == "string" and #line_up == s.Partcounts:byte() - 64, where .. "line-up")
      for k = 1, #line_up do
        local track = line_up:byte(k) - 64
        need(s.Tracks[track] ~= nil and type(s.Tracks[track].Id) == "string", where .. "letter")
      end
    end
    setup = s.Setups[1]
  else
    need(s.Setups == nil, where .. "Setups without Partcounts")
  end
  lines[#lines + 1] = s.Filename .. "|" .. tostring(s.Artist) .. "|" .. tostring(s.Transcriber) ..
      "|" .. tostring(s.Partcounts) .. "|" .. setup
end
print(table.concat(lines, "\n"))
)LUA");
  const auto [found, ok] = Output("lua5.1 '" + check + "' '" + PluginDataPath(account_dir) + "'");
  ASSERT_TRUE(ok) << found;
  EXPECT_EQ(found,
            "many|Many|Tab|nil|-\n"
            "solo|nil|nil|A|A\n"
            "duet|Bach|'Me'|B|AB\n"
            "quartet|Dvo\xC5\x99\xC3\xA1k|Scribe|D|ABCD\n"
            "trio|Handel|nil|C|ABC\n");
}

// The game's limit counts the band edition's texts as the compiler does,
// and at the limit with them the game still loads the file.
TEST(PluginDataLua, TheBandEditionsTextsCountTowardsTheLimit) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, const char*, testing::Tracks, const char*>> songs;
  };
  const Case cases[] = {
      {"one song of each kind",
       {{"/", "a.abc", {{1, "x"}}, "%Bach%Me"},
        {"/", "b.abc", {{1, "y"}, {2, "z"}}, "%%"},
        {"/B/", "c.abc", {{1, "z"}}, "%%Me"}}},
      {"texts shared with names, titles and line-ups",
       {{"/", "A.abc", {{1, "AB"}}, "%B%A"}, {"/", "Bach.abc", {{1, "Me"}, {2, "x"}}, "%Bach%Me"}}},
      {"no line-up beyond 26 tunes", {{"/", "m.abc", testing::Tracks(27, {1, "t"}), "%M%"}}},
      {"a song without tracks carries no credits", {{"/", "e.abc", {}, "%Bach%"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TSongList list;
    for (const auto& [path, name, tracks, credits] : c.songs)
      testing::AddSong(list, path, name, tracks).Credits = credits;
    const ListTable band(list, nullptr, /*band_fields=*/true);
    const std::string data = dir / "SongbookData.plugindata";
    {
      os::AtomicFile file(data);
      WritePluginRows(band, file);
      file.Commit();
    }
    const SongbookFit fit = FitForGameLua(band);
    EXPECT_EQ(fit.songs, list.Count());
    EXPECT_EQ(fit.constants, LuaConstantsOf(data));
    EXPECT_GE(FitForGameLua(band, /*exact=*/false).needed, fit.needed);
    EXPECT_GE(fit.constants, FitForGameLua(ListTable(list)).constants);
  }

  // One folder that cannot fit, cut after its last song that does: 131,000
  // titles, then songs of one new text each (name, title and composer alike,
  // the line-up "A" shared), so the file holds exactly the limit.
  TempDir dir;
  testing::WriteFile(dir / "count.lua", kCountSongs);
  TSongList list;
  testing::Tracks big;
  for (int k = 1; k <= 131000; ++k) big.push_back({1, "t" + std::to_string(k)});
  testing::AddSong(list, "/All/", "big.abc", big).Credits = "%Big%Scribe";
  for (int k = 0; k < 200; ++k) {
    const std::string text = "s" + std::to_string(k);
    testing::AddSong(list, "/All/", text + ".abc", {{1, text}}).Credits = "%" + text + "%";
  }
  const ListTable band(list, nullptr, /*band_fields=*/true);
  const SongbookFit fit = FitForGameLua(band);
  EXPECT_EQ(fit.constants, kLuaConstantLimit);
  EXPECT_LT(fit.songs, FitForGameLua(ListTable(list)).songs);  // the texts cost room
  const SongbookFit quick = FitForGameLua(band, /*exact=*/false);
  EXPECT_EQ(quick.songs, fit.songs);
  const std::string data = dir / "SongbookData.plugindata";
  WriteDataFiles(
      band, dir / "SongbookData.csv", data, [] {}, [] {});
  const auto [count, loads] = Output("lua5.1 '" + (dir / "count.lua") + "' '" + data + "'");
  EXPECT_TRUE(loads) << count;
  EXPECT_EQ(count, std::to_string(fit.songs) + "\n");
  EXPECT_EQ(LuaConstantsOf(data), kLuaConstantLimit);
  const std::string more = dir / "more.plugindata";
  {
    os::AtomicFile file(more);
    WritePluginRows(band, file, fit.songs + 1);
    file.Commit();
  }
  const auto [error, loads_more] = Output("lua5.1 '" + (dir / "count.lua") + "' '" + more + "'");
  EXPECT_FALSE(loads_more);
  EXPECT_NE(error.find("constant table overflow"), std::string::npos) << error;
}

}  // namespace
}  // namespace tunecairn
