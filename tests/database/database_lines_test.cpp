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

#include "catalogue/band_fields.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/tunecairn_utils.h"
#include "database/written.h"
#include "support/songs.h"

namespace tunecairn {
namespace {

// The line rule of the versions before credits, kept as they run it: the
// stand-in for an older version given a database written with credits.
namespace older {
// A text that trimming leaves as it is.
bool Untrimmed(std::string_view s) noexcept {
  return s.empty() || (!IsBlankByte(s.front()) && !IsBlankByte(s.back()));
}

// The quoted text at `at` (which must be a double quote); `at` moves past
// the closing one.
bool Quoted(std::string_view line, size_t& at, std::string_view& out) noexcept {
  if (at >= line.size() || line[at] != '"') return false;
  const size_t close = line.find('"', at + 1);
  if (close == std::string_view::npos) return false;
  out = line.substr(at + 1, close - at - 1);
  at = close + 1;
  return true;
}

// A number as IntToStr writes the value it reads as (with `fallback`).
bool Canonical(std::string_view digits, int32_t fallback, int32_t& value) {
  value = StrToIntDef(digits, fallback);
  return !digits.empty() && IntToStr(value) == digits;
}

bool OlderVersionTakes(std::string_view line, char time_separator, DatabaseLines::Line& out) {
  // Bytes the reader drops or joins lines at never stand in a line written.
  if (line.find('\r') != std::string_view::npos) return false;
  size_t at = 0;
  if (!Quoted(line, at, out.path) || line.substr(at, 1) != ";") return false;
  ++at;
  if (!Quoted(line, at, out.name) || line.substr(at, 1) != ";") return false;
  ++at;
  if (line.size() < at + 20 || line[at + 19] != ';') return false;
  try {
    out.time = ParseDateTimeText(line.substr(at, 19));
  } catch (const EConvertError&) {
    return false;
  }
  const size_t size_at = at + 20;
  size_t end = line.find(';', size_at);
  if (end == std::string_view::npos) end = line.size();
  if (!Canonical(line.substr(size_at, end - size_at), 0, out.size)) return false;
  // The head as it would be written again: time text and size included.
  // One buffer for every line read on this thread: a database has a line
  // per tune file.
  thread_local std::string head;
  head.clear();
  TSong::AppendDatabaseHead(head, out.path, out.name, out.time, out.size, time_separator);
  if (head != line.substr(0, end)) return false;
  out.tracks = std::string_view();
  if (end == line.size()) return true;
  // The tracks: "Id;"Name"" pairs, each name as SetName leaves it.
  at = end + 1;
  out.tracks = line.substr(at);
  for (;;) {
    const size_t semi = line.find(';', at);
    int32_t id = 0;
    if (semi == std::string_view::npos || !Canonical(line.substr(at, semi - at), 1, id))
      return false;
    at = semi + 1;
    std::string_view title;
    // A backslash of its own (not a second byte of a two-byte character).
    if (!Quoted(line, at, title) || !Untrimmed(title) ||
        os::FindLastChar(title, '\\') != std::string_view::npos)
      return false;
    if (at == line.size()) return true;
    if (line[at] != ';') return false;
    ++at;
  }
}

}  // namespace older

TEST(DatabaseLines, CreditsStandLastAfterTheTracksAsOneQuotedField) {
  struct Case {
    const char* line;
    bool taken;
    const char* tracks;
    const char* credits;
  };
  const Case cases[] = {
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%Bach%Me")", true, R"(1;"A")", "%Bach%Me"},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";2;"B";"%%")", true, R"(1;"A";2;"B")", "%%"},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%a;b,c	d%")", true, R"(1;"A")",
       "%a;b,c	d%"},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A")", true, R"(1;"A")", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;"%%")", false, "", ""},  // credits need tracks
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%%";2;"B")", false, "", ""},  // last only
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%%";"%%")", false, "", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%a%b%c")", false, "", ""},  // a third part
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%a %")", false, "", ""},    // loads trimmed
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%a%")", false, "", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"Bach")", false, "", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"")", false, "", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%%)", false, "", ""},
      {R"("/";"a.abc";2011-03-05 14:22:08;9;1;"A";"%%" )", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DatabaseLines::Line line;
    ASSERT_EQ(ParseDatabaseLine(c.line, ':', line), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(line.tracks, c.tracks);
    EXPECT_EQ(line.credits, c.credits);
    // An older version takes the line only where it has no credits: one
    // with them it reads the file of again, never a line it misreads.
    DatabaseLines::Line old;
    EXPECT_EQ(older::OlderVersionTakes(c.line, ':', old), std::string(c.credits).empty());
  }
}

