// Replacing a data file that another program holds open for a moment: the
// rename is tried again for a few seconds, a lasting error is not. The holder
// is played by the rename seam and the wait by a recorded pause, so nothing
// sleeps here; the Windows tests hold files for real.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <optional>
#include <string>
#include <vector>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

#ifdef _WIN32
const int kHeldCodes[] = {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION};
const int kLastingCodes[] = {ERROR_PATH_NOT_FOUND, ERROR_DISK_FULL, ERROR_WRITE_PROTECT};
#else
const int kHeldCodes[] = {EBUSY, ETXTBSY};
const int kLastingCodes[] = {EACCES, EPERM, EROFS, ENOSPC, ENOENT};
#endif

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Makes renames onto files whose name ends in `held_suffix` fail with
// `code`, the first `failures` times (-1: always), and records every rename
// and every pause; puts the real rename and the usual wait back when it goes.
class HeldFiles {
 public:
  HeldFiles(std::string held_suffix, int code, int failures) {
    holds_.push_back({false, std::move(held_suffix), code, failures});
    os::raw::g_held_file_wait.rename = [this](const std::string& from, const std::string& to,
                                              int& error) {
      for (Hold& h : holds_) {
        if (!EndsWith(h.by_source ? from : to, h.suffix)) continue;
        if (!h.by_source) ++tries;
        if (h.failures == 0) continue;
        if (h.failures > 0) --h.failures;
        error = h.code;
        return false;
      }
      return os::raw::RenameOver(from, to, error);
    };
    os::raw::g_held_file_wait.pause = [this](int ms) { pauses.push_back(ms); };
  }
  ~HeldFiles() { os::raw::g_held_file_wait = os::raw::HeldFileWait(); }
  // Holds renames of files whose name ends in `suffix` too.
  void AlsoFrom(std::string suffix, int code, int failures) {
    holds_.push_back({true, std::move(suffix), code, failures});
  }
  int Waited() const { return std::accumulate(pauses.begin(), pauses.end(), 0); }

  int tries = 0;  // renames onto the held file
  std::vector<int> pauses;

 private:
  struct Hold {
    bool by_source;
    std::string suffix;
    int code;
    int failures;
  };
  std::vector<Hold> holds_;
};

// The error must say which file, who likely holds it, and the system's reason.
void ExpectHeldError(const EInOutError& e, const std::string& path, int code) {
  const std::string text = e.what();
  EXPECT_NE(text.find("\"" + path + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("another program has it open: the game or a virus scanner"),
            std::string::npos)
      << text;
  std::string reason = os::ErrorText(code);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  EXPECT_NE(text.find(reason), std::string::npos) << text;
  EXPECT_EQ(e.Code(), code);
}

TEST(HeldFile, AHoldOfAMomentIsWaitedOutWithGrowingPauses) {
  for (const int code : kHeldCodes) {
    // The most the default wait has room for is 13 pauses.
    for (const int failures : {1, 4, 13}) {
      for (const bool both : {false, true}) {
        SCOPED_TRACE("code " + std::to_string(code) + ", " + std::to_string(failures) +
                     " failures, " + (both ? "both files" : "one file"));
        TempDir dir;
        testing::WriteFile(dir / "a.csv", "old a");
        testing::WriteFile(dir / "b.plugindata", "old b");
        HeldFiles held(".plugindata", code, failures);
        os::AtomicFile a(dir / "a.csv");
        a.Write("new a");
        os::AtomicFile b(dir / "b.plugindata");
        b.Write("new b");
        if (both) {
          ASSERT_NO_THROW(os::AtomicFile::CommitBoth(a, b));
        } else {
          ASSERT_NO_THROW(b.Commit());
          ASSERT_NO_THROW(a.Commit());
        }
        EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "new a");
        EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "new b");
        EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
        EXPECT_EQ(held.tries, failures + 1);
        ASSERT_EQ(held.pauses.size(), static_cast<size_t>(failures));
        const std::vector<int> growing = {50, 100, 200, 400, 500, 500, 500};
        for (size_t i = 0; i < held.pauses.size() && i < growing.size(); ++i)
          EXPECT_EQ(held.pauses[i], growing[i]) << i;
        EXPECT_LE(held.Waited(), 5000);
      }
    }
  }
}

// Held past the wait: the replace fails naming the file and the likely
// holder, after about five seconds; both files are as they were and no
// temporary file is left.
TEST(HeldFile, AHoldPastTheWaitFailsNamingTheFileAndTheHolder) {
  struct Case {
    const char* what;
    const char* held;  // the file kept from being replaced
    bool both;
    int restore_held;  // times the database is held while it is put back
  } cases[] = {
      {"the data file alone", ".plugindata", false, 0},
      {"the data file, second of both", ".plugindata", true, 0},
      {"the database, first of both", ".csv", true, 0},
      {"the data file, and the database while it is put back", ".plugindata", true, 3},
  };
  for (const Case& c : cases) {
    for (const int code : kHeldCodes) {
      SCOPED_TRACE(std::string(c.what) + ", code " + std::to_string(code));
      TempDir dir;
      testing::WriteFile(dir / "a.csv", "old a");
      testing::WriteFile(dir / "b.plugindata", "old b");
      HeldFiles held(c.held, code, -1);
      held.AlsoFrom(".old", code, c.restore_held);
      // The writers outlive the error: the failure itself removes their files.
      std::optional<os::AtomicFile> a;
      os::AtomicFile b(dir / "b.plugindata");
      b.Write("new b");
      if (c.both) {
        a.emplace(dir / "a.csv");
        a->Write("new a");
      }
      try {
        if (c.both)
          os::AtomicFile::CommitBoth(*a, b);
        else
          b.Commit();
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& e) {
        ExpectHeldError(e, dir / (std::string(c.held) == ".csv" ? "a.csv" : "b.plugindata"), code);
      }
      EXPECT_EQ(held.Waited(), 5000 + (c.restore_held ? 50 + 100 + 200 : 0));
      EXPECT_EQ(held.tries + c.restore_held, static_cast<int>(held.pauses.size()) + 1);
      EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
      EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "old b");
      EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
    }
  }
}

