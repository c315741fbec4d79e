// The database taken as its lines: a line stands for its song only when it
// is exactly what that song writes, in both files.
#include "database/database_lines.h"

#include <gtest/gtest.h>

#include "catalogue/tunecairn_song_list.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

TEST(DatabaseLines, TakesOnlyLinesWrittenAsTheyWouldBeAgain) {
  struct Case {
    const char* line;
    bool taken;
  };
  const Case cases[] = {
      {R"("/";"a.abc";2011-03-05 14:22:08;2345;1;"Morning";2;"Evening")", true},
      {R"("/Folk/";"b;c,d.abc";2011-03-05 14:22:08;0)", true},  // no tracks
      {R"("/";"a.abc";2011-03-05 14:22:08;-5;-3;"";7;"x	y;z,w")", true},
      {R"("/";"a.abc";2011-03-05 14:22:08;012;1;"A")", false},  // leading zero
      {R"("/";"a.abc";2011-03-05 14:22:08;+12;1;"A")", false},
      {R"("/";"a.abc";2011-03-05 14:22:08;12x;1;"A")", false},
      {R"("/";"a.abc";2011-03-05 14:22:08;12;01;"A")", false},
      {R"("/";"a.abc";2011-03-05 14:22:08;12;abc;"A")", false},
      {R"("/";"a.abc";2011-03-05 14:22:08;12;1;" A")", false},  // loads trimmed
      {R"("/";"a.abc";2011-03-05 14:22:08;12;1;"A\B")", false},
      {R"("/";" a.abc";2011-03-05 14:22:08;12;1;"A")", true},   // blanks in quotes load back
      {R"("/";"a.abc";2011-03-05 14:22:08;12;1)", false},       // a number alone
      {R"("/";"a.abc";2011-03-05 14:22:08;12;1;"A";)", false},  // an empty field at the end
      {R"("/";"a.abc";2011-03-05 14.22.08;12;1;"A")", false},   // another separator
      {R"("/";"a.abc";2011-03-05;12;1;"A")", false},
      {R"("/";"a.abc";2011-02-29 10:00:00;12;1;"A")", false},  // no such day
      {R"("/","a.abc";2011-03-05 14:22:08;12;1;"A")", false},
      {R"(/;"a.abc";2011-03-05 14:22:08;12;1;"A")", false},
      {R"("/";"a.abc";2011-03-05 14:22:08;12;1;"A)", false},
      {"\"/\";\"a.abc\";2011-03-05 14:22:08;12;1;\"A\rB\"", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DatabaseLines::Line line;
    EXPECT_EQ(ParseDatabaseLine(c.line, ':', line), c.taken);
  }
  DatabaseLines::Line line;
  ASSERT_TRUE(ParseDatabaseLine(R"("/F/";"a.abc";2011-03-05 14:22:08;9;1;"M";2;"E")", ':', line));
  EXPECT_EQ(line.path, "/F/");
  EXPECT_EQ(line.name, "a.abc");
  EXPECT_EQ(line.size, 9);
  EXPECT_EQ(line.tracks, R"(1;"M";2;"E")");
}

// A file of such lines stands for the songs the loader makes of it, in both
// files' bytes; one line that is not is enough to load songs instead.
TEST(DatabaseLines, AFileStandsForItsSongsOnlyWhenEveryLineDoes) {
  TempDir dir;
  const char sep = os::TimeSeparator();
  const std::string t = std::string("2011-03-05 14") + sep + "22" + sep + "08";
  const std::string good = "\"/\";\"a.abc\";" + t + ";12;1;\"A\";-2;\"\"\r\n\"/B/\";\"b.txt\";" +
                           t + ";7\r\n\"/\";\"a.abc\";" + t + ";3;5;\"Dup\"\r\n";
  struct Case {
    std::string name, bytes;
    bool taken;
    int32_t lines;
  };
  const std::vector<Case> cases = {
      {"canonical", good, true, 3},
      {"empty", "", true, 0},
      {"line feeds alone", "\"/\";\"a.abc\";" + t + ";12;1;\"A\"\n", false, 0},
      // The byte before a lone line feed is no CR to drop: it belongs to the line.
      {"a line feed alone after a size", good + "\"/B/\";\"c.txt\";" + t + ";75\n", false, 0},
      {"a line feed alone after a closing quote", "\"/\";\"a.abc\";" + t + ";12;1;\"A\"\"\n" + good,
       false, 0},
      {"no line end at the end", good + "\"/\";\"z.abc\";" + t + ";1;1;\"Z\"", false, 0},
      {"an empty line", good + "\r\n", false, 0},
      {"tabs for separators", "\"/\"\t\"a.abc\"\t" + t + "\t12\t1\t\"A\"\r\n", false, 0},
      // Longer than a record's place for a folder: the songs are loaded instead.
      {"a folder of 70,000 bytes",
       good + "\"/" + std::string(69998, 'p') + "/\";\"l.abc\";" + t + ";4;1;\"L\"\r\n", false, 0},
      {"a folder of 60,000 bytes",
       good + "\"/" + std::string(59998, 'p') + "/\";\"l.abc\";" + t + ";4;1;\"L\"\r\n", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "SongbookData.csv";
    testing::WriteFile(path, c.bytes);
    DatabaseLines lines;
    ASSERT_EQ(lines.Load(path, sep), c.taken);
    EXPECT_EQ(lines.Count(), c.lines);
    if (!c.taken) continue;
    auto songs = TSongList::CreateFromDatabase(path);
    ASSERT_EQ(songs->Count(), lines.Count());
    for (int32_t i = 0; i < songs->Count(); ++i) {
      const TSong& s = (*songs)[i];
      std::string line;
      TSong::AppendDatabaseHead(line, lines[i].path, lines[i].name, lines[i].time, lines[i].size,
                                sep);
      if (!lines[i].tracks.empty()) (line += ';') += lines[i].tracks;
      EXPECT_EQ(line, s.DatabaseLine());
      std::string ours, theirs;
      WritePluginTracksFromDatabase(ours, lines[i].tracks);
      s.Tracks.WritePluginTracks(theirs);
      EXPECT_EQ(ours, theirs);
    }
    // The first holder, wherever the search is told to look first, the
    // first look-up of a fresh load too.
    for (const int likely : {-1, 0, 1, 2, 3}) {
      DatabaseLines fresh;
      ASSERT_TRUE(fresh.Load(path, sep));
      for (int32_t i = fresh.Count() - 1; i >= 0; --i) {
        const TSong& s = (*songs)[i];
        const int32_t hint = likely < 3 ? i + likely - 1 : fresh.Count();
        EXPECT_EQ(fresh.IndexOfLocation(s, hint), s.FileName == "a.abc" ? 0 : i) << hint;
      }
    }
  }
  DatabaseLines none;
  EXPECT_TRUE(none.Load(dir / "missing.csv", sep));
  EXPECT_EQ(none.Count(), 0);
}

// A run lets the index go before it writes; the lines are still asked about
// afterwards (and a loaded file may be asked again), so a look-up then must
// find each line as the first one did, and a fresh load starts over.
TEST(DatabaseLines, ALookUpAfterTheIndexIsLetGoMakesItAgain) {
  TempDir dir;
  const char sep = os::TimeSeparator();
  const std::string t = std::string("2011-03-05 14") + sep + "22" + sep + "08";
  std::string bytes;
  for (int i = 0; i < 40; ++i)
    bytes += "\"/F" + std::to_string(i % 3) + "/\";\"t" + std::to_string(i) + ".abc\";" + t + ";" +
             std::to_string(i) + ";1;\"T\"\r\n";
  const std::string path = dir / "SongbookData.csv";
  testing::WriteFile(path, bytes);
  DatabaseLines lines;
  ASSERT_TRUE(lines.Load(path, sep));
  ASSERT_EQ(lines.Count(), 40);
  const auto all_found = [&lines] {
    for (int32_t i = 0; i < lines.Count(); ++i) {
      const DatabaseLines::Line l = lines[i];
      // No hint, a wrong one: the index answers.
      if (lines.IndexOfLocation(l.path, l.name) != i) return false;
      if (lines.IndexOfLocation(l.path, l.name, (i + 7) % lines.Count()) != i) return false;
    }
    return lines.IndexOfLocation("/F9/", "t1.abc") == -1 &&
           lines.IndexOfLocation("/F0/", "t1.abc") == -1;  // t1 is in /F1/
  };
  EXPECT_TRUE(all_found());
  lines.ReleaseIndex();
  EXPECT_TRUE(all_found());
  lines.ReleaseIndex();
  lines.ReleaseIndex();  // twice in a row is no harm
  EXPECT_TRUE(all_found());
  // Loaded again, with other lines: the old index is not used.
  testing::WriteFile(path, "\"/G/\";\"t5.abc\";" + t + ";5;1;\"T\"\r\n");
  ASSERT_TRUE(lines.Load(path, sep));
  EXPECT_EQ(lines.IndexOfLocation("/G/", "t5.abc"), 0);
  EXPECT_EQ(lines.IndexOfLocation("/F2/", "t5.abc"), -1);
}

}  // namespace
}  // namespace tunecairn