// A database written with the band edition's fields, both ways round: this
// version takes every line with its credits; an older one takes none of
// them as they stand (it reads those files again), and the record reader
// older versions fall back on loads every song with its very tracks.
TEST(DatabaseLines, ADatabaseWithCreditsLoadsHereAndInOlderVersions) {
  TempDir dir;
  TSongList list;
  testing::AddSong(list, "/", "one.abc", {{1, "One"}}).Credits = "%Bach%Me";
  testing::AddSong(list, "/Band/", "two.abc", {{1, "Lute"}, {2, "Horn"}}).Credits = "%%";
  testing::AddSong(list, "/Band/", "three.abc", {{3, "x;y"}, {4, "z"}, {5, ""}}).Credits =
      "%A;B, C%";
  for (int32_t i = 0; i < list.Count(); ++i) list[i].FileSize = 10 + i;
  const std::string with = dir / "with.csv", without = dir / "without.csv";
  {
    TempDir other;
    WriteDataFiles(
        ListTable(list, nullptr, /*band_fields=*/true), with, other / "a.plugindata", [] {}, [] {});
  }
  testing::WriteDatabase(list, without);

  DatabaseLines here, plain;
  ASSERT_TRUE(here.Load(with, os::TimeSeparator()));
  ASSERT_TRUE(plain.Load(without, os::TimeSeparator()));
  ASSERT_EQ(here.Count(), list.Count());
  const std::string bytes = testing::ReadFile(with);
  size_t at = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(list[i].FileName);
    EXPECT_EQ(here[i].credits, list[i].Credits);
    EXPECT_EQ(here[i].tracks, plain[i].tracks);
    EXPECT_TRUE(plain[i].credits.empty());
    const size_t end = bytes.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    DatabaseLines::Line old;
    EXPECT_FALSE(older::OlderVersionTakes(std::string_view(bytes).substr(at, end - at),
                                          os::TimeSeparator(), old));
    at = end + 2;
  }
  // The record reader: every song, each with its tracks, the credits left out.
  const auto loaded = TSongList::CreateFromDatabase(with);
  ASSERT_EQ(loaded->Count(), list.Count());
  for (int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(list[i].FileName);
    EXPECT_EQ((*loaded)[i].FilePath + (*loaded)[i].FileName, list[i].FilePath + list[i].FileName);
    EXPECT_EQ((*loaded)[i].Tracks.DatabaseText(), list[i].Tracks.DatabaseText());
  }
  // A run without the fields gives the older form back, byte for byte.
  DatabaseLines again;
  again.LoadForRun(with, os::TimeSeparator());
  const std::string rewritten = dir / "rewritten.csv";
  {
    TempDir other;
    WriteDataFiles(
        LinesTable(again), rewritten, other / "a.plugindata", [] {}, [] {});
  }
  EXPECT_EQ(testing::ReadFile(rewritten), testing::ReadFile(without));
}

// A table's rows as the test gives them: tracks kept from a line, or a
// track list, with or without credits.
class RowsTable final : public SongTable {
 public:
  struct Row {
    std::string path, name;
    TDateTime time = 0;
    int32_t size = 0;
    std::string_view kept;  // a line's tracks part, or empty: `tracks`
    TTrackList tracks;
    std::string credits;
  };
  std::vector<Row> rows;
  int32_t Count() const override { return static_cast<int32_t>(rows.size()); }
  std::string_view Path(int32_t i) const override { return rows[At(i)].path; }
  std::string_view Name(int32_t i) const override { return rows[At(i)].name; }
  TDateTime Time(int32_t i) const override { return rows[At(i)].time; }
  int32_t Size(int32_t i) const override { return rows[At(i)].size; }
  std::string_view KeptTracks(int32_t i) const override { return rows[At(i)].kept; }
  const TTrackList& Tracks(int32_t i) const override { return rows[At(i)].tracks; }
  std::string_view Credits(int32_t i) const override { return rows[At(i)].credits; }

 private:
  static size_t At(int32_t i) { return static_cast<size_t>(i); }
};

