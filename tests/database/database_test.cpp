#include <gtest/gtest.h>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "common/tunecairn_utils.h"
#include "database/written.h"
#include "records/csv.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteDatabase;
using testing::WriteFile;

std::unique_ptr<TSong> Song(const std::string& path, const std::string& name, const char* time,
                            int32_t size, std::vector<std::pair<int32_t, std::string>> tracks) {
  auto s = std::make_unique<TSong>();
  s->FilePath = path;
  s->FileName = name;
  s->FileTime = ParseDateTimeText(time);
  s->FileSize = size;
  for (auto& [id, title] : tracks) {
    auto t = std::make_unique<TTrack>(id);
    t->SetName(title);
    s->Tracks.Add(std::move(t));
  }
  return s;
}

const char kExample[] =
    "\"/\";\"First Song.abc\";2011-03-05 14:22:08;2345;1;\"Morning tune\";2;\"Evening tune\"\r\n"
    "\"/Folk/Dances/\";\"Reel.txt\";2010-12-24 08:00:00;512\r\n";

TSongList ExampleList() {
  TSongList list;
  list.Add(Song("/", "First Song.abc", "2011-03-05 14:22:08", 2345,
                {{1, "Morning tune"}, {2, "Evening tune"}}));
  list.Add(Song("/Folk/Dances/", "Reel.txt", "2010-12-24 08:00:00", 512, {}));
  return list;
}

std::string Describe(const TSongList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) out += list[i].DatabaseLine() + "\n";
  return out;
}

TEST(Database, WritesTheExampleByteForByte) {
  TempDir dir;
  WriteDatabase(ExampleList(), dir / "SongbookData.csv");
  EXPECT_EQ(ReadFile(dir / "SongbookData.csv"), kExample);
}

TEST(Database, ReadsTheExampleBack) {
  TempDir dir;
  WriteFile(dir / "db.csv", kExample);
  auto list = TSongList::CreateFromDatabase(dir / "db.csv");
  EXPECT_EQ(Describe(*list), Describe(ExampleList()));
  EXPECT_EQ((*list)[1].TrackCount(), 0);
}

TEST(Database, EmptyListAndMissingFile) {
  TempDir dir;
  WriteDatabase(TSongList(), dir / "e.csv");
  EXPECT_EQ(ReadFile(dir / "e.csv"), "");
  EXPECT_EQ(TSongList::CreateFromDatabase(dir / "e.csv")->Count(), 0);
  EXPECT_EQ(TSongList::CreateFromDatabase(dir / "none.csv")->Count(), 0);
  testing::MakeDirs(dir / "folder.csv");  // a folder is not the file
  EXPECT_EQ(TSongList::CreateFromDatabase(dir / "folder.csv")->Count(), 0);
}

TEST(Database, RoundTripKeepsSeparatorsInQuotedTexts) {
  TempDir dir;
  TSongList list;
  list.Add(Song("/A;B,C/", "x;y,z.abc", "2020-01-02 03:04:06", -5,
                {{-1, "semi;colon"}, {2, "com,ma"}, {3, "tab\there"}, {4, ""}, {5, "50% 'q'"}}));
  list.Add(Song("/", "caf\xe9.txt", "1980-01-01 00:00:00", 0, {{1, "\xe9t\xe9"}}));
  WriteDatabase(list, dir / "db.csv");
  auto back = TSongList::CreateFromDatabase(dir / "db.csv");
  EXPECT_EQ(Describe(*back), Describe(list));
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ((*back)[0].FileTime, list[0].FileTime);
  EXPECT_EQ((*back)[0].Tracks[3].Name, "");
}

