// A data file that another program holds open without delete sharing (the
// game, a virus scanner), held for real: the replace waits it out, or, held
// past the wait, fails naming the file and the holder with both files as
// they were.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

std::wstring Wide(const std::string& path) {
  std::wstring w(path.size() + 1, L'\0');
  w.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, w.data(), static_cast<int>(w.size())) - 1));
  return w;
}

// Opens `path` as another program would, without delete sharing.
HANDLE Hold(const std::string& path, DWORD share) {
  return CreateFileW(Wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The real rename, counting its failures; the usual wait comes back after.
struct CountedRenames {
  CountedRenames() {
    os::raw::g_held_file_wait.rename = [this](const std::string& from, const std::string& to,
                                              int& error) {
      if (os::raw::RenameOver(from, to, error)) return true;
      if (os::raw::HeldByAnother(to, error)) ++held;
      ++failed;
      return false;
    };
  }
  ~CountedRenames() { os::raw::g_held_file_wait = os::raw::HeldFileWait(); }
  std::atomic<int> failed{0}, held{0};
};

struct Case {
  const char* what;
  const char* held;  // the file another program has open
  DWORD share;
};
const Case kCases[] = {
    {"the data file, no sharing", "b.plugindata", 0},
    {"the data file, sharing reads and writes", "b.plugindata", FILE_SHARE_READ | FILE_SHARE_WRITE},
    {"the database, sharing reads", "a.csv", FILE_SHARE_READ},
};

// Another thread holds the file until the replace has found it held, then
// lets go a moment later: the replace goes through.
TEST(HeldFileWin32, AHoldOfAMomentIsWaitedOut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::WriteFile(dir / "a.csv", "old a");
    testing::WriteFile(dir / "b.plugindata", "old b");
    CountedRenames renames;
    os::AtomicFile a(dir / "a.csv");
    a.Write("new a");
    os::AtomicFile b(dir / "b.plugindata");
    b.Write("new b");
    a.Finish();
    b.Finish();
    const HANDLE holder = Hold(dir / c.held, c.share);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::thread release([&] {
      while (renames.failed == 0) Sleep(10);
      Sleep(300);
      CloseHandle(holder);
    });
    EXPECT_NO_THROW(os::AtomicFile::CommitBoth(a, b));
    renames.failed += 1;  // lets the holder go should no rename have failed
    release.join();
    EXPECT_GE(renames.held.load(), 1);
    EXPECT_EQ(renames.held.load(), renames.failed.load() - 1);  // nothing but the hold
    EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "new a");
    EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "new b");
    EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
  }
}

// Held past the wait (shortened here): the replace fails naming the file and
// the likely holder, and puts the first file back; nothing is left beside
// them.
TEST(HeldFileWin32, AHoldPastTheWaitFailsAndRestoresTheFirstFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::WriteFile(dir / "a.csv", "old a");
    testing::WriteFile(dir / "b.plugindata", "old b");
    CountedRenames renames;
    os::raw::g_held_file_wait.budget_ms = 300;
    const HANDLE holder = Hold(dir / c.held, c.share);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    {
      os::AtomicFile a(dir / "a.csv");
      a.Write("new a");
      os::AtomicFile b(dir / "b.plugindata");
      b.Write("new b");
      try {
        os::AtomicFile::CommitBoth(a, b);
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("\"" + (dir / c.held) + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("another program has it open: the game or a virus scanner"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("still after 0.3 s"), std::string::npos) << text;
      }
    }
    EXPECT_GT(renames.held.load(), 1);
    // No new file is left. The database's backup, a second name of the held
    // file, cannot go while the holder keeps it from being deleted ...
    std::string left = testing::ListFolder(dir.Path());
    const size_t backup = left.find(" a.csv.tmp");
    if (backup != std::string::npos && std::string(c.held) == "a.csv") {
      const size_t end = left.find(' ', backup + 1);
      EXPECT_EQ(left.substr(end - 4, 4), ".old") << left;
      left.erase(backup, end - backup);
    }
    EXPECT_EQ(left, "a.csv b.plugindata");
    CloseHandle(holder);
    EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
    EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "old b");
    // ... and goes with the next update, in this process too.
    os::AtomicFile next(dir / "b.plugindata");
    next.Write("next b");
    next.Commit();
    EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
  }
}

}  // namespace
}  // namespace tunecairn
