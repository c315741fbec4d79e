// Replacing both data files as one step, on POSIX systems.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

TEST(AtomicFilePosix, SecondCommitFailingRestoresTheFirstFile) {
  struct Case {
    const char* what;
    bool first_existed;
  } cases[] = {{"old first file", true}, {"no first file before", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.first_existed) testing::WriteFile(dir / "a.csv", "old a");
    testing::MakeDirs(dir / "b.plugindata/x");  // a folder in the way of the second rename
    {
      os::AtomicFile a(dir / "a.csv");
      a.Write("new a");
      os::AtomicFile b(dir / "b.plugindata");
      b.Write("new b");
      EXPECT_THROW(os::AtomicFile::CommitBoth(a, b), EInOutError);
    }
    if (c.first_existed)
      EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
    else
      EXPECT_FALSE(testing::Exists(dir / "a.csv"));
    EXPECT_EQ(testing::ListFolder(dir.Path()),
              c.first_existed ? "a.csv b.plugindata" : "b.plugindata");
  }
}

TEST(AtomicFilePosix, UncommittedWriterLeavesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "t.csv", "old");
  {
    os::AtomicFile f(dir / "t.csv");
    f.Write(std::string(200000, 'x'));
  }
  EXPECT_EQ(testing::ReadFile(dir / "t.csv"), "old");
  EXPECT_EQ(testing::ListFolder(dir.Path()), "t.csv");
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

TEST(AtomicFilePosix, CommitClearsWhatAKilledRunLeftBehind) {
  TempDir dir;
  for (const char* n :
       {"t.csv.tmp123-0", "t.csv.tmp9-4.old", "t.csv.tmpnote", "t.csv.bak", "u.csv.tmp1-1"})
    testing::WriteFile(dir / n, "x");
  os::AtomicFile f(dir / "t.csv");
  f.Write("new");
  f.Commit();
  EXPECT_EQ(testing::ReadFile(dir / "t.csv"), "new");
  // Only names the writer itself makes are removed.
  EXPECT_EQ(testing::ListFolder(dir.Path()), "t.csv t.csv.bak t.csv.tmpnote u.csv.tmp1-1");
}

TEST(OpenUrl, RefusesAnythingButAPlainHttpsAddress) {
  for (const char* url : {"http://example.org/", "file:///etc/passwd", "https://a b/",
                          "https://x/\n--flag", "-https://x/", "javascript:alert(1)", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(os::OpenUrl(url));
  }
}

}  // namespace
}  // namespace tunecairn
