// What the scan takes on Windows: hidden and system entries skipped, names
// as Windows holds them (exact in the code page, else the short name), and
// the characters of a double-byte code page kept whole.
#include <gtest/gtest.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>

#include "catalogue/tunecairn_song_list.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/update_run.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::wstring Wide(const std::string& ansi) {
  std::wstring w(ansi.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(),
                                    static_cast<int>(w.size()));
  w.resize(static_cast<size_t>(n));
  return w;
}

// Creates a file (and its folders) whose path below `dir` is given wide.
void WriteWide(const std::string& dir, const std::wstring& relative, const std::string& bytes) {
  std::wstring path = Wide(dir);
  for (size_t at = 0; at <= relative.size(); ++at) {
    if (at < relative.size() && relative[at] != L'\\') continue;
    const std::wstring part = path + L"\\" + relative.substr(0, at);
    if (at < relative.size()) {
      CreateDirectoryW(part.c_str(), nullptr);
      continue;
    }
    const HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
  }
}

TEST(ScanWin32, SkipsHiddenAndSystemEntriesButTakesReadOnlyAndArchive) {
  TempDir dir;
  for (const char* f : {"plain.abc", "hidden.abc", "system.abc", "readonly.abc", "archive.abc",
                        "HiddenFolder/in.abc", "SystemFolder/in.abc", "Open/in.abc"})
    WriteFile(dir / ("Music/" + std::string(f)), "X:1\r\n");
  auto attr = [&dir](const char* rel, DWORD a) {
    ASSERT_TRUE(SetFileAttributesA((dir / ("Music/" + std::string(rel))).c_str(), a));
  };
  attr("hidden.abc", FILE_ATTRIBUTE_HIDDEN);
  attr("system.abc", FILE_ATTRIBUTE_SYSTEM);
  attr("readonly.abc", FILE_ATTRIBUTE_READONLY);
  attr("archive.abc", FILE_ATTRIBUTE_ARCHIVE);
  attr("HiddenFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
  attr("SystemFolder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM);
  const std::string music = dir / "Music";
  auto list = TSongList::CreateByScan(music);
  std::vector<std::string> got;
  for (int i = 0; i < list->Count(); ++i) got.push_back((*list)[i].FilePath + (*list)[i].FileName);
  EXPECT_EQ(got, (std::vector<std::string>{"/archive.abc", "/plain.abc", "/readonly.abc",
                                           "/Open/in.abc"}));
  // The hidden folder is named for the library check; a system one is not.
  EXPECT_EQ(ScannedFiles::Scan(music)->HiddenFolders, std::vector<std::string>{"/HiddenFolder/"});
  attr("readonly.abc", FILE_ATTRIBUTE_NORMAL);
}

// Letters that code page 1252 lacks but "best fits" (the ANSI listing gives
// "Dvorák" for "Dvořák", a file that does not exist), a full-width twin of
// a plain name, and a folder under such a name: each is found under its
// short name, opens, and gives its own title; exact names stay as they are.
TEST(ScanWin32, NamesOutsideTheCodePageGoByTheirShortNames) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
  TempDir dir;
  struct Case {
    const wchar_t* name;
    const char* title;
    const char* exact;  // the name as listed when the code page holds it, else nullptr
  } cases[] = {
      {L"Dvo\u0159\u00e1k - Humoreske.abc", "Czech", nullptr},
      {L"\u0141\u00f3d\u017a.abc", "Polish", nullptr},
      {L"\u015eark\u0131.abc", "Turkish", nullptr},
      {L"\u0150r\u00f6m.abc", "Hungarian", nullptr},
      {L"\u014csaka.abc", "Macron", nullptr},
      {L"\uff34\uff45\uff53\uff54.abc", "Full-width", nullptr},
      {L"Test.abc", "Plain twin", "/Test.abc"},
      {L"Caf\u00e9.abc", "Accented", "/Caf\xe9.abc"},
      {L"\u0141ukasz\\in.abc", "In a Polish folder", nullptr},
  };
  for (const Case& c : cases)
    WriteWide(dir.Path(), std::wstring(L"Music\\") + c.name,
              std::string("X:1\r\nT:") + c.title + "\r\n");
  std::vector<std::string> left_out;
  const std::vector<std::string> names = testing::ScanBothWays(dir / "Music", &left_out);
  EXPECT_EQ(left_out, std::vector<std::string>{});
  ASSERT_EQ(names.size(), std::size(cases));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(n.find('?'), std::string::npos);
    EXPECT_NE(n, "/Dvor\xe1k - Humoreske.abc");
    EXPECT_NE(n,
              "/L\xf3"
              "dz.abc");
  }
  auto list = TSongList::CreateByScan(dir / "Music");
  std::map<std::string, std::string> title_of;  // title -> name listed
  for (int32_t i = 0; i < list->Count(); ++i) {
    TSong& s = (*list)[i];
    ASSERT_NO_THROW(s.ReadTuneHeaders(dir / "Music")) << s.FilePath << s.FileName;
    title_of[s.Tracks[0].Name] = s.FilePath + s.FileName;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_EQ(title_of.count(c.title), 1u);
    if (c.exact)
      EXPECT_EQ(title_of[c.title], c.exact);
    else
      EXPECT_NE(title_of[c.title].find('~'), std::string::npos) << "not a short name";
  }
}