// A Stop during the wait ends it within one poll, whichever file is held:
// both files as they were, nothing left beside them.
TEST(HeldFile, AStopDuringTheWaitEndsItWithNothingChanged) {
  struct Case {
    const char* what;
    const char* held;
    bool both;
  } cases[] = {
      {"the data file alone", ".plugindata", false},
      {"the database, first of both", ".csv", true},
      {"the data file, second of both", ".plugindata", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::WriteFile(dir / "a.csv", "old a");
    testing::WriteFile(dir / "b.plugindata", "old b");
    HeldFiles held(c.held, kHeldCodes[0], -1);
    std::optional<os::AtomicFile> a;
    os::AtomicFile b(dir / "b.plugindata");
    b.Write("new b");
    if (c.both) {
      a.emplace(dir / "a.csv");
      a->Write("new a");
    }
    int polls = 0;
    const auto stop = [&] {
      ++polls;
      return held.Waited() >= 300;
    };
    try {
      if (c.both)
        os::AtomicFile::CommitBoth(*a, b, stop);
      else
        b.Commit(stop);
      ADD_FAILURE() << "not stopped";
    } catch (const EStopped&) {
    }
    EXPECT_GE(held.Waited(), 300);
    EXPECT_LE(held.Waited(), 350);
    for (const int pause : held.pauses) EXPECT_LE(pause, 50);
    EXPECT_EQ(polls, static_cast<int>(held.pauses.size()) + 1);
    EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
    EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "old b");
    EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
  }
}

// A lasting error (a full disk, a read-only or missing folder, no
// permission) is not waited for: one try, and the error as the system gives
// it, the files as they were and nothing left.
TEST(HeldFile, ALastingErrorFailsAtOnce) {
  for (const int code : kLastingCodes) {
    for (const bool both : {false, true}) {
      SCOPED_TRACE("code " + std::to_string(code) + (both ? ", both files" : ", one file"));
      TempDir dir;
      testing::WriteFile(dir / "a.csv", "old a");
      testing::WriteFile(dir / "b.plugindata", "old b");
      HeldFiles held(".plugindata", code, -1);
      std::optional<os::AtomicFile> a;
      os::AtomicFile b(dir / "b.plugindata");
      b.Write("new b");
      if (both) {
        a.emplace(dir / "a.csv");
        a->Write("new a");
      }
      try {
        if (both)
          os::AtomicFile::CommitBoth(*a, b);
        else
          b.Commit();
        ADD_FAILURE() << "no error";
      } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  os::FileErrorText("Cannot replace file", dir / "b.plugindata", code));
      }
      EXPECT_EQ(held.tries, 1);
      EXPECT_EQ(held.pauses, std::vector<int>{});
      EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
      EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "old b");
      EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
    }
  }
  // The system's own refusal: a folder in the data file's place (on Windows
  // "access denied", as for a held file).
  TempDir dir;
  testing::MakeDirs(dir / "b.plugindata/x");
  HeldFiles counted(".plugindata", 0, 0);
  os::AtomicFile b(dir / "b.plugindata");
  b.Write("new b");
  try {
    b.Commit();
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()).find("another program"), std::string::npos) << e.what();
  }
  EXPECT_EQ(counted.tries, 1);
  EXPECT_EQ(counted.pauses, std::vector<int>{});
  EXPECT_EQ(testing::ListFolder(dir.Path()), "b.plugindata");
}

// Whatever the budget, the pauses stop at its end and the error says how
// long the file was waited for.
TEST(HeldFile, TheWaitEndsWithItsBudget) {
  struct Case {
    int budget_ms;
    std::vector<int> pauses;
    const char* said;
  } cases[] = {
      {0, {}, "still after 0 s"},
      {120, {50, 70}, "still after 0.1 s"},
      {1000, {50, 100, 200, 400, 250}, "still after 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget_ms);
    TempDir dir;
    testing::WriteFile(dir / "b.plugindata", "old b");
    HeldFiles held(".plugindata", kHeldCodes[0], -1);
    os::raw::g_held_file_wait.budget_ms = c.budget_ms;
    os::AtomicFile b(dir / "b.plugindata");
    b.Write("new b");
    try {
      b.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
    EXPECT_EQ(held.pauses, c.pauses);
    EXPECT_EQ(testing::ListFolder(dir.Path()), "b.plugindata");
  }
}

}  // namespace
}  // namespace tunecairn
