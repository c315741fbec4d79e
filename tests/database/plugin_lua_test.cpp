// The game's plug-in loads the data file as Lua: prove that what we write is
// one table of data that a Lua interpreter accepts, with the contents we mean.
#include <gtest/gtest.h>

#include <cstdlib>

#include "catalogue/tunecairn_song_list.h"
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
  list.WritePluginData(data);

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

}  // namespace
}  // namespace tunecairn