// The lines a watch keeps for its next run are those a load of the file
// written from the same rows gives, byte for byte and line for line,
// credits included: rows copied from an old line (its credits kept, changed
// or dropped), rows given their line's tracks at another time, rows read.
TEST(DatabaseLines, LinesMadeFromATableAreWhatALoadOfItsFileGives) {
  TempDir dir;
  const std::string old_path = dir / "old.csv";
  testing::WriteFile(old_path,
                     "\"/\";\"a.abc\";2011-03-05 14:22:08;10;1;\"A\";\"%Bach%Me\"\r\n"
                     "\"/\";\"b.abc\";2011-03-05 14:22:08;11;1;\"B\";2;\"C\"\r\n"
                     "\"/F/\";\"c.abc\";2011-03-05 14:22:08;12;3;\"D\";\"%%\"\r\n");
  DatabaseLines old;
  old.LoadForRun(old_path, ':');
  ASSERT_EQ(old.Count(), 3);
  const TDateTime t = old[0].time, hour_later = t + 1.0 / 24;
  struct Case {
    const char* what;
    const char *a, *b, *c, *d, *e;  // the rows' credits
    bool bad_title;                 // a row a load leaves out
  } cases[] = {
      {"credits as the lines hold them", "%Bach%Me", "", "%%", "%X%", "%%", false},
      {"no credits (the fields turned off)", "", "", "", "", "", false},
      {"credits new to the lines", "%New%", "%Other%", "%Z%Y", "%%", "%%", false},
      {"a row a load leaves out", "%Bach%Me", "", "%%", "%X%", "%%", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowsTable table;
    const auto row = [&](std::string path, std::string name, TDateTime time, int32_t size,
                         std::string_view kept, const char* credits) -> RowsTable::Row& {
      RowsTable::Row& r = table.rows.emplace_back();
      r.path = std::move(path);
      r.name = std::move(name);
      r.time = time;
      r.size = size;
      r.kept = kept;
      r.credits = credits;
      return r;
    };
    std::vector<int32_t> from = {0, 1, 2, -1, -1, -1};
    row("/", "a.abc", t, 10, old[0].tracks, c.a);             // copied from its line
    row("/", "b.abc", t, 11, old[1].tracks, c.b);             // copied, a line without credits
    row("/F/", "c.abc", hour_later, 12, old[2].tracks, c.c);  // its line's tracks, an hour later
    row("/F/", "d.abc", t, 13, {}, c.d).tracks.Add(4).Name = "E";  // read
    row("/F/", "e.abc", t, 14, {}, c.e);                           // read, no tracks
    row("/F/", "f.abc", t, 15, {}, "%%").tracks.Add(1).Name = c.bad_title ? "G\\H" : "G";

    DatabaseLines kept;
    kept.FromTable(table, ':', 0, &old,
                   [&from](int32_t i) { return from[static_cast<size_t>(i)]; });
    std::string written;
    for (int32_t i = 0; i < table.Count(); ++i) {
      AppendDatabaseRow(written, table, i, ':');
      written += "\r\n";
    }
    EXPECT_EQ(kept.Bytes(), written);
    const std::string path = dir / "written.csv";
    testing::WriteFile(path, written);
    DatabaseLines loaded;
    loaded.LoadForRun(path, ':');
    EXPECT_EQ(kept.AsWritten(), loaded.AsWritten());
    EXPECT_EQ(kept.AsWritten(), !c.bad_title);
    ASSERT_EQ(kept.Count(), loaded.Count());
    for (int32_t i = 0; i < loaded.Count(); ++i) {
      SCOPED_TRACE(loaded[i].name);
      EXPECT_EQ(kept[i].path, loaded[i].path);
      EXPECT_EQ(kept[i].name, loaded[i].name);
      EXPECT_EQ(kept[i].time, loaded[i].time);
      EXPECT_EQ(kept[i].size, loaded[i].size);
      EXPECT_EQ(kept[i].tracks, loaded[i].tracks);
      EXPECT_EQ(kept[i].credits, loaded[i].credits);
      EXPECT_EQ(kept.IndexOfLocation(loaded[i].path, loaded[i].name), i);
    }
    // The credits a row was given are those its line holds (none without
    // tracks).
    EXPECT_EQ(kept[0].credits, c.a);
    EXPECT_EQ(kept[2].credits, c.c);
    EXPECT_EQ(kept[4].credits, "");
  }
}

// The buffer grows wherever a row ends: after a row formatted, or within
// one copied with its credits after it.
TEST(DatabaseLines, LinesMadeFromATableHoldTogetherWhereTheirBufferGrows) {
  TempDir dir;
  const std::string old_path = dir / "old.csv";
  testing::WriteFile(old_path, "\"/\";\"a.abc\";2011-03-05 14:22:08;10;1;\"A\";\"%Bach%Me\"\r\n");
  DatabaseLines old;
  old.LoadForRun(old_path, ':');
  ASSERT_EQ(old.Count(), 1);
  // Past the first block's 64 KiB, the second's end falling a byte further
  // along with each shift.
  for (size_t shift = 0; shift < 64; ++shift) {
    SCOPED_TRACE(shift);
    RowsTable table;
    RowsTable::Row& first = table.rows.emplace_back();
    first.path = "/";
    first.name = std::string(shift + 1, 'x') + ".abc";
    first.time = old[0].time;
    first.tracks.Add(1).Name = "Read";
    for (int k = 0; k < 1400; ++k) {
      RowsTable::Row& r = table.rows.emplace_back();
      r.path = "/";
      r.name = "a.abc";
      r.time = old[0].time;
      r.size = 10;
      r.kept = old[0].tracks;
      r.credits = k % 2 ? "%Bach%Me" : "%%";
    }
    DatabaseLines kept;
    kept.FromTable(table, ':', 0, &old, [](int32_t i) { return i == 0 ? -1 : 0; });
    std::string written;
    for (int32_t i = 0; i < table.Count(); ++i) {
      AppendDatabaseRow(written, table, i, ':');
      written += "\r\n";
    }
    ASSERT_GT(written.size(), size_t{1} << 16);
    ASSERT_EQ(kept.Bytes(), written);
    ASSERT_EQ(kept.Count(), table.Count());
    EXPECT_EQ(kept[table.Count() - 1].credits, "%Bach%Me");
  }
}

}  // namespace
}  // namespace tunecairn
