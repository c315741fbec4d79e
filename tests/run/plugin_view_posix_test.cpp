// The Songbook as the plug-ins show it: the plug-ins' model walks the data
// file a run writes; every song the names allow is reached, found and
// selectable, and the run and the check name the rest.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalogue/songbook_reach.h"
#include "catalogue/tunecairn_song_list.h"
#include "database/written.h"
#include "gamefolders/game_folders.h"
#include "run/account_files.h"
#include "run/library_check.h"
#include "run/update_run.h"
#include "support/plugin_model.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

std::string Base(const std::string& path) { return path.substr(0, path.rfind('.')); }

TEST(PluginView, OnATrickyLibraryEverySongIsPlacedWellAndTheRestIsNamed) {
  testing::TempDir docs;
  const std::string music = docs / "The Lord of the Rings Online/Music";
  const GameFolder folder = GameFolderAt(docs.Path());
  testing::MakeDirs(AccountFolderPath(folder, "a"));
  const char* const tunes[][2] = {
      // Folders differing in letter case only, with subfolders.
      {"folk/a.abc", "X:1\nT:a\n"},
      {"Folk/b.abc", "X:1\nT:b\n"},
      {"folk/Sub/c.abc", "X:1\nT:c\n"},
      {"Folk/Sub/d.abc", "X:1\nT:d\n"},
      // A folder whose name ends an earlier part of its path.
      {"AB/k.abc", "X:1\nT:k\n"},
      {"AB/B/e.abc", "X:1\nT:e\n"},
      {"AB/B/C/f.abc", "X:2\nT:f\n"},
      {"AB/B/C/D/g.abc", "X:3\nT:g\n"},
      {"A B/i.abc", "X:1\nT:i\n"},
      {"A/j.abc", "X:1\nT:j\n"},
      // Blanks the play command loses.
      {"Two  Spaces.abc", "X:1\nT:Two\n"},
      {"Trail /h.abc", "X:1\nT:h\n"},
      {" lead.abc", "X:1\nT:lead\n"},
      // Accents in UTF-8 and in code page 1252.
      {"Caf\xc3\xa9.abc", "X:1\nT:Caf\xc3\xa9\n"},
      {"Caf\xe9 cp.abc", "X:1\nT:Caf\xe9\n"},
      // No X:, no T:, neither.
      {"nox.abc", "T:Only a title\n"},
      {"not.abc", "X:5\n"},
      {"neither.abc", "K:D\nabc|\n"},
      {"neg.abc", "X:-3\nT:Negative\n"},
  };
  for (const auto& [rel, bytes] : tunes) testing::WriteFile(music + "/" + rel, bytes);
  const std::set<std::string> troubled = {"/AB/B/C/f", "/AB/B/C/D/g",  "/Two  Spaces", "/Trail /h",
                                          "/ lead",    "/Caf\xc3\xa9", "/Caf\xe9 cp",  "/neg"};

  RunInputs in;
  in.folder = folder;
  in.account = "a";
  const RunOutcome out = RunUpdate(in, {});
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
  const std::string data = PluginDataPath(AccountFolderPath(folder, "a"));
  const testing::ModelReport model = testing::RunPluginModel(data);
  // Nothing the writer could have done better...
  EXPECT_EQ(model.exit, 0) << model.Text();
  // ...and what the names decide, as the model sees it, the run and the
  // check name.
  EXPECT_EQ(model.Songs("unreachable"), (std::set<std::string>{"/AB/B/C/f", "/AB/B/C/D/g"}));
  std::set<std::string> seen = model.Songs("unplayable");
  seen.merge(model.Songs("unreachable"));
  EXPECT_EQ(model.Songs("unselectable"), std::set<std::string>{"/neg"});
  seen.merge(model.Songs("unselectable"));
  EXPECT_EQ(seen, troubled) << model.Text();

  std::set<std::string> by_run;
  for (const LeftOutEntry& e : out.plugin_trouble) by_run.insert(Base(e.path));
  EXPECT_EQ(by_run, troubled);
  EXPECT_EQ(out.troubled_songs, static_cast<int32_t>(troubled.size()));

  const LibraryCheck check = CheckLibrary(folder, {});
  std::set<std::string> by_check;
  for (const std::string& f : check.findings)
    if (f.find(": the Songbook's folder list cannot open") != std::string::npos ||
        f.find("cannot play") != std::string::npos)
      by_check.insert(Base(f.substr(0, f.find(": "))));
  EXPECT_EQ(by_check, troubled);
  EXPECT_NE(check.summary.find("2 songs out of the folder list's reach"), std::string::npos)
      << check.summary;
  EXPECT_NE(check.summary.find("4 unplayable names"), std::string::npos) << check.summary;
}

