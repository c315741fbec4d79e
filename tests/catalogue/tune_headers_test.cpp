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

#include "catalogue/band_fields.h"

namespace tunecairn {
namespace {

TEST_F(TuneHeaders, CreditsComeFromTheDirectivesElseTheFirstComposerAndTranscriberLines) {
  struct Case {
    std::string bytes, credits;
  } cases[] = {
      {"X:1\nT:a\n", "%%"},
      {"X:1\nC:Bach\nZ:Me\n", "%Bach%Me"},
      {"C: Bach \nC:Handel\nZ:\nZ:  Later\n", "%Bach%Later"},  // first that says something
      {"%%song-composer Dvorak\nC:Bach\n", "%Dvorak%"},
      {"C:Bach\n%%song-composer Dvorak\n%%song-composer Other\n", "%Dvorak%"},
      {"Z:Field\n%%song-transcriber  Directive  \n", "%%Directive"},
      {"%%song-composer\nC:Bach\n", "%Bach%"},          // a directive without text says nothing
      {"%%song-composerX Dvorak\nC:Bach\n", "%Bach%"},  // another directive
      {"% %song-composer Dvorak\n", "%%"},              // a plain comment
      {"c:lower\nz:lower\n", "%%"},                     // letter case counts, as for X: and T:
      {"\t C:Indented\n", "%Indented%"},
      {"C:Bach % the elder\n", "%Bach%"},  // comments are cut, as in titles
      {"%%song-composer Dvorak % 1841\n", "%Dvorak%"},
      {"C: \\ \"Quoted\" \\\n", "%'Quoted'%"},  // normalised as titles are
      {"C:50%\nC:Second\n", "%50%"},
      {"X:1\r\nC:Crlf\r\nZ:Ends\r", "%Crlf%Ends"},
      {std::string("C:a\0\nZ:b\n", 9), "%a%"},  // the text ends at a zero byte
      {"C:" + std::string(kCreditLimit + 10, 'c') + "\n",
       "%" + std::string(kCreditLimit, 'c') + "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 80));
    testing::WriteFile(dir_ / "Music/c.abc", c.bytes);
    TSong s;
    s.FilePath = "/";
    s.FileName = "c.abc";
    s.ReadTuneHeaders(music_, /*credits=*/true);
    EXPECT_EQ(s.Credits, c.credits);
    std::string_view composer, transcriber;
    EXPECT_TRUE(SplitCredits(s.Credits, composer, transcriber));
  }
}

TEST_F(TuneHeaders, CreditLinesChangeNoTune) {
  // The lines that carry credits are no tunes' lines: the tunes are as
  // without them.
  const std::string plain = "X:1\nT:One\nX:2\nT:Two\n";
  const std::string credited = "%%song-composer D\nC:Bach\nX:1\nZ:Me\nT:One\nC:x\nX:2\nT:Two\n";
  EXPECT_EQ(Read(credited), Read(plain));
  EXPECT_EQ(Read(credited), "1:One|2:Two");
}

TEST(BandFieldsText, SplitsOnlyWhatCreditsTextMakes) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"%%", true},      {"%a%b", true},    {"%a b%c\td", true}, {"", false},     {"%", false},
      {"a%b%", false},   {"%a%b%c", false}, {"% a%", false},     {"%a %", false}, {"%a% b", false},
      {"%a\\b%", false}, {"%a\"b%", false}, {"%a\rb%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string_view composer, transcriber;
    EXPECT_EQ(SplitCredits(c.text, composer, transcriber), c.ok);
    if (c.ok) {
      EXPECT_EQ(CreditsText(composer, transcriber), c.text);
    }
  }
  std::string_view composer, transcriber;
  EXPECT_TRUE(SplitCredits("%" + std::string(kCreditLimit, 'a') + "%", composer, transcriber));
  EXPECT_FALSE(SplitCredits("%" + std::string(kCreditLimit + 1, 'a') + "%", composer, transcriber));
}

TEST(BandFieldsText, LineUpsNameOneLetterPerPlayerUpToZ) {
  EXPECT_EQ(LineUpLetters(0), "");
  EXPECT_EQ(LineUpLetters(1), "A");
  EXPECT_EQ(LineUpLetters(3), "ABC");
  EXPECT_EQ(LineUpLetters(26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(LineUpLetters(27), "");
  struct Case {
    std::string credits;
    int32_t tracks;
    std::string lines;
  } cases[] = {
      {"%%", 0, ""},
      {"%%", 1,
       "\t\t\t[\"Partcounts\"] = \"A\",\r\n\t\t\t[\"Setups\"] =\r\n\t\t\t{\r\n\t\t\t\t[1] = "
       "\"A\"\r\n\t\t\t},\r\n"},
      {"%Bach%Me", 2,
       "\t\t\t[\"Artist\"] = \"Bach\",\r\n\t\t\t[\"Transcriber\"] = \"Me\",\r\n\t\t\t["
       "\"Partcounts\"] = \"B\",\r\n\t\t\t[\"Setups\"] =\r\n\t\t\t{\r\n\t\t\t\t[1] = "
       "\"AB\"\r\n\t\t\t},\r\n"},
      {"%%Me", 27, "\t\t\t[\"Transcriber\"] = \"Me\",\r\n"},
      {"not credits", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credits + " " + std::to_string(c.tracks));
    std::string out;
    AppendBandFields(out, c.credits, c.tracks);
    EXPECT_EQ(out, c.lines);
  }
}

}  // namespace
}  // namespace tunecairn
