// What starts with the session is started from another folder than the one
// it was set up in: the paths it is given are stored absolute.
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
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

#ifdef _WIN32
// The arguments the shortcut in the Startup folder was written with.
std::wstring ShortcutArguments(const std::wstring& path) {
  std::wstring args;
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
    wchar_t buffer[INFOTIPSIZE + 1] = {};
    if (SUCCEEDED(link->GetArguments(buffer, INFOTIPSIZE))) args = buffer;
  }
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return args;
}

std::wstring Wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());  // the test's paths are ASCII
}

TEST(SessionStart, ShortcutNamesTheFolderGivenRelativeByItsFullPath) {
  TempDir dir;
  testing::MakeDirs(dir / "My Docs");
  os::SessionStart what;
  what.name = "Tunecairn test " + std::to_string(GetCurrentProcessId());
  what.program = "tunecairn";
  what.arguments = {"--background", "--documents", "My Docs"};
  PWSTR startup = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &startup)));
  const std::wstring lnk = std::wstring(startup) + L"\\" + Wide(what.name) + L".lnk";
  CoTaskMemFree(startup);
  {
    InFolder in(dir.Path());
    ASSERT_TRUE(in.ok());
    os::SetSessionStart(what, true);
  }
  const std::wstring args = ShortcutArguments(lnk);
  os::SetSessionStart(what, false);
  EXPECT_EQ(args, L"--background --documents \"" + Wide(dir.Path()) + L"\\My Docs\"");
  EXPECT_FALSE(os::SessionStartOn(what));
}
#endif

}  // namespace
}  // namespace tunecairn
