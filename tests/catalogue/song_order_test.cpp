// The order songs are written in: the plug-in finds a folder's songs, with
// its subfolders', only where they stand together.
#include "catalogue/song_order.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/tunecairn_song_list.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(SongOrder, FoldersCompareAsTheirUpperCaseSaveForCaseTwins) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      // Without twins: the upper-cased paths as a whole, bytes unsigned.
      {"/", "/A/", -1},
      {"/A B/", "/A/", -1},  // a blank sorts before the separator
      {"/a/", "/B/", -1},
      {"/Folk/", "/Folk/Sub/", -1},
      {"/Folk/Sub/", "/Folk Songs/", 1},
      {"/x/\xC3\xA9/", "/x/z/", 1},
      {"/Same/", "/Same/", 0},
      // Twins: told apart by their bytes, each with everything below it.
      {"/Folk/", "/folk/", -1},
      {"/Folk/Sub/", "/folk/", -1},
      {"/folk/", "/Folk/Sub/", 1},
      {"/Folk/Zed/", "/folk/Abc/", -1},
      {"/Folk/", "/FOLK/Sub/", 1},  // "FOLK" before "Folk", bytes unsigned
      {"/A/Folk/Sub/", "/A/folk/", -1},
      {"/A/folk/", "/B/", -1},
  };
  const unsigned char* upper = os::UpperTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Sign(CompareFolders(c.a, c.b, upper)), c.expected);
    EXPECT_EQ(Sign(CompareFolders(c.b, c.a, upper)), -c.expected);
  }
}

#ifndef _WIN32  // names that differ in case only are one name on Windows
// Each folder's songs, with its subfolders', make one run of the list.
TEST(SongOrder, EveryFolderWithItsSubfoldersStandsTogether) {
  testing::TempDir dir;
  for (const char* f :
       {"folk/a.abc", "Folk/b.abc", "folk/Sub/c.abc", "Folk/Sub/d.abc", "Folk/Sub/Deeper/e.abc",
        "FOLK/f.abc", "Reels/g.abc", "reels/h.abc", "top.abc"})
    testing::WriteFile(dir / ("Music/" + std::string(f)), "X:1\n");
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto songs = TSongList::CreateByScan(dir / "Music", threads);
    ASSERT_EQ(songs->Count(), 9);
    std::vector<std::string> paths;
    for (int32_t i = 0; i < songs->Count(); ++i) paths.push_back((*songs)[i].FilePath);
    for (const std::string& folder : paths) {
      SCOPED_TRACE(folder);
      // The first run of songs at or below `folder` holds all of them.
      size_t first = 0;
      while (paths[first].rfind(folder, 0) != 0) ++first;
      size_t end = first;
      while (end < paths.size() && paths[end].rfind(folder, 0) == 0) ++end;
      for (size_t i = end; i < paths.size(); ++i) EXPECT_NE(paths[i].rfind(folder, 0), 0u);
    }
    for (int32_t i = 1; i < songs->Count(); ++i)
      EXPECT_LT(TSongList::CompareSongs((*songs)[i - 1], (*songs)[i]), 0);
  }
}
#endif

}  // namespace
}  // namespace tunecairn