// Libraries of names made to collide: letter case, names within names,
// blanks, accents. Sorted as a scan sorts them, every song is found, and the
// plug-ins' model and the program agree on what the names cost.
TEST(PluginView, OnRandomLibrariesTheModelAndTheProgramAgree) {
  const char* const parts[] = {"a",  "A",   "b",  "B",        "ab",       "AB",
                               "Ab", "a b", "b ", "\xc3\xa9", "\xc3\x89", "a  b"};
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  const auto next = [&seed](size_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<size_t>(seed % n);
  };
  testing::TempDir dir;
  for (int library = 0; library < 25; ++library) {
    SCOPED_TRACE(library);
    TSongList list;
    for (int song = 0; song < 40; ++song) {
      std::string path = "/";
      for (size_t depth = next(4); depth > 0; --depth) path += std::string(parts[next(12)]) + "/";
      testing::AddSong(list, path, std::string(parts[next(12)]) + std::to_string(song) + ".abc",
                       {{1, "t"}});
    }
    list.Sort();
    const std::string data = dir / "SongbookData.plugindata";
    testing::WritePlugin(list, data);
    const testing::ModelReport model = testing::RunPluginModel(data);
    EXPECT_EQ(model.exit, 0) << model.Text();
    std::set<std::string> unreachable, unplayable;
    for (const TroubledSong& t : FindSongTrouble(ListTable(list))) {
      const std::string song = Base(list[t.song].FilePath + list[t.song].FileName);
      (t.trouble == SongTrouble::kUnreachable ? unreachable : unplayable).insert(song);
    }
    EXPECT_EQ(model.Songs("unreachable"), unreachable) << model.Text();
    EXPECT_EQ(model.Songs("unplayable"), unplayable) << model.Text();
  }
}

// The model itself: what it finds when the writer places songs badly.
TEST(PluginView, TheModelFindsSongsASearchMissesAndSongsWithoutATrack) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> songs;  // in the order written
    bool tracks;
    const char* kind;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"case twins interleaved",
       {{"/folk/", "a.abc"}, {"/Folk/", "b.abc"}, {"/folk/Sub/", "c.abc"}, {"/Folk/Sub/", "d.abc"}},
       true,
       "unfound",
       {"/folk/Sub/c", "/Folk/Sub/d"}},
      {"a folder's songs apart",
       {{"/A/", "a.abc"}, {"/B/", "b.abc"}, {"/A/", "c.abc"}},
       true,
       "unfound",
       {"/A/c"}},
      {"no first track", {{"/", "a.abc"}}, false, "untracked", {"/a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSongList list;
    for (const auto& [path, name] : c.songs) {
      testing::Tracks tracks;
      if (c.tracks) tracks.push_back({1, "t"});
      testing::AddSong(list, path, name, tracks);
    }
    const std::string data = dir / "SongbookData.plugindata";
    testing::WritePlugin(list, data);
    const testing::ModelReport model = testing::RunPluginModel(data);
    EXPECT_EQ(model.exit, 1) << model.Text();
    EXPECT_EQ(model.Songs(c.kind), c.expected) << model.Text();
  }
}

}  // namespace
}  // namespace tunecairn
