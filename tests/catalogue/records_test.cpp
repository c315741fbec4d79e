/*
 * Checks the in-memory song and track records: how titles are cleaned, how track lists are copied,
 * bounds-checked and turned into database text and back, and how songs are found and sorted. Two
 * kinds of sameness meet here: lookup by location matches folder and name exactly, while sorting
 * treats names that differ only in letter case as equal. Each test builds its own records, so the
 * tests may run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"

namespace tunecairn {
namespace {

std::unique_ptr<TSong> MakeSong(const std::string& path, const std::string& name) {
  auto s = std::make_unique<TSong>();
  s->FilePath = path;
  s->FileName = name;
  return s;
}

TEST(SetName, NormalisesTitles) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Plain", "Plain"},
      {"  \\ \r \\ ", ""},  // only blanks, backslashes, CRs
      {"\\ Word", "Word"},  // blank hidden behind a backslash
      {"The \"Best\" Reel", "The 'Best' Reel"},
      {"a\\b\\c", "abc"},
      {"line\rend", "lineend"},
      {"keeps\nline feed", "keeps\nline feed"},
      {"\t\x01 Title \x1f", "Title"},
      {"\"\"", "''"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    TTrack t(1);
    t.SetName(c.in);
    EXPECT_EQ(t.Name, c.out);
    t.SetName(t.Name);  // normalising twice changes nothing
    EXPECT_EQ(t.Name, c.out);
  }
}

TEST(SetName, ReplacesThePreviousName) {
  TTrack t(3);
  t.SetName("first");
  t.SetName("second");
  EXPECT_EQ(t.Name, "second");
  EXPECT_EQ(t.Id, 3);
}

TEST(TrackList, CopyFromMakesIndependentCopiesInOrder) {
  auto source = MakeSong("/", "a.abc");
  // A repeated and a negative id show that tracks keep their order of adding and are neither
  // merged nor sorted by id.
  for (int id : {5, -2, 5}) {
    auto t = std::make_unique<TTrack>(id);
    t->SetName("t" + std::to_string(id));
    source->Tracks.Add(std::move(t));
  }
  TSong target;
  // This track must disappear: the copy replaces what the target held, so the count below is 3 and
  // not 4.
  target.Tracks.Add(std::make_unique<TTrack>(99));
  target.CopyTracksFrom(*source);
  source.reset();  // the copies must not depend on the source
  ASSERT_EQ(target.TrackCount(), 3);
  EXPECT_EQ(target.Tracks[0].Id, 5);
  EXPECT_EQ(target.Tracks[1].Id, -2);
  EXPECT_EQ(target.Tracks[1].Name, "t-2");
  EXPECT_EQ(target.Tracks[2].Name, "t5");

  TSong empty;
  target.CopyTracksFrom(empty);
  EXPECT_EQ(target.TrackCount(), 0);
}

// A song read in a run is kept as its database text until the files are
// written, so the text must give back every track as it was.
TEST(TrackList, DatabaseTextGivesBackEveryTrackAndOtherShapesEndTheWalk) {
  TTrackList list;
  // The semicolon also separates id from title in the text, so the walk has to go by the quotes
  // around a title. Those are unambiguous because SetName turns double quotes into single ones.
  // 2147483647 is the largest 32-bit int.
  for (const auto& [id, name] : std::vector<std::pair<int, std::string>>{
           {1, "Reel; with a semicolon"}, {-7, ""}, {2147483647, "x"}, {3, "' quoted '"}}) {
    list.Add(id).SetName(name);
  }
  std::string text;
  list.AppendDatabaseText(text);
  std::vector<std::string> back;
  ForEachDatabaseTrack(text, [&](std::string_view id, std::string_view title) {
    back.push_back(std::string(id) + "=" + std::string(title));
  });
  EXPECT_EQ(back, (std::vector<std::string>{"1=Reel; with a semicolon", "-7=", "2147483647=x",
                                            "3=' quoted '"}));
  for (const std::string_view bad : {"1", "1;\"open", "\"x\"", "1;\"a\";2", ";", "1;\"a\";\"b"}) {
    int calls = 0;
    ForEachDatabaseTrack(bad, [&](std::string_view, std::string_view) { ++calls; });
    // None of these inputs holds more than one complete pair, as in 1;"a";2, so a second call
    // would mean a malformed rest was taken for a track. Whether a complete first pair is still
    // reported is left open.
    EXPECT_LE(calls, 1) << bad;
  }
}

TEST(TrackList, AccessOutsideTheListRaisesTheIndexError) {
  TTrackList list;
  EXPECT_THROW(list[0], EListError);
  list.Add(std::make_unique<TTrack>(1));
  EXPECT_NO_THROW(list[0]);
  EXPECT_THROW(list[-1], EListError);
  EXPECT_THROW(list[1], EListError);
}

TEST(IndexOfLocation, FindsTheFirstExactMatch) {
  TSongList list;
  EXPECT_EQ(list.IndexOfLocation(*MakeSong("/", "a.abc")), -1);
  list.Add(MakeSong("/", "a.abc"));
  list.Add(MakeSong("/x/", "b.abc"));
  // The first of the two is the one found, at 1, yet the second still takes up position 2, which
  // puts c.abc at 3.
  list.Add(MakeSong("/x/", "b.abc"));  // a duplicate location
  list.Add(MakeSong("/", "c.abc"));
  struct Case {
    const char *path, *name;
    int expected;
  } cases[] = {
      {"/", "a.abc", 0},    {"/x/", "b.abc", 1},  {"/", "c.abc", 3},
      {"/", "A.abc", -1},  // letter case counts
      {"/X/", "b.abc", -1}, {"/x/", "a.abc", -1}, {"", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + c.name);
    EXPECT_EQ(list.IndexOfLocation(*MakeSong(c.path, c.name)), c.expected);
  }
  // The index follows changes to the list.
  list.Add(MakeSong("/", "A.abc"));
  // Lookups have already run by now, so an index built for them must take in later additions too;
  // four songs came before this one.
  EXPECT_EQ(list.IndexOfLocation(*MakeSong("/", "A.abc")), 4);
  list.Clear();
  EXPECT_EQ(list.IndexOfLocation(*MakeSong("/", "a.abc")), -1);
}

TEST(IndexOfLocation, AgreesWithALinearSearchAfterSorting) {
  TSongList list;
  const char* names[] = {"b", "B", "a", "b", "c", "a"};
  // Even positions go to "/" and odd ones to "/p/", so all six locations differ. "/p/B" and "/p/b"
  // tie when sorted, though, and the lookup must still tell them apart.
  for (int i = 0; i < 6; ++i) list.Add(MakeSong(i % 2 ? "/p/" : "/", names[i]));
  list.Sort();
  for (int i = 0; i < list.Count(); ++i) {
    int linear = -1;
    for (int j = 0; j < list.Count() && linear < 0; ++j)
      if (list[j].FilePath == list[i].FilePath && list[j].FileName == list[i].FileName) linear = j;
    EXPECT_EQ(list.IndexOfLocation(list[i]), linear);
  }
}

TEST(CompareSongs, SortsFolderFirstByUpperCasedBytes) {
  TSongList list;
  // Added in scrambled order; expected order below.
  list.Add(MakeSong("/AB/", "z.abc"));
  list.Add(MakeSong("/A/B/", "z.abc"));
  list.Add(MakeSong("/", "_x.abc"));
  list.Add(MakeSong("/A/", "z.abc"));
  list.Add(MakeSong("/A B/", "z.abc"));
  list.Add(MakeSong("/", "C.txt"));
  list.Add(MakeSong("/", "b.abc"));
  list.Sort();
  // Upper-casing puts "_" (0x5F) after "C" (0x43); lower-casing would put it before "c" (0x63).
  // Among the folders the first differing byte decides: blank (0x20), then "/" (0x2F), then "B"
  // (0x42).
  const char* expected[][2] = {{"/", "b.abc"},     {"/", "C.txt"},   {"/", "_x.abc"},
                               {"/A B/", "z.abc"}, {"/A/", "z.abc"}, {"/A/B/", "z.abc"},
                               {"/AB/", "z.abc"}};
  ASSERT_EQ(list.Count(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].FilePath, expected[i][0]);
    EXPECT_EQ(list[i].FileName, expected[i][1]);
  }
}

TEST(CompareSongs, FoldersEqualButForCaseEachKeepTheirFilesTogether) {
  // "/a/" and "/A/" are two folders to the plug-in's search: each one's
  // files stand together, "/A/" first (its bytes are smaller).
  TSongList list;
  list.Add(MakeSong("/a/", "x.abc"));
  list.Add(MakeSong("/A/", "w.abc"));
  list.Add(MakeSong("/b/", "a.abc"));
  list.Add(MakeSong("/a/", "v.abc"));
  list.Add(MakeSong("/A/", "y.abc"));
  // Were the two folders treated as equal, the names alone would decide and mix their files as v,
  // w, x, y.
  list.Sort();
  std::vector<std::string> got;
  for (int i = 0; i < list.Count(); ++i) got.push_back(list[i].FilePath + list[i].FileName);
  EXPECT_EQ(got,
            (std::vector<std::string>{"/A/w.abc", "/A/y.abc", "/a/v.abc", "/a/x.abc", "/b/a.abc"}));
}

TEST(CompareSongs, IgnoresLetterCaseOnlyOfNamesAndWithinAFolder) {
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/a/", "x.abc"), *MakeSong("/a/", "X.ABC")), 0);
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/a/", "x.abc"), *MakeSong("/a/", "Y.abc")), -1);
  // The folder decides before the name: A comes before B although x comes after a.
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/a/", "x.abc"), *MakeSong("/B/", "a.abc")), -1);
  // Folders that differ in letter case only are told apart by their bytes.
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/a/", "x.abc"), *MakeSong("/A/", "y.abc")), 1);
  // A folder sorts after the parent whose path it begins with, whatever the file names are.
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/a/b/", "a"), *MakeSong("/a/", "z")), 1);
  // Bytes above 127 compare unsigned: they sort after ASCII.
  EXPECT_EQ(TSongList::CompareSongs(*MakeSong("/", "\xe9.abc"), *MakeSong("/", "z.abc")), 1);
}

}  // namespace
}  // namespace tunecairn
