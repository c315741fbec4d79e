#include <gtest/gtest.h>

#include "catalogue/find_utc.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/date_time.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override { music_ = dir_ / "Music"; }
  void Put(const std::string& rel, const std::string& bytes = "X:1\n") {
    WriteFile(dir_ / ("Music/" + rel), bytes);
  }
  std::vector<std::string> Locations() { return testing::ScanBothWays(music_); }
  std::string music_;
  TempDir dir_;
};

TEST_F(ScanTest, TakesTuneFilesByExtensionInAnyCase) {
  for (const char* name :
       {"Song.AbC", "b.txt", "c.TXT", "song.abc.bak", "song.abcd", "noext", "x.ab", "abc", "d.mid"})
    Put(name);
  EXPECT_EQ(Locations(), (std::vector<std::string>{"/b.txt", "/c.TXT", "/Song.AbC"}));
}

TEST_F(ScanTest, BuildsRelativeFoldersAndSkipsDotFolders) {
  Put("top.abc");
  Put("Band/Live/a.abc");
  Put("Band/b.abc");
  Put("Other/b.abc");  // same name in another folder: another song
  Put(".backup/hidden.abc");
  Put("Band/.git/x.abc");
  testing::MakeDirs(dir_ / "Music/Empty");
  EXPECT_EQ(Locations(), (std::vector<std::string>{"/top.abc", "/Band/b.abc", "/Band/Live/a.abc",
                                                   "/Other/b.abc"}));
  // Named for the library check, each once, the folders below them not.
  Put(".backup/deeper/.more/x.abc");
  const auto scan = ScannedFiles::Scan(music_);
  EXPECT_EQ(scan->HiddenFolders, (std::vector<std::string>{"/.backup/", "/Band/.git/"}));
  EXPECT_TRUE(scan->LeftOut.empty());
}

TEST_F(ScanTest, RecordsUtcTimeToTwoSecondsAndSize) {
  Put("a.abc", std::string(1234, 'x'));
  // 2011-03-05 10:15:37 UTC.
  testing::SetMTime(dir_ / "Music/a.abc", 1299320137);
  auto list = TSongList::CreateByScan(music_);
  ASSERT_EQ(list->Count(), 1);
  const TSong& s = (*list)[0];
  const DateTimeParts p = DecodeDateTime(s.FileTime);
  EXPECT_EQ(p.year, 2011);
  EXPECT_EQ(p.hour, 10);
  EXPECT_EQ(p.minute, 15);
  EXPECT_EQ(p.second, 36);
  EXPECT_EQ(s.FileSize, 1234);
  EXPECT_EQ(s.TrackCount(), 0);  // nothing is read during the scan
}

TEST_F(ScanTest, ClampsTimesOutsideTheDosRange) {
  Put("old.abc");
  Put("future.abc");
  testing::SetMTime(dir_ / "Music/old.abc", 86400 * 365);      // 1971
  testing::SetMTime(dir_ / "Music/future.abc", 5000000000LL);  // 2128
  auto list = TSongList::CreateByScan(music_);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(DecodeDateTime((*list)[0].FileTime).year, 2107);  // future.abc sorts first
  EXPECT_EQ(DecodeDateTime((*list)[1].FileTime).year, 1980);
}

TEST_F(ScanTest, MissingOrEmptyMusicFolderGivesAnEmptyList) {
  EXPECT_TRUE(Locations().empty());
  testing::MakeDirs(music_);
  EXPECT_TRUE(Locations().empty());
}

TEST_F(ScanTest, NamesWithUnusualBytesAndEmptyFilesWork) {
  for (const char* name : {"a;b,c.abc", "50% off.abc", "caf\xe9.abc", "sp ace.txt", "zero.abc"})
    Put(name, "");
  EXPECT_EQ(Locations().size(), 5u);
}

TEST_F(ScanTest, DeepTreesAreWalked) {
  std::string rel;
  for (int i = 0; i < 60; ++i) rel += "d/";
  Put(rel + "deep.abc");
  const auto loc = Locations();
  ASSERT_EQ(loc.size(), 1u);
  EXPECT_EQ(loc[0], "/" + rel + "deep.abc");
}

TEST(FindUtc, ListsEntriesAndClosesOnFailure) {
  TempDir dir;
  WriteFile(dir / "f.txt", "abc");
  testing::MakeDirs(dir / "sub");
  TSearchRec rec;
  std::vector<std::string> seen;
  ASSERT_EQ(FindFirstUtc(dir.Path() + testing::NativePath("/*"), faDirectory, rec), 0);
  do {
    seen.push_back(rec.EntryName + ((rec.Attributes & faDirectory) ? "/" : ""));
    if (rec.EntryName == "f.txt") {
      EXPECT_EQ(rec.Size, 3);
    }
  } while (FindNextUtc(rec) == 0);
  FindCloseUtc(rec);
  FindCloseUtc(rec);  // closing twice does nothing
  EXPECT_NE(std::find(seen.begin(), seen.end(), "f.txt"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "sub/"), seen.end());

  EXPECT_NE(FindFirstUtc(dir.Path() + testing::NativePath("/missing/*"), faDirectory, rec), 0);
  EXPECT_FALSE(rec.Handle);
}

}  // namespace
}  // namespace tunecairn
