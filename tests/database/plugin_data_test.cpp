#include <gtest/gtest.h>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "database/written.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::AddSong;
using testing::ReadFile;
using testing::TempDir;
using testing::WritePlugin;

std::string Written(const TSongList& list) {
  TempDir dir;
  WritePlugin(list, dir / "SongbookData.plugindata");
  return ReadFile(dir / "SongbookData.plugindata");
}

TEST(PluginData, WritesTheExampleByteForByte) {
  TSongList list;
  AddSong(list, "/Folk/", "Tune.abc", {{1, "A title"}});
  const std::string expected =
      "return\r\n{\r\n\t[\"Directories\"] =\r\n\t{\r\n\t\t[1] = \"/\",\r\n\t\t[2] = "
      "\"/Folk/\"\r\n\t},\r\n\t[\"Songs\"] =\r\n\t{\r\n\t\t[1] =\r\n\t\t{\r\n"
      "\t\t\t[\"Filepath\"] = \"/Folk/\",\r\n\t\t\t[\"Filename\"] = \"Tune\",\r\n"
      "\t\t\t[\"Tracks\"] =\r\n\t\t\t{\r\n\t\t\t\t[1] =\r\n\t\t\t\t{\r\n"
      "\t\t\t\t\t[\"Id\"] = \"1\",\r\n\t\t\t\t\t[\"Name\"] = \"A title\"\r\n"
      "\t\t\t\t}\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}\r\n";
  EXPECT_EQ(Written(list), expected);
}

TEST(PluginData, EmptyListGivesNineLines) {
  EXPECT_EQ(Written(TSongList()),
            "return\r\n{\r\n\t[\"Directories\"] =\r\n\t{\r\n\t},\r\n\t[\"Songs\"] =\r\n"
            "\t{\r\n\t}\r\n}\r\n");
}

TEST(PluginData, CommaRuleBasesAndNumbers) {
  TSongList list;
  AddSong(list, "/", "a.b.abc", {{-4, ""}, {2, "Two"}});
  AddSong(list, "/", ".abc", {});
  AddSong(list, "/", "noext", {{1, "x"}});
  const std::string out = Written(list);
  for (const char* piece :
       {"\t\t\t[\"Filename\"] = \"a.b\",\r\n", "\t\t\t[\"Filename\"] = \"\",\r\n",
        "\t\t\t[\"Filename\"] = \"noext\",\r\n",
        "[\"Id\"] = \"-4\",\r\n\t\t\t\t\t[\"Name\"] = \"\"\r\n\t\t\t\t},\r\n",
        "[\"Name\"] = \"Two\"\r\n\t\t\t\t}\r\n\t\t\t}\r\n\t\t},\r\n",
        "\t\t\t[\"Tracks\"] =\r\n\t\t\t{\r\n\t\t\t}\r\n\t\t},\r\n",
        "[\"Name\"] = \"x\"\r\n\t\t\t\t}\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}\r\n",
        "\t\t[1] = \"/\"\r\n\t},"}) {
    SCOPED_TRACE(piece);
    EXPECT_NE(out.find(piece), std::string::npos);
  }
}

TEST(PluginData, FolderListHoldsEveryAncestorOnceInLocaleOrder) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> folders;
  } cases[] = {
      {{"/A/B/", "/A/C/"}, {"/", "/A/", "/A/B/", "/A/C/"}},
      {{"/"}, {"/"}},
      {{"/Folk/Old/"}, {"/", "/Folk/", "/Folk/Old/"}},
#ifdef _WIN32
      // Case-only twins are one folder to Windows: the first spelling kept.
      {{"/b/", "/B/", "/a/"}, {"/", "/a/", "/b/"}},
      {{"/B/", "/b/"}, {"/", "/B/"}},
#else
      // Two folders here, each with its songs: both listed.
      {{"/b/", "/B/", "/a/"}, {"/", "/a/", "/B/", "/b/"}},
      {{"/b/x/", "/B/"}, {"/", "/B/", "/b/", "/b/x/"}},
      {{"/Folk/Old/", "/folk/New/", "/Zz/"},
       {"/", "/Folk/", "/folk/", "/folk/New/", "/Folk/Old/", "/Zz/"}},
#endif
      // Equal to the locale's comparison, yet two folders on disk (a sharp
      // s, a soft hyphen): each keeps its entry.
      {{"/Stra\xDF"
        "e/",
        "/Strasse/"},
       {"/", "/Strasse/",
        "/Stra\xDF"
        "e/"}},
      {{"/a\xAD"
        "b/x/",
        "/ab/"},
       {"/", "/ab/",
        "/a\xAD"
        "b/",
        "/a\xAD"
        "b/x/"}},
      {{"/x y/z/", "/x/"}, {"/", "/x y/", "/x y/z/", "/x/"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths.empty() ? "(none)" : c.paths[0]);
    TSongList list;
    for (const auto& p : c.paths) AddSong(list, p, "t.abc", {{1, ""}});
    EXPECT_EQ(list.PluginFolders(), c.folders);
  }
}

TEST(PluginData, SameListTwiceGivesTheSameBytes) {
  TSongList list;
  AddSong(list, "/A/", "x.abc", {{1, "One"}});
  EXPECT_EQ(Written(list), Written(list));
}

TEST(PluginData, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  testing::WriteFile(dir / "SongbookData.plugindata", "old");
  TSongList list;
  AddSong(list, "/", "x.abc", {{1, "One"}});
  EXPECT_THROW(WritePlugin(list, dir / "nope/SongbookData.plugindata"), EInOutError);
  testing::MakeDirs(dir / "dir.plugindata");
  EXPECT_THROW(WritePlugin(list, dir / "dir.plugindata"), EInOutError);
  EXPECT_EQ(ReadFile(dir / "SongbookData.plugindata"), "old");
  EXPECT_EQ(testing::ListFolder(dir.Path()), "SongbookData.plugindata dir.plugindata");
}

}  // namespace
}  // namespace tunecairn
