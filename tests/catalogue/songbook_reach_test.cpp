// What the Songbook plug-ins cannot reach or play, as the run and the check
// tell the player.
#include "catalogue/songbook_reach.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/song_table.h"
#include "catalogue/tunecairn_song_list.h"
#include "support/songs.h"

namespace tunecairn {
namespace {

// Short labels keep the expected lists below readable; a value outside the enum falls through to
// "?".
std::string KindName(SongTrouble t) {
  switch (t) {
    case SongTrouble::kUnreachable:
      return "unreachable";
    case SongTrouble::kNonAscii:
      return "non-ASCII";
    case SongTrouble::kBlankRun:
      return "blanks";
    case SongTrouble::kBlankEnd:
      return "blank end";
    case SongTrouble::kNegativeNumber:
      return "negative";
  }
  return "?";
}

// Each case fills a list in the order given and compares all reported troubles as text, so a
// missing, extra or misplaced entry fails. The number in front is the song's index in the list,
// from 0.
TEST(SongTrouble, NamesWhatTheFolderListCannotReachAndThePlayCommandCannotName) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> songs;  // in list order
    std::vector<std::string> expected;                       // "song: kind [folder]"
  };
  // A folder is out of reach when its parent's name, up to the separator, is already met earlier
  // in the path. In "/AB/B/C/" the text "B/" is first met at the end of "AB/", so C is not found,
  // while "/AB/B/" still opens because "AB/" stands there once. A song deeper down, as in
  // "/AB/B/C/D/", is reported with the topmost folder that cuts it off, "/AB/B/C/".
  const Case cases[] = {
      {"plain names", {{"/", "a.abc"}, {"/A B/", "b c.abc"}, {"/A/B/", "x.y.txt"}}, {}},
      {"a name that ends an earlier part: the folder and all below it",
       {{"/AB/", "a.abc"}, {"/AB/B/", "b.abc"}, {"/AB/B/C/", "c.abc"}, {"/AB/B/C/D/", "d.abc"}},
       {"2: unreachable /AB/B/C/", "3: unreachable /AB/B/C/"}},
      {"a name repeated at once leads right, a third time no more; letter case counts",
       {{"/B/B/", "a.abc"}, {"/B/B/B/", "b.abc"}, {"/X/B/x/B/", "c.abc"}},
       {"1: unreachable /B/B/B/"}},
      {"the repeat deeper down",
       {{"/Folk/B/AB/B/C/", "t.abc"}},
       {"0: unreachable /Folk/B/AB/B/C/"}},
      {"a part that merely begins with the name is no repeat",
       {{"/Bx/B/c/", "t.abc"}, {"/B/Bx/c/", "u.abc"}},
       {}},
      {"blanks in a row, in the folder or the name",
       {{"/Two  Blanks/", "a.abc"}, {"/", "b  c.abc"}, {"/", "d .  e.abc"}},
       {"0: blanks", "1: blanks", "2: blanks"}},
      {"a blank at a name's ends; the extension does not count",
       {{"/ Lead/", "a.abc"},
        {"/Trail /", "b.abc"},
        {"/", " c.abc"},
        {"/", "d .abc"},
        {"/", "e. abc"}},
       {"0: blank end", "1: blank end", "2: blank end", "3: blank end"}},
      {"bytes beyond ASCII in the folder or the name, not in the extension",
       {{"/Caf\xc3\xa9/", "a.abc"}, {"/", "Caf\xe9.abc"}, {"/", "x.\xe9"}},
       {"0: non-ASCII", "1: non-ASCII"}},
      {"several troubles of one song, the folder first",
       {{"/AB/B/", "b.abc"}, {"/AB/B/C/", "\xc3\xa9  x.abc"}},
       {"1: unreachable /AB/B/C/", "1: non-ASCII", "1: blanks"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSongList list;
    // The single tune has number 1, so no case here can add a negative-number trouble.
    for (const auto& [path, name] : c.songs) testing::AddSong(list, path, name, {{1, "t"}});
    const ListTable table(list);
    std::vector<std::string> got;
    for (const TroubledSong& t : FindSongTrouble(table)) {
      // The folder is appended for whatever kind carries one, so a folder set on anything but an
      // unreachable song would show as a mismatch.
      got.push_back(std::to_string(t.song) + ": " + KindName(t.trouble) +
                    (t.folder.empty() ? "" : " " + t.folder));
      EXPECT_FALSE(SongTroubleText(t).empty());
    }
    EXPECT_EQ(got, c.expected);
  }
}

// Only the first tune's number is matched, whether the tracks were read or
// kept as the database's text.
TEST(SongTrouble, ANegativeFirstTuneNumberCannotBeChosen) {
  TSongList list;
  testing::AddSong(list, "/", "a.abc", {{-3, "x"}, {1, "y"}});
  testing::AddSong(list, "/", "b.abc", {{1, "x"}, {-2, "y"}});
  testing::AddSong(list, "/", "c.abc", {{0, "x"}});
  testing::AddSong(list, "/", "d.abc", {});
  testing::AddSong(list, "/", "e.abc", {});
  // One text per song, by index: the empty ones belong to songs with tracks of their own, the last
  // two stand in for tracks that were not read. Each text holds number and quoted name in turn, so
  // song 3 starts with -1 and song 4 with 2.
  const std::vector<std::string_view> kept = {"", "", "", "-1;\"k\"", "2;\"k\";-1;\"l\""};
  const ListTable table(list, &kept);
  std::vector<int32_t> negative;
  for (const TroubledSong& t : FindSongTrouble(table))
    if (t.trouble == SongTrouble::kNegativeNumber) negative.push_back(t.song);
  // Song 0 starts with -3 and song 3 with -1. Songs 1 and 4 have their negative number second, and
  // song 2 starts with 0, which is not negative.
  EXPECT_EQ(negative, (std::vector<int32_t>{0, 3}));
}

TEST(SongTrouble, OnlyTheSongsTheDataFileHoldsAndEachOnceInTheCount) {
  TSongList list;
  testing::AddSong(list, "/AB/B/", "a  b.abc", {{1, ""}});
  testing::AddSong(list, "/AB/B/C/", "c.abc", {{1, ""}});
  testing::AddSong(list, "/AB/B/C/", "\xe9.abc", {{1, ""}});
  const ListTable table(list);
  const std::vector<TroubledSong> all = FindSongTrouble(table);
  // Song 0 has blanks in a row, song 1 is unreachable, and song 2 is both unreachable and
  // non-ASCII: four entries, but three songs.
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(TroubledSongCount(all), 3);
  // A data file of the first song only: no folder below it to reach.
  const std::vector<TroubledSong> first = FindSongTrouble(table, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].trouble, SongTrouble::kBlankRun);
  EXPECT_EQ(TroubledSongCount({}), 0);
}

TEST(SongTrouble, TheTextsSayWhatToDo) {
  // The name "B" and the folder to search in, "/AB/B/", are both derived from the folder given
  // here, as no song list is passed.
  const std::string unreachable = SongTroubleText({0, SongTrouble::kUnreachable, "/AB/B/C/"});
  EXPECT_EQ(unreachable,
            "the Songbook's folder list cannot open its folder /AB/B/C/ (the name \"B\" stands "
            "earlier in that path, and the list follows the first); a search in /AB/B/ finds it; "
            "rename a folder to reach it");
  for (const SongTrouble t :
       {SongTrouble::kNonAscii, SongTrouble::kBlankRun, SongTrouble::kBlankEnd})
    EXPECT_NE(SongTroubleText({0, t, {}}).find("cannot play"), std::string::npos);
}

}  // namespace
}  // namespace tunecairn
