// The Songbook fit at the game's Lua constant limit exactly: one under, at
// and one over, the cut inside a folder and at a folder's start, counted
// exactly and by a run's quick count.
#include "catalogue/songbook_fit.h"

#include <gtest/gtest.h>

#include "catalogue/tunecairn_song_list.h"
#include "run/songbook_limit.h"
#include "support/limit_library.h"

namespace tunecairn {
namespace {

TEST(SongbookFit, OneUnderAtAndOneOverTheGameLimit) {
  struct Case {
    const char* what;
    bool two_folders;
    int over;         // constants beyond the limit
    int32_t fits;     // songs the data file holds; -1: all
    const char* cut;  // what is left out, "" for nothing
  };
  const Case cases[] = {
      {"one folder, one under", false, -1, -1, ""},
      {"one folder, at the limit", false, 0, -1, ""},
      // The cut falls inside the only folder, after its last song that fits.
      {"one folder, one over", false, 1, 1 + 16, "/a/b/c/d/e/f/g/h/s17.abc"},
      {"two folders, one under", true, -1, -1, ""},
      {"two folders, at the limit", true, 0, -1, ""},
      // The folder that does not fit is left out whole.
      {"two folders, one over", true, 1, 1, "/a/b/c/d/e/f/g/h/"},
  };
  // Each shape is made once and grows by one song of one new name a case.
  TSongList lists[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSongList& list = lists[c.two_folders];
    if (list.Count() == 0)
      testing::LibraryAtTheLimit(list, c.two_folders, c.over);
    else
      testing::AddSong(list, testing::kDeepFolder, "s" + std::to_string(16 + c.over) + ".abc", {});
    const int32_t all = list.Count();
    const int32_t fits = c.fits < 0 ? all : c.fits;
    const SongbookFit exact = FitForGameLua(list);
    EXPECT_EQ(exact.songs, fits);
    EXPECT_EQ(exact.needed, kLuaConstantLimit + c.over);
    EXPECT_LE(exact.constants, kLuaConstantLimit);
    if (c.over <= 0) {
      EXPECT_EQ(exact.constants, exact.needed);
    }
    // A run's quick count (a bound, then the exact count up to the cut)
    // cuts at the same place; what it claims never counts fewer.
    const SongbookFit quick = FitForGameLua(list, /*exact=*/false);
    EXPECT_EQ(quick.songs, fits);
    if (fits < all) {
      EXPECT_EQ(quick.constants, exact.constants);
      EXPECT_GT(quick.needed, kLuaConstantLimit);
    } else {
      EXPECT_GE(quick.constants, exact.constants);
      EXPECT_GE(quick.needed, exact.needed);
    }
    // What the player is told.
    const std::vector<LeftOutEntry> left_out = LeftOutOfSongbook(list, quick);
    if (*c.cut) {
      ASSERT_EQ(left_out.size(), 1u);
      EXPECT_EQ(left_out[0].path, c.cut);
      EXPECT_NE(SongbookLimitNotice(list, quick), "");
    } else {
      EXPECT_TRUE(left_out.empty());
      EXPECT_EQ(SongbookLimitNotice(list, quick), "");
    }
  }
}

}  // namespace
}  // namespace tunecairn