// A Music folder below a profile whose name the code page lacks (reached by
// its short path): only names below the Music folder make a tune short-named.
TEST(ScanWin32, ShortNamesAreJudgedBelowTheMusicFolderOnly) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
  TempDir dir;
  WriteWide(dir.Path(), L"\u0141ukasz\\Music\\plain.abc", "X:1\r\n");
  WriteWide(dir.Path(), L"\u0141ukasz\\Music\\\u0141\u00f3d\u017a.abc", "X:1\r\n");
  std::wstring profile(MAX_PATH, L'\0');
  const DWORD n =
      GetShortPathNameW((Wide(dir.Path()) + L"\\\u0141ukasz").c_str(), profile.data(), MAX_PATH);
  ASSERT_GT(n, 0u);
  profile.resize(n);
  std::string music(profile.size() * 2, '\0');
  music.resize(static_cast<size_t>(
      WideCharToMultiByte(CP_ACP, 0, profile.c_str(), static_cast<int>(profile.size()),
                          music.data(), static_cast<int>(music.size()), nullptr, nullptr)));
  music += "\\Music";
  auto list = TSongList::CreateByScan(music);
  ASSERT_EQ(list->Count(), 2);
  int short_named = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    const TSong& s = (*list)[i];
    SCOPED_TRACE(s.FileName);
    const std::string full = s.FullPath(music);
    // Judged by the whole path, the profile's name would count.
    EXPECT_TRUE(os::GoesByShortName(full));
    if (os::GoesByShortName(full, music.size())) ++short_named;
    EXPECT_EQ(os::GoesByShortName(full, music.size()), s.FileName != "plain.abc");
    // Its own name for the player: look-alike letters where the code page
    // lacks them.
    EXPECT_EQ(os::LongNameForPlayer(full, music.size()), s.FileName == "plain.abc" ? ""
                                                                                   : "/L\xf3"
                                                                                     "dz.abc");
  }
  EXPECT_EQ(short_named, 1);
}

// A folder typed with "/" prints with the system's separator throughout.
TEST(ScanWin32, GameFolderPathsUseTheSystemsSeparator) {
  const GameFolder f = GameFolderAt("C:/Users/Ann/Documents");
  EXPECT_EQ(f.documents, "C:\\Users\\Ann\\Documents\\");
  EXPECT_EQ(f.music, "C:\\Users\\Ann\\Documents\\The Lord of the Rings Online\\Music");
}

TEST(ScanWin32, AccountFoldersOutsideTheCodePageGoByTheirShortNames) {
  if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
  TempDir dir;
  WriteWide(dir.Path(), L"PluginData\\Alice\\x", "");
  WriteWide(dir.Path(), L"PluginData\\\u0141ukasz\\x", "");
  WriteWide(dir.Path(), L"PluginData\\\u0416\u0435\u043d\u044f\\x", "");
  const std::vector<std::string> accounts =
      ListAccounts(GameFolder{"", "", "", dir / "PluginData"});
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(std::count(accounts.begin(), accounts.end(), "Alice"), 1);
  for (const std::string& a : accounts) {
    SCOPED_TRACE(a);
    EXPECT_EQ(a.find('?'), std::string::npos);
    EXPECT_TRUE(os::FileExists(dir / ("PluginData/" + a + "/x")));
  }
}

// The order's upper case of every byte is the one CharUpperBuffA gives in
// the system's code page, a lead byte on its own included.
void ExpectUpperTableOfTheSystem() {
  const unsigned char* upper = os::UpperTable();
  for (int i = 0; i < 256; ++i) {
    char c = static_cast<char>(i);
    if (i != 0) CharUpperBuffA(&c, 1);
    EXPECT_EQ(upper[i], static_cast<unsigned char>(c)) << "byte " << i;
  }
}

TEST(Win32Scan, UpperCaseOfEachByteIsTheSystems) { ExpectUpperTableOfTheSystem(); }

// Code pages 932, 936 and 950 end some characters in byte 0x5C, the path
// separator's: "表" is 95 5C, "能" 94 5C, "ソ" 83 5C. Run under a prefix whose
// code page is 932 (the Windows tests do so); skipped elsewhere.
class DoubleByte : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 932) GTEST_SKIP() << "needs code page 932";
  }
};

