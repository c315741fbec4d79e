#include <gtest/gtest.h>

#include "catalogue/tunecairn_song.h"
#include "common/errors.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

// Tracks as "id:name" joined by "|".
std::string Describe(const TSong& s) {
  std::string out;
  for (int i = 0; i < s.TrackCount(); ++i)
    out += (i ? "|" : "") + std::to_string(s.Tracks[i].Id) + ":" + s.Tracks[i].Name;
  return out;
}

class TuneHeaders : public ::testing::Test {
 protected:
  void SetUp() override { music_ = dir_ / "Music"; }
  std::string Read(const std::string& bytes, const std::string& folder = "/Band/",
                   const std::string& name = "song.abc") {
    testing::WriteFile(dir_ / ("Music" + folder + name), bytes);
    TSong s;
    s.FilePath = folder;
    s.FileName = name;
    s.ReadTuneHeaders(music_);
    return Describe(s);
  }
  std::string music_;
  TempDir dir_;
};

TEST_F(TuneHeaders, ReadsNumberAndTitleLines) {
  struct Case {
    std::string bytes, tracks;
  } cases[] = {
      {"", "1:"},
      {"K:D\nabc|def\n", "1:"},
      {"X:7\n", "7:"},
      {"X: 12 % second take\nT:Reel\n", "12:Reel"},
      {"X:\nT:a\n", "1:a"},
      {"X: twelve\n", "1:"},
      {"X: 12a\n", "1:"},
      {"X: -3\n", "-3:"},
      {"X: $1F\n", "31:"},
      {"X: 99999999999\n", "1:"},
      {"  X:5\n\tT:Indented\n", "5:Indented"},
      {"x: 5\nt: lower\n", "1:"},
      {"%X: 5\n", "1:"},
      {"T:50% off\n", "1:50"},
      {"X:1\nT:First\nT:Second\n", "1:Second"},
      {"T:Upper\nX:4\nT:Own\n", "1:Upper|4:Own"},
      {"X:1\nT: \\ \"Quoted\" \\\n", "1:'Quoted'"},
      {"X:1\r\nT:a\r\nX:2\r\nT:b\r\n", "1:a|2:b"},
      {"X:1\rT:a\rX:2\rT:b\r", "1:a|2:b"},
      {"X:1\nT:a\nX:2\nT:b", "1:a|2:b"},  // last line without a line end
      {"\xEF\xBB\xBFX:3\nT:after bom\n", "1:after bom"},
      {std::string("X:1\nT:a\0\nX:2\nT:b\n", 17), "1:a"},  // text ends at a zero byte
      {std::string("X\0:\0001\0", 7), "1:"},               // UTF-16: first byte 0 ends
      {"X:1\nT:\n", "1:"},
      {"X:1\nX:2\nX:3\n", "1:|2:|3:"},
      {"T :no\nX :no\n", "1:"},
      {"XT:no\n", "1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Read(c.bytes), c.tracks);
  }
}

TEST_F(TuneHeaders, LineEndsSplitAcrossReadBlocksCountOnce) {
  // Put a CR LF exactly on the 64 KiB boundary, and a title line across it.
  std::string bytes = "X:1\n";
  bytes += std::string(65536 - bytes.size() - 1, 'a');
  bytes += "\r\nT:Boundary\r\nX:2\r\n";
  EXPECT_EQ(Read(bytes), "1:Boundary|2:");

  std::string across = std::string(65530, 'b') + "\nT:Across the edge\n";
  EXPECT_EQ(Read(across), "1:Across the edge");
}

TEST_F(TuneHeaders, LongNonHeaderLinesAreSkipped) {
  std::string bytes = "X:9\n" + std::string(3 << 20, 'z') + "\nT:Tail\n";
  EXPECT_EQ(Read(bytes), "9:Tail");
}

TEST_F(TuneHeaders, FileInMusicFolderItself) {
  EXPECT_EQ(Read("X:2\nT:Top\n", "/", "a b.txt"), "2:Top");
}

TEST_F(TuneHeaders, MissingFileRaisesFileOpenErrorAndKeepsTracks) {
  TSong s;
  s.FilePath = "/Gone/";
  s.FileName = "vanished.abc";
  s.Tracks.Add(std::make_unique<TTrack>(42));
  try {
    s.ReadTuneHeaders(music_);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(testing::NativePath(music_ + "/Gone/vanished.abc")), std::string::npos)
        << msg;
    EXPECT_GT(msg.size(), music_.size() + 30) << "the system's reason is missing: " << msg;
  }
  EXPECT_EQ(Describe(s), "42:");
}

TEST_F(TuneHeaders, ReplacesPreviousTracks) {
  testing::WriteFile(dir_ / "Music/r.abc", "X:3\nT:New\n");
  TSong s;
  s.FilePath = "/";
  s.FileName = "r.abc";
  s.Tracks.Add(std::make_unique<TTrack>(1));
  s.Tracks.Add(std::make_unique<TTrack>(2));
  s.ReadTuneHeaders(music_);
  EXPECT_EQ(Describe(s), "3:New");
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

TEST_F(TuneHeaders, AHugeTitleIsCutAtTheLimit) {
  // One enormous line must cost neither memory nor megabytes in the data files.
  const std::string huge = "X:7\nT:" + std::string(3 * kHeaderTextLimit, 'x') + "\nT:";
  const std::string tracks = Read(huge + "\n");
  EXPECT_EQ(tracks, "7:");  // the last title line wins, the huge one is dropped with it
  const std::string cut = Read("X:7\nT:" + std::string(3 * kHeaderTextLimit, 'y') + "\n");
  EXPECT_EQ(cut, "7:" + std::string(kHeaderTextLimit, 'y'));
}

}  // namespace
}  // namespace tunecairn
