// Replacing both data files as one step, on POSIX systems.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

TEST(AtomicFilePosix, SecondCommitFailingRestoresTheFirstFile) {
  struct Case {
    const char* what;
    bool first_existed;
    bool hard_links;  // false: as on FAT and exFAT cards
  } cases[] = {{"old first file", true, true},
               {"no first file before", false, true},
               {"old first file, no hard links", true, false},
               {"no first file before, no hard links", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    os::raw::g_no_hard_links = !c.hard_links;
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
    os::raw::g_no_hard_links = false;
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

// The number of a process that has ended.
unsigned long EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<unsigned long>(child);
}

TEST(AtomicFilePosix, CommitClearsWhatAKilledRunLeftBehindButNotALiveRunsFiles) {
  TempDir dir;
  const std::string gone = std::to_string(EndedProcess());
  const std::string live = std::to_string(getpid());
  for (const std::string& n :
       {"t.csv.tmp" + gone + "-0", "t.csv.tmp" + gone + "-4.old", "t.csv.tmp" + live + "-9",
        "t.csv.tmp" + live + "-9.old", std::string("t.csv.tmpnote"), std::string("t.csv.bak"),
        "u.csv.tmp" + gone + "-1"})
    testing::WriteFile(dir / n, "x");
  os::AtomicFile f(dir / "t.csv");
  f.Write("new");
  f.Commit();
  EXPECT_EQ(testing::ReadFile(dir / "t.csv"), "new");
  // Only names the writer itself makes, and only of writers that are gone.
  EXPECT_EQ(testing::ListFolder(dir.Path()), "t.csv t.csv.bak t.csv.tmp" + live + "-9 t.csv.tmp" +
                                                 live + "-9.old t.csv.tmpnote u.csv.tmp" + gone +
                                                 "-1");
}

// Runs put their two files in place together; that path sweeps too, whether
// both, one or neither of the files change.
TEST(AtomicFilePosix, CommitBothClearsWhatAKilledRunLeftBehind) {
  struct Case {
    const char* what;
    bool first_same, second_same;
  } cases[] = {
      {"both change", false, false},
      {"the database stays", true, false},
      {"the data file stays", false, true},
      {"both stay", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::WriteFile(dir / "a.csv", "old a");
    testing::WriteFile(dir / "b.lua", "old b");
    const std::string gone = std::to_string(EndedProcess());
    const std::string leftovers[] = {"a.csv.tmp" + gone + "-0", "a.csv.tmp" + gone + "-1.old",
                                     "b.lua.tmp" + gone + "-2"};
    for (const std::string& n : leftovers) testing::WriteFile(dir / n, "x");
    ASSERT_EQ(testing::ListFolder(dir.Path()), "a.csv a.csv.tmp" + gone + "-0 a.csv.tmp" + gone +
                                                   "-1.old b.lua b.lua.tmp" + gone + "-2");
    os::AtomicFile first(dir / "a.csv", true);
    os::AtomicFile second(dir / "b.lua", true);
    first.Write(c.first_same ? "old a" : "new a");
    second.Write(c.second_same ? "old b" : "new b");
    os::AtomicFile::CommitBoth(first, second);
    EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.lua");
    EXPECT_EQ(testing::ReadFile(dir / "a.csv"), c.first_same ? "old a" : "new a");
    EXPECT_EQ(testing::ReadFile(dir / "b.lua"), c.second_same ? "old b" : "new b");
  }
}

// The marker is made anew and renamed into place: whatever has its name is
// never opened, so nothing it leads to is written and nothing can block.
TEST(AtomicFilePosix, MarkerReplacesWhateverHasItsNameWithoutOpeningIt) {
  struct Case {
    const char* what;
    std::function<void(const std::string& marker, const std::string& outside)> make;
  };
  const Case cases[] = {
      {"a symbolic link to a file elsewhere",
       [](const std::string& m, const std::string& o) {
         ASSERT_EQ(symlink(o.c_str(), m.c_str()), 0);
       }},
      {"a dangling symbolic link",
       [](const std::string& m, const std::string& o) {
         ASSERT_EQ(symlink((o + ".nowhere/new.txt").c_str(), m.c_str()), 0);
       }},
      {"a hard link to a file elsewhere",
       [](const std::string& m, const std::string& o) {
         ASSERT_EQ(link(o.c_str(), m.c_str()), 0);
       }},
      {"a FIFO",
       [](const std::string& m, const std::string&) { ASSERT_EQ(mkfifo(m.c_str(), 0600), 0); }},
      {"a file with content",
       [](const std::string& m, const std::string&) { testing::WriteFile(m, "x"); }},
      {"nothing", [](const std::string&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string outside = dir / "elsewhere/precious.txt";
    testing::WriteFile(outside, "keep me");
    const std::string marker = dir / "AllServers/SongbookData.preferred";
    testing::MakeDirs(dir / "AllServers");
    c.make(marker, outside);
    os::CreateEmptyFile(marker);
    EXPECT_EQ(testing::ReadFile(outside), "keep me");
    EXPECT_EQ(testing::ListFolder(dir / "elsewhere"), "precious.txt");
    struct stat st;
    ASSERT_EQ(lstat(marker.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(testing::ListFolder(dir / "AllServers"), "SongbookData.preferred");
  }
  // A folder in its place is an error naming the marker.
  TempDir dir;
  testing::MakeDirs(dir / "m/inner");
  try {
    os::CreateEmptyFile(dir / "m");
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find(dir / "m"), std::string::npos) << e.what();
  }
  EXPECT_EQ(testing::ListFolder(dir.Path()), "m");
}

TEST(InputFilePosix, ReadsOnlyRegularFilesAndNeverBlocks) {
  TempDir dir;
  const std::string fifo = dir / "x.abc";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer holds the FIFO open: a read would wait for ever.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_THROW(os::InputFile(fifo, true), ENotAFile);
  EXPECT_THROW(os::InputFile("/dev/null", true), ENotAFile);
  close(writer);
  testing::MakeDirs(dir / "folder.abc");
  try {
    os::InputFile in(dir / "folder.abc", true);
    ADD_FAILURE() << "a folder opened";
  } catch (const ENotAFile&) {
    ADD_FAILURE() << "a folder is no special file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Code(), EISDIR);
  }
}

TEST(FolderLockPosix, OneHolderAtATimeAndReleasedWithTheHolder) {
  TempDir dir;
  std::unique_ptr<os::FolderLock> first, second;
  ASSERT_EQ(os::FolderLock::TryLock(dir.Path(), "x.lock", first), os::FolderLock::Result::kLocked);
  // Another process is refused while the lock is held.
  const pid_t child = fork();
  if (child == 0) {
    std::unique_ptr<os::FolderLock> other;
    _exit(os::FolderLock::TryLock(dir.Path(), "x.lock", other) == os::FolderLock::Result::kBusy
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.reset();
  EXPECT_EQ(os::FolderLock::TryLock(dir.Path(), "x.lock", second), os::FolderLock::Result::kLocked);
  EXPECT_EQ(os::FolderLock::TryLock(dir / "missing", "x.lock", first),
            os::FolderLock::Result::kUnavailable);
  EXPECT_EQ(testing::ListFolder(dir.Path()), "");  // nothing left in the folder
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
