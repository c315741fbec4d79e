// Windows-only behaviour of the data files: the locale's time separator, a
// tune file that another program holds open, read-only data files, the
// walk's listing and the Documents folder.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The shell's headers after windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <map>
#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "common/tunecairn_utils.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "support/recording_view.h"
#include "support/temp_dir.h"
#include "ui/keeper.h"
#include "ui/tunecairn_main.h"

namespace tunecairn {
namespace {

using testing::TempDir;

TEST(Win32Locale, DatabaseUsesTheUsersTimeSeparator) {
  char old[16] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, old, sizeof old), 0);
  ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, "."));
  TSong s;
  s.FilePath = "/";
  s.FileName = "a.abc";
  s.FileTime = ParseDateTimeText("2011-03-05 14:22:08");
  const std::string line = s.DatabaseLine();
  SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, old);
  EXPECT_EQ(line, "\"/\";\"a.abc\";2011-03-05 14.22.08;0");
}

// An editor holding a tune open with write access, or one that may delete
// or rename it meanwhile, does not keep the run from reading it.
TEST(Win32Files, TuneHeldOpenByAnotherProgramIsReadAllTheSame) {
  TempDir docs;
  const std::string game = docs / "The Lord of the Rings Online";
  testing::WriteFile(game + "\\Music\\free.abc", "X:1\r\nT:Free\r\n");
  testing::WriteFile(game + "\\Music\\locked.abc", "X:2\r\nT:Held open\r\n");
  testing::MakeDirs(game + "\\PluginData\\acc\\AllServers");
  const std::string all = game + "\\PluginData\\acc\\AllServers";

  struct Case {
    const char* what;
    DWORD access, share;
  } cases[] = {
      {"writing, sharing reads", GENERIC_WRITE, FILE_SHARE_READ},
      {"reading and writing, sharing all", GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
      {"deleting, sharing reads", DELETE | GENERIC_READ, FILE_SHARE_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SetMTime(game + "\\Music\\locked.abc", 1300000000 + (&c - cases) * 10);
    const HANDLE holder = CreateFileA((game + "\\Music\\locked.abc").c_str(), c.access, c.share,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    testing::RecordingView view;
    {
      TFormTunecairnMain form(view);
      form.Create(SetupContext().Choose(docs.Path()));
      form.StartStopClicked();
    }
    CloseHandle(holder);
    EXPECT_EQ(view.errors, std::vector<std::string>{});
    EXPECT_NE(testing::ReadFile(all + "\\SongbookData.plugindata").find("\"Held open\""),
              std::string::npos);
  }
}

// Wine lists one folder at a time in a process: the walk lists alone
// there. Windows takes every thread asked for.
TEST(Win32Listing, NoThreadListsBesideTheWalkUnderWine) {
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  for (const int wanted : {1, 2, 8, 64}) {
    SCOPED_TRACE(wanted);
    EXPECT_EQ(os::ListingThreads(wanted), wine ? 0 : wanted);
  }
}

// The walk lists a folder through a handle on it, the plain listing through
// a search handle: both give the same entries (names exact in the code page
// or else short, kinds, marks, times, sizes), also of a file held open and a
// read-only one, and the same error for what cannot be listed.
TEST(Win32Listing, WalkAndPlainListingAgree) {
  TempDir dir;
  testing::WriteFile(dir / "tune.abc", "X:1\r\n");
  testing::SetMTime(dir / "tune.abc", 1300000000);
  testing::WriteFile(dir / "read-only.abc", "12345678");
  SetFileAttributesA((dir / "read-only.abc").c_str(), FILE_ATTRIBUTE_READONLY);
  testing::WriteFile(dir / "hidden.abc", "");
  SetFileAttributesA((dir / "hidden.abc").c_str(), FILE_ATTRIBUTE_HIDDEN);
  testing::WriteFile(dir / "held.abc", "123");
  testing::MakeDirs(dir / "Sub");
  const std::wstring wide_dir(dir.Path().begin(), dir.Path().end());
  for (const wchar_t* name : {L"Dvo\u0159\u00e1k.abc", L"\uff34\uff45\uff53\uff54.abc"}) {
    const HANDLE h = CreateFileW((wide_dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  const HANDLE holder =
      CreateFileA((dir / "held.abc").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const auto list = [](bool walk, const std::string& folder, int& rc) {
    std::map<std::string, std::string> seen;
    os::RawEntry e;
    os::ListingPtr listing;
    rc = walk ? os::ListOpenWalk(folder, nullptr, nullptr, listing, e)
              : os::ListOpen(folder + "\\*", listing, e);
    if (rc != 0) return seen;
    do
      seen[e.name] = std::to_string(e.attributes) + " " + std::to_string(e.mtime_unix) + " " +
                     std::to_string(e.size) + " " + e.unusable;
    while ((rc = os::ListNext(*listing, e)) == 0);
    return seen;
  };
  int walk_rc = 0, plain_rc = 0;
  const auto walked = list(true, dir.Path(), walk_rc);
  const auto plain = list(false, dir.Path(), plain_rc);
  CloseHandle(holder);
  EXPECT_TRUE(os::ListingEnded(walk_rc)) << walk_rc;
  EXPECT_TRUE(os::ListingEnded(plain_rc)) << plain_rc;
  EXPECT_EQ(walked, plain);
  EXPECT_EQ(walked.size(), 9u);  // ".", "..", six files, one folder
  EXPECT_EQ(walked.count("tune.abc") + walked.count("held.abc") + walked.count("Sub"), 3u);
  // A file named as a folder: Wine's search handle says "invalid name", the
  // folder handle (as Windows) "not a folder"; either is an error.
  const struct {
    std::string path;
    bool same_code;
  } unlistable[] = {{dir / "missing", true}, {dir / "tune.abc", false}};
  for (const auto& u : unlistable) {
    SCOPED_TRACE(u.path);
    list(true, u.path, walk_rc);
    list(false, u.path, plain_rc);
    EXPECT_NE(walk_rc, 0);
    EXPECT_FALSE(os::ListingEnded(walk_rc)) << walk_rc;
    if (u.same_code) {
      EXPECT_EQ(walk_rc, plain_rc);
    }
  }
}

// The player's read-only mark on a data file is honoured: the run fails
// naming the file, both files stay as they were, the mark stays, and
// nothing is left beside them.
TEST(Win32Files, ReadOnlyDataFileFailsTheRunAndChangesNothing) {
  for (const char* locked : {"SongbookData.csv", "SongbookData.plugindata"}) {
    SCOPED_TRACE(locked);
    TempDir docs;
    const std::string game = docs / "The Lord of the Rings Online";
    testing::WriteFile(game + "\\Music\\a.abc", "X:1\r\nT:New\r\n");
    const std::string all = game + "\\PluginData\\acc\\AllServers";
    testing::WriteFile(all + "\\SongbookData.csv", "old db\r\n");
    testing::WriteFile(all + "\\SongbookData.plugindata", "old data\r\n");
    testing::WriteFile(all + "\\SongbookData.preferred", "");
    const std::string path = all + "\\" + locked;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    testing::RecordingView view;
    {
      TFormTunecairnMain form(view);
      form.Create(SetupContext().Choose(docs.Path()));
      form.StartStopClicked();
    }
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_NE(view.errors[0].find("\"" + path + "\""), std::string::npos) << view.errors[0];
    EXPECT_NE(view.errors[0].find("read-only"), std::string::npos) << view.errors[0];
    EXPECT_EQ(testing::ReadFile(all + "\\SongbookData.csv"), "old db\r\n");
    EXPECT_EQ(testing::ReadFile(all + "\\SongbookData.plugindata"), "old data\r\n");
    EXPECT_EQ(testing::ListFolder(all),
              "SongbookData.csv SongbookData.plugindata SongbookData.preferred");
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A user folder whose name the code page cannot hold ("Łukasz"): the ANSI
// shell call gives "C:\\users\\Lukasz\\Documents", which does not exist.
TEST(Win32Shell, DocumentsUnderANameOutsideTheCodePageIsFound) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
  TempDir base;
  std::wstring wbase(base.Path().size() + 1, L'\0');
  wbase.resize(
      static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, base.Path().c_str(), -1, wbase.data(),
                                              static_cast<int>(wbase.size())) -
                          1));
  const std::wstring user = wbase + L"\\\u0141ukasz";
  const std::wstring documents = user + L"\\Documents";
  ASSERT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(documents.c_str(), nullptr));
  const wchar_t* keys[] = {
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"};
  std::wstring old[2];
  for (int k = 0; k < 2; ++k) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keys[k], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, L"Personal", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS)
      old[k] = value;
    RegSetValueExW(key, L"Personal", 0, k == 0 ? REG_EXPAND_SZ : REG_SZ,
                   reinterpret_cast<const BYTE*>(documents.c_str()),
                   static_cast<DWORD>((documents.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  const std::string found = os::PersonalFolderPath();
  for (int k = 0; k < 2; ++k) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keys[k], 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
      continue;
    if (old[k].empty())
      RegDeleteValueW(key, L"Personal");
    else
      RegSetValueExW(key, L"Personal", 0, k == 0 ? REG_EXPAND_SZ : REG_SZ,
                     reinterpret_cast<const BYTE*>(old[k].c_str()),
                     static_cast<DWORD>((old[k].size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.back(), '\\');
  EXPECT_EQ(found.find('?'), std::string::npos) << found;
  EXPECT_TRUE(os::DirectoryExists(found)) << found;
  // The very folder: a file made through the path found is in it.
  testing::WriteFile(found + "probe.txt", "x");
  EXPECT_NE(GetFileAttributesW((documents + L"\\probe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// The shortcut's target and arguments as the shell reads them back.
void ReadShortcut(const std::wstring& lnk, std::wstring& target, std::wstring& args) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // this thread may have COM already
  IShellLinkW* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  EXPECT_TRUE(SUCCEEDED(file->Load(lnk.c_str(), STGM_READ)));
  wchar_t t[MAX_PATH] = {}, a[1024] = {};
  link->GetPath(t, MAX_PATH, nullptr, 0);
  link->GetArguments(a, 1024);
  file->Release();
  link->Release();
  target = t;
  args = a;
}

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The Startup shortcut as the shell reads it back: this program's folder,
// the keeper's program, and arguments that split back into what was given,
// a folder given relative to where the command was typed by its full path
// (the shortcut starts the keeper in the program's own folder).
TEST(Win32SessionStart, TheStartupShortcutStartsTheKeeperWithItsArguments) {
  TempDir dir;
  testing::MakeDirs(dir / "My Docs");
  const std::string leaf = dir.Path().substr(dir.Path().find_last_of('\\') + 1);
  const struct {
    std::string given, stored;
  } cases[] = {
      {"C:\\My Games\\Tunecairn \"test\"\\", "C:\\My Games\\Tunecairn \"test\"\\"},
      {"My Docs", dir.Path() + "\\My Docs"},
      {"..\\" + leaf + "\\.\\My Docs\\", dir.Path() + "\\My Docs\\"},
  };
  char before[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof before, before);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
  PWSTR folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &folder)));
  const std::wstring lnk = std::wstring(folder) + L"\\Tunecairn.lnk";
  CoTaskMemFree(folder);
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring beside(self);
  beside = beside.substr(0, beside.find_last_of(L'\\')) + L"\\tunecairn.exe";
  os::SessionStart what;
  for (const auto& c : cases) {
    what = KeeperSessionStart(c.given);
    ASSERT_NO_THROW(os::SetSessionStart(what, true)) << c.given;
    EXPECT_TRUE(os::SessionStartOn(what));
    std::wstring target, args;
    ReadShortcut(lnk, target, args);
    EXPECT_EQ(_wcsicmp(target.c_str(), beside.c_str()), 0);
    int argc = 0;
    const std::wstring line = L"tunecairn.exe " + args;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_EQ(argc, 4) << args.size();
    EXPECT_STREQ(argv[1], L"--background");
    EXPECT_STREQ(argv[2], L"--documents");
    EXPECT_EQ(std::wstring(argv[3]), Widened(c.stored)) << c.given;
    LocalFree(argv);
  }
  SetCurrentDirectoryA(before);

  EXPECT_NO_THROW(os::SetSessionStart(what, false));
  EXPECT_FALSE(os::SessionStartOn(what));
  EXPECT_EQ(GetFileAttributesW(lnk.c_str()), INVALID_FILE_ATTRIBUTES);
  // Off when off already is no error.
  EXPECT_NO_THROW(os::SetSessionStart(what, false));
}

}  // namespace
}  // namespace tunecairn
