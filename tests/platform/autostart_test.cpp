// What starts with the session is started from another folder than the one
// it was set up in: the paths it is given are stored absolute. (The Startup
// shortcut itself: win32_files_test.cpp.)
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

#include <string>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

// The current folder is `folder` for as long as it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
#ifdef _WIN32
    char old[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(sizeof old, old);
    old_ = old;
    ok_ = SetCurrentDirectoryA(folder.c_str()) != 0;
#else
    char old[PATH_MAX] = {};
    if (getcwd(old, sizeof old)) old_ = old;
    ok_ = chdir(folder.c_str()) == 0;
#endif
  }
  ~InFolder() {
#ifdef _WIN32
    SetCurrentDirectoryA(old_.c_str());
#else
    if (chdir(old_.c_str()) != 0) std::abort();
#endif
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

// The folder as the system names it once it is the current one (a temporary
// folder may lie behind a symbolic link).
std::string Resolved(const std::string& folder) {
#ifdef _WIN32
  return folder;
#else
  char buffer[PATH_MAX] = {};
  return realpath(folder.c_str(), buffer) ? std::string(buffer) : folder;
#endif
}

TEST(AbsolutePath, ResolvesAgainstTheCurrentFolder) {
  TempDir dir;
  testing::MakeDirs(dir / "My Docs");
  const std::string base = Resolved(dir.Path());
  struct Case {
    std::string given, want;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"My Docs", base + "\\My Docs"},
      {".\\My Docs\\", base + "\\My Docs\\"},
      {"Other\\..\\My Docs", base + "\\My Docs"},
      {"C:\\Games\\My Docs", "C:\\Games\\My Docs"},
      {"", ""},
  };
#else
  const Case cases[] = {
      {"My Docs", base + "/My Docs"},
      {"./My Docs/", base + "/My Docs/"},
      {"a//b", base + "/a/b"},
      {".", base},
      {"/home/p l/Documents", "/home/p l/Documents"},
      {"", ""},
  };
#endif
  InFolder in(dir.Path());
  ASSERT_TRUE(in.ok());
  for (const Case& c : cases) EXPECT_EQ(os::AbsolutePath(c.given), c.want) << c.given;
}

}  // namespace
}  // namespace tunecairn