TEST_F(DoubleByte, FoldersAndNamesEndingInByte5CStayWhole) {
  TempDir dir;
  WriteFile(dir / "Music/\x94\x5C.abc", "X:1\r\nT:\x83\x5C\x95\x5C\r\n");
  WriteFile(dir / "Music/\x95\x5C/\x83\x5C.abc", "X:2\r\nT:b\r\n");
  WriteFile(dir / "Music/\x95\x5C/\x95\x5C\x95\x5C/c.abc", "X:3\r\nT:c\\d\r\n");
  EXPECT_EQ(testing::ScanBothWays(dir / "Music"),
            (std::vector<std::string>{"/\x94\x5C.abc", "/\x95\x5C/\x83\x5C.abc",
                                      "/\x95\x5C/\x95\x5C\x95\x5C/c.abc"}));
  auto list = TSongList::CreateByScan(dir / "Music");
  ASSERT_EQ(list->Count(), 3);
  for (int32_t i = 0; i < list->Count(); ++i)
    ASSERT_NO_THROW((*list)[i].ReadTuneHeaders(dir / "Music"));
  EXPECT_EQ((*list)[0].Tracks[0].Name, "\x83\x5C\x95\x5C");  // second bytes kept
  EXPECT_EQ((*list)[2].Tracks[0].Name, "cd");                // a backslash of its own is not
  EXPECT_EQ(list->PluginFolders(),
            (std::vector<std::string>{"/", "/\x95\x5C/", "/\x95\x5C/\x95\x5C\x95\x5C/"}));
}

TEST_F(DoubleByte, RunWritesEscapedSecondBytesAndReusesTheCache) {
  TempDir dir;
  WriteFile(dir / "Music/\x95\x5C/\x94\x5C.abc", "X:1\r\nT:\x83\x5C\r\n");
  const std::string account = dir / "PluginData/\x95\x5C/AllServers";
  testing::MakeDirs(account);
  RunInputs in;
  in.folder = GameFolder::In(dir.Path(), '\\');
  in.folder.music = dir / "Music";
  in.folder.plugin_data = dir / "PluginData";
  in.account = "\x95\x5C";
  ASSERT_EQ(AccountFolderPath(in.folder, in.account), account);
  RunOutcome first = RunUpdate(in, RunHooks{});
  ASSERT_EQ(first.end, RunEnd::kFinished) << first.error;
  const std::string data = testing::ReadFile(account + "\\SongbookData.plugindata");
  for (const char* piece : {"[2] = \"/\x95\\\\/\"", "[\"Filepath\"] = \"/\x95\\\\/\",",
                            "[\"Filename\"] = \"\x94\\\\\",", "[\"Name\"] = \"\x83\\\\\""}) {
    SCOPED_TRACE(piece);
    EXPECT_NE(data.find(piece), std::string::npos) << data;
  }
  // The database holds the bytes as they are, and the next run finds them.
  EXPECT_NE(
      testing::ReadFile(account + "\\SongbookData.csv").find("\"/\x95\x5C/\";\"\x94\x5C.abc\""),
      std::string::npos);
  RunOutcome second = RunUpdate(in, RunHooks{});
  ASSERT_EQ(second.end, RunEnd::kFinished) << second.error;
  EXPECT_EQ(second.reused, 1);
}

TEST_F(DoubleByte, ADocumentsFolderEndingInByte5CGetsItsSeparator) {
  EXPECT_EQ(GameFolderAt("C:\\\x95\x5C").game, "C:\\\x95\x5C\\The Lord of the Rings Online");
  EXPECT_EQ(GameFolderAt("C:\\\x95\x5C\\").game, "C:\\\x95\x5C\\The Lord of the Rings Online");
}

TEST_F(DoubleByte, SortKeepsDifferentCharactersApart) {
  // "ア" 83 41 and "ヂ" 83 61: upper-casing the second byte would make
  // them one name.
  TSongList list;
  testing::AddSong(list, "/", "\x83\x61.abc", {});
  testing::AddSong(list, "/", "\x83\x41.abc", {});
  list.Sort();
  EXPECT_EQ(list[0].FileName, "\x83\x41.abc");
  EXPECT_EQ(TSongList::CompareSongs(list[0], list[1]), -1);
}

TEST_F(DoubleByte, UpperCaseOfEachByteIsTheSystems) { ExpectUpperTableOfTheSystem(); }

TEST_F(DoubleByte, PathHelpersStepByCharacters) {
  EXPECT_EQ(os::FindLastChar("C:\\\x95\x5C", '\\'), 2u);
  EXPECT_FALSE(os::EndsWithChar("C:\\\x95\x5C", '\\'));
  EXPECT_TRUE(os::EndsWithChar("C:\\\x95\x5C\\", '\\'));
  std::string p = "\\\x95\x5C\\a";
  os::ReplaceChar(p, '\\', '/');
  EXPECT_EQ(p, "/\x95\x5C/a");
  TempDir dir;
  EXPECT_TRUE(os::ForceDirectories(dir.Path() + "\\\x95\x5C\\\x94\x5C"));
  EXPECT_EQ(testing::ListFolder(dir.Path()), "\x95\x5C");
  EXPECT_EQ(testing::ListFolder(dir / "\x95\x5C"), "\x94\x5C");
}

}  // namespace
}  // namespace tunecairn
