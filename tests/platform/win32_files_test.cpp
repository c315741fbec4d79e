// Windows-only behaviour of the data files: the locale's time separator and
// a tune file that another program holds open for writing.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The shell's headers after windows.h.
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include "catalogue/tunecairn_song_list.h"
#include "common/tunecairn_globals.h"
#include "common/tunecairn_utils.h"
#include "support/folders.h"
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

TEST(Win32Files, TuneHeldOpenForWritingFailsTheRunAndChangesNothing) {
  testing::ScopedFolders folders;
  TempDir docs;
  const std::string game = docs / "The Lord of the Rings Online";
  testing::WriteFile(game + "\\Music\\free.abc", "X:1\r\n");
  testing::WriteFile(game + "\\Music\\locked.abc", "X:2\r\n");
  testing::MakeDirs(game + "\\PluginData\\acc\\AllServers");
  const std::string all = game + "\\PluginData\\acc\\AllServers";
  testing::WriteFile(all + "\\SongbookData.csv", "old db\r\n");
  testing::WriteFile(all + "\\SongbookData.plugindata", "old data\r\n");
  SetDocumentsFolder(docs.Path());

  const HANDLE writer = CreateFileA((game + "\\Music\\locked.abc").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  testing::RecordingView view;
  {
    TFormTunecairnMain form(view);
    form.Create();
    form.StartStopClicked();
  }
  CloseHandle(writer);
  ASSERT_EQ(view.errors.size(), 1u);
  EXPECT_NE(view.errors[0].find(game + "\\Music\\locked.abc"), std::string::npos) << view.errors[0];
  EXPECT_EQ(testing::ReadFile(all + "\\SongbookData.csv"), "old db\r\n");
  EXPECT_EQ(testing::ReadFile(all + "\\SongbookData.plugindata"), "old data\r\n");
  EXPECT_EQ(testing::ListFolder(all),
            "SongbookData.csv SongbookData.plugindata SongbookData.preferred");
}

TEST(Win32Files, SecondCommitFailingRestoresTheFirstFile) {
  TempDir dir;
  testing::WriteFile(dir / "a.csv", "old a");
  testing::WriteFile(dir / "b.plugindata", "old b");
  // The game holding the data file open without sharing makes the rename fail.
  const HANDLE holder = CreateFileA((dir / "b.plugindata").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  {
    os::AtomicFile a(dir / "a.csv");
    a.Write("new a");
    os::AtomicFile b(dir / "b.plugindata");
    b.Write("new b");
    EXPECT_THROW(os::AtomicFile::CommitBoth(a, b), EInOutError);
  }
  CloseHandle(holder);
  EXPECT_EQ(testing::ReadFile(dir / "a.csv"), "old a");
  EXPECT_EQ(testing::ReadFile(dir / "b.plugindata"), "old b");
  EXPECT_EQ(testing::ListFolder(dir.Path()), "a.csv b.plugindata");
}

// The Startup shortcut as the shell reads it back: this program's folder,
// the keeper's program, and arguments that split back into what was given.
TEST(Win32SessionStart, TheStartupShortcutStartsTheKeeperWithItsArguments) {
  const std::string documents = "C:\\My Games\\Tunecairn \"test\"\\";
  const os::SessionStart what = KeeperSessionStart(documents);
  ASSERT_NO_THROW(os::SetSessionStart(what, true));
  EXPECT_TRUE(os::SessionStartOn(what));
  PWSTR folder = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Startup, 0, nullptr, &folder)));
  const std::wstring lnk = std::wstring(folder) + L"\\Tunecairn.lnk";
  CoTaskMemFree(folder);
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // this thread may have COM already
  IShellLinkW* link = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  EXPECT_TRUE(SUCCEEDED(file->Load(lnk.c_str(), STGM_READ)));
  wchar_t target[MAX_PATH] = {}, args[1024] = {};
  link->GetPath(target, MAX_PATH, nullptr, 0);
  link->GetArguments(args, 1024);
  file->Release();
  link->Release();
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring beside(self);
  beside = beside.substr(0, beside.find_last_of(L'\\')) + L"\\tunecairn.exe";
  EXPECT_EQ(_wcsicmp(target, beside.c_str()), 0);
  int argc = 0;
  const std::wstring line = L"tunecairn.exe " + std::wstring(args);
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
  ASSERT_EQ(argc, 4) << std::wstring(args).size();
  EXPECT_STREQ(argv[1], L"--background");
  EXPECT_STREQ(argv[2], L"--documents");
  EXPECT_STREQ(argv[3], L"C:\\My Games\\Tunecairn \"test\"\\");
  LocalFree(argv);

  EXPECT_NO_THROW(os::SetSessionStart(what, false));
  EXPECT_FALSE(os::SessionStartOn(what));
  EXPECT_EQ(GetFileAttributesW(lnk.c_str()), INVALID_FILE_ATTRIBUTES);
  // Off when off already is no error.
  EXPECT_NO_THROW(os::SetSessionStart(what, false));
}

}  // namespace
}  // namespace tunecairn