// Blanks at the ends of a name stand inside its quotes and load back, so the
// file is found again; blanks outside quotes are trimmed as before, and a
// plain reader (an older run's) still reads every line.
TEST(Database, BlanksInsideQuotesLoadBackOthersAreTrimmed) {
  TempDir dir;
  TSongList list;
  list.Add(Song("/", " lead.abc", "2020-01-02 03:04:06", 1, {{1, "t"}}));
  list.Add(Song("/", "trail.abc  ", "2020-01-02 03:04:06", 2, {{1, "u"}}));
  list.Add(Song("/ odd /", " both .abc ", "2020-01-02 03:04:06", 3, {}));
  WriteDatabase(list, dir / "db.csv");
  EXPECT_EQ(Describe(*TSongList::CreateFromDatabase(dir / "db.csv")), Describe(list));
  TCSV older(dir / "db.csv", 0);
  std::vector<std::string> names;
  for (; !older.Eof(); older.ReadNext()) names.push_back(older.FieldRef(1));
  EXPECT_EQ(names, (std::vector<std::string>{"lead.abc", "trail.abc", "both .abc"}));

  WriteFile(dir / "hand.csv",
            "  \"/\" ;  \" x.abc\" ; 2020-01-02 03:04:06 ;1\r\n"
            "\"/\";y.abc ;2020-01-02 03:04:06;1\r\n");
  const auto hand = TSongList::CreateFromDatabase(dir / "hand.csv");
  ASSERT_EQ(hand->Count(), 2);
  EXPECT_EQ((*hand)[0].FilePath, "/");
  EXPECT_EQ((*hand)[0].FileName, " x.abc");
  EXPECT_EQ((*hand)[1].FileName, "y.abc");
}

TEST(Database, RecordsThatCannotBeSongsAreSkipped) {
  TempDir dir;
  WriteFile(dir / "db.csv",
            "\"/\";\"a.abc\";2011-03-05 14:22:08;10;1;\"A\"\r\n"
            "\r\n"                                        // empty line
            "\"/\";\"b.abc\";2011-02-29 10:00:00;10\r\n"  // no such day
            "\"/\";\"c.abc\"\r\n"                         // two fields
            "\"/\";\"d.abc\";0000-00-00 00:00:00;1\r\n"
            "\"/\";\"e.abc\";2012-02-29 10:00:00;12x;abc;\"E\";7\r\n"
            "\"/\";\"f.abc\";2011-03-05;4;1\r\n"
            "\r\n");
  auto list = TSongList::CreateFromDatabase(dir / "db.csv");
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ((*list)[0].FileName, "a.abc");
  const TSong& e = (*list)[1];
  EXPECT_EQ(e.FileName, "e.abc");
  EXPECT_EQ(e.FileSize, 0);      // "12x" is not a number
  ASSERT_EQ(e.TrackCount(), 1);  // the seventh field is left over
  EXPECT_EQ(e.Tracks[0].Id, 1);  // "abc" is not a number
  EXPECT_EQ(e.Tracks[0].Name, "E");
  EXPECT_EQ((*list)[2].TrackCount(), 0);  // five fields: no track
  EXPECT_EQ((*list)[2].FileTime, ParseDateTimeText("2011-03-05 00:00:00"));
}

TEST(Database, OtherSeparatorsLoadAlike) {
  TempDir dir;
  WriteFile(dir / "tabs.csv", "\"/\"\t\"a.abc\"\t2011-03-05 14.22.08\t10\t1\t\"A\"\n");
  WriteFile(dir / "commas.csv", "\"/\",\"a.abc\",2011-03-05 14:22:08,10,1,\"A\"");
  EXPECT_EQ(Describe(*TSongList::CreateFromDatabase(dir / "tabs.csv")),
            Describe(*TSongList::CreateFromDatabase(dir / "commas.csv")));
  EXPECT_EQ(TSongList::CreateFromDatabase(dir / "tabs.csv")->Count(), 1);
}

TEST(Database, GarbageLoadsWithoutCrashing) {
  TempDir dir;
  std::string junk;
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 7919) % 256);
  WriteFile(dir / "junk.csv", junk + "\"\n\0\0;\"");
  EXPECT_NO_THROW(TSongList::CreateFromDatabase(dir / "junk.csv"));
}

TEST(Database, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  WriteFile(dir / "db.csv", "old contents\r\n");
  // A folder in the way of the rename, and a missing folder.
  testing::MakeDirs(dir / "blocked.csv");
  EXPECT_THROW(WriteDatabase(ExampleList(), dir / "blocked.csv"), EInOutError);
  EXPECT_THROW(WriteDatabase(ExampleList(), dir / "missing/db.csv"), EInOutError);
  EXPECT_EQ(ReadFile(dir / "db.csv"), "old contents\r\n");
  EXPECT_EQ(testing::ListFolder(dir.Path()), "blocked.csv db.csv");
  try {
    WriteDatabase(ExampleList(), dir / "missing/db.csv");
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(testing::NativePath(dir / "missing/db.csv")),
              std::string::npos);
    EXPECT_NE(e.Code(), 0);
  }
}

}  // namespace
}  // namespace tunecairn
