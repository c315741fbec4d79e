#include "records/csv.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

// Every record of the file as its fields joined by "|", records by "\n";
// a record without fields shows as "<none>".
std::string ReadAll(const std::string& bytes, char separator = 0) {
  TempDir dir;
  testing::WriteFile(dir / "f.csv", bytes);
  TCSV r(dir / "f.csv", separator);
  std::string out;
  while (!r.Eof()) {
    std::string rec;
    for (int i = 0; i < r.FieldCount(); ++i) rec += (i ? "|" : "") + r.FieldRef(i);
    out += (out.empty() ? "" : "\n") + (r.FieldCount() ? rec : "<none>");
    r.ReadNext();
  }
  return out;
}

TEST(Csv, SplitsQuotesAndTrims) {
  struct Case {
    std::string bytes, records;
  } cases[] = {
      {"a;b,c\td", "a|b|c|d"},
      {"   \r\n", ""},             // blanks only: one empty field
      {"\r\nx\r\n", "<none>\nx"},  // an empty line has no field
      {"a;", "a|"},
      {";", "|"},
      {"\"\"", "<none>"},  // only quotes: no field
      {"1;\"\"", "1|"},
      {"\"a;b\",\"c,d\";\"e\tf\"", "a;b|c,d|e\tf"},
      {"\"  padded  \";x", "padded|x"},
      {"\"a\"\"b\"", "ab"},    // doubled quotes simply vanish
      {"x\"y\"z;w", "xyz|w"},  // quotes anywhere in a field
      {"\"open;\nstill;\"done;end", "open; still;done|end"},
      {"last", "last"},
      {"one\r\ntwo\r\n", "one\ntwo"},
      {"one\ntwo\n", "one\ntwo"},
      {"a\rb;c\n", "ab|c"},                             // a lone CR is dropped
      {"\"never closed;a\nb;c", "never closed;a b;c"},  // ends at the end of the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ReadAll(c.bytes), c.records);
  }
}

TEST(Csv, SingleSeparatorMakesOtherBytesOrdinary) {
  EXPECT_EQ(ReadAll("a,b\tc;d", ';'), "a,b\tc|d");
}

TEST(Csv, EmptyFileIsEofAtOnce) {
  TempDir dir;
  testing::WriteFile(dir / "e.csv", "");
  TCSV r(dir / "e.csv", 0);
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.FieldCount(), 0);
}

TEST(Csv, FieldsOfTheLastRecordStayAfterEof) {
  TempDir dir;
  testing::WriteFile(dir / "f.csv", "a;b\r\nc;d\r\n");
  TCSV r(dir / "f.csv", 0);
  EXPECT_EQ(r.FieldRef(0), "a");
  r.ReadNext();
  EXPECT_FALSE(r.Eof());
  r.ReadNext();
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.FieldRef(0), "c");
  EXPECT_EQ(r.FieldRef(1), "d");
  EXPECT_EQ(r.FieldRef(-1), "");
  EXPECT_EQ(r.FieldRef(2), "");
  r.ReadNext();  // again: nothing changes
  EXPECT_TRUE(r.Eof());
  EXPECT_EQ(r.FieldRef(0), "c");
}

// Each record is split by whichever separator of the set it holds.
TEST(Csv, EachRecordMayUseAnotherSeparator) {
  EXPECT_EQ(ReadAll("a;b\r\n\"x y\",z\r\nc\td\r\n"), "a|b\nx y|z\nc|d");
}

TEST(Csv, LongLinesAndLinesAcrossBlocks) {
  const std::string big(10 << 20, 'q');
  EXPECT_EQ(ReadAll("a;" + big + "\r\nb"), "a|" + big + "\nb");
  std::string edge = std::string(65535, 'e') + "\r\nnext";
  EXPECT_EQ(ReadAll(edge), std::string(65535, 'e') + "\nnext");
}

TEST(Csv, MissingFileRaisesIoError) {
  TempDir dir;
  EXPECT_THROW(TCSV(dir / "none.csv", 0), EInOutError);
}

}  // namespace
}  // namespace tunecairn
