// What the windows show of the game folders found.
#include "ui/folder_menu.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

int Bytes(std::string_view s) { return static_cast<int>(s.size()); }

// A made-up documents folder in the system's form: "/s/" on Linux.
std::string Docs(const char* name, bool delim = true) {
  const std::string sep(1, os::kPathDelim);
  return sep + name + (delim ? sep : "");
}

TEST(ShortenMiddleTest, KeepsStartAndEndWithinTheWidth) {
  struct Case {
    std::string text;
    int width;
    std::string shown;
  } cases[] = {
      {"/home/me/Documents/", 19, "/home/me/Documents/"},
      {"/home/me/Documents/", 40, "/home/me/Documents/"},
      {"/home/me/Documents/", 18, "/home/me...uments/"},
      {"/home/me/Documents/", 11, "/hom...nts/"},
      {"Game folder (Steam): /home/me/.local/share/Steam/steamapps/compatdata/212500/pfx/"
       "drive_c/users/steamuser/Documents/",
       55, "Game folder (Steam): /home...users/steamuser/Documents/"},
      {"abcdef", 3, "..."},
      {"abcdef", 0, "..."},
      // "é" (two bytes) is never cut in half: its half would draw as garbage.
      {"ab\xc3\xa9"
       "cd\xc3\xa9"
       "ef",
       9, "ab\xc3\xa9...ef"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 7, "\xc3\xa9...\xc3\xa9"},
      {"a\xc3\xa9"
       "bcdefg",
       7, "a...fg"},
      {"abcdef\xc3\xa9z", 7, "abc...z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    const std::string shown = ShortenMiddle(c.text, c.width, Bytes);
    EXPECT_EQ(shown, c.shown);
    if (c.width >= 3) {
      EXPECT_LE(Bytes(shown), c.width);
    }
  }
}

GameFolderCandidate Candidate(const std::string& docs, GameFolderSource source,
                              std::vector<std::string> accounts, int64_t tunes) {
  GameFolderCandidate c;
  c.place = {docs, source};
  c.accounts = std::move(accounts);
  c.tunes = tunes;
  return c;
}

TEST(FolderMenuTest, EachEntryNamesItsLauncherAccountsAndTunes) {
  const std::vector<GameFolderCandidate> found = {
      Candidate(Docs("s"), GameFolderSource::kSteam, {"Anna"}, 2),
      Candidate(Docs("h"), GameFolderSource::kHeroic, {}, 7),
      Candidate(Docs("d"), GameFolderSource::kDocuments, {}, 0),
  };
  const std::vector<FolderMenuEntry> menu = FolderMenu(found, Docs("h", false));
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].head, "Steam: 1 account (Anna), 2 tune files");
  EXPECT_EQ(menu[1].head, "Heroic: no account, 7 tune files");
  EXPECT_EQ(menu[2].head, "Documents: no account, no tune files");
  EXPECT_EQ(menu[2].documents, Docs("d"));
  EXPECT_FALSE(menu[0].in_use);
  EXPECT_TRUE(menu[1].in_use);  // the same folder, written without its separator
  EXPECT_FALSE(menu[2].in_use);
  EXPECT_FALSE(menu[0].unused || menu[1].unused);
  EXPECT_TRUE(menu[2].unused);
  // Nothing in use: nothing marked, the unused one included.
  for (const FolderMenuEntry& e : FolderMenu(found, "")) EXPECT_FALSE(e.in_use) << e.head;
}

TEST(FolderMenuTest, AFolderInUseTheSearchDidNotFindIsListedAndMarked) {
  TempDir docs;
  testing::MakeDirs(docs / "The Lord of the Rings Online/PluginData/Zed");
  const std::vector<GameFolderCandidate> found = {
      Candidate(Docs("s"), GameFolderSource::kSteam, {"Anna"}, 2)};
  const std::vector<FolderMenuEntry> menu = FolderMenu(found, docs.Path());
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_FALSE(menu[0].in_use);
  EXPECT_TRUE(menu[1].in_use);
  EXPECT_EQ(menu[1].head, "Chosen: 1 account (Zed), 0 tune files");
  EXPECT_EQ(menu[1].documents, docs.Path() + os::kPathDelim);
}

TEST(FolderMenuTest, StatusNamesTheLauncherWhenItIsKnown) {
  const std::vector<GameFolderCandidate> found = {
      Candidate(Docs("s"), GameFolderSource::kSteamFlatpak, {"Anna"}, 2),
      Candidate(Docs("c"), GameFolderSource::kChosen, {"Anna"}, 2)};
  EXPECT_EQ(GameFolderStatus(found, Docs("s")), "Game folder (Steam Flatpak): " + Docs("s"));
  EXPECT_EQ(GameFolderStatus(found, Docs("c")), "Game folder: " + Docs("c"));
  EXPECT_EQ(GameFolderStatus(found, Docs("x")), "Game folder: " + Docs("x"));
}

// The band edition's fields: always the same three entries in the same
// order, so a pick means the same choice whichever is in use; only that one
// marked.
TEST(FolderMenuTest, BandFieldsChoicesMarkTheOneInUse) {
  const BandFieldsChoice order[] = {BandFieldsChoice::kAuto, BandFieldsChoice::kOn,
                                    BandFieldsChoice::kOff};
  const char* texts[] = {"Band edition's fields: automatic", "Band edition's fields: always",
                         "Band edition's fields: never"};
  for (BandFieldsChoice in_use : order) {
    SCOPED_TRACE(static_cast<int>(in_use));
    const std::vector<BandFieldsMenuEntry> menu = BandFieldsMenu(in_use);
    ASSERT_EQ(menu.size(), 3u);
    for (size_t i = 0; i < menu.size(); ++i) {
      EXPECT_EQ(menu[i].choice, order[i]);
      EXPECT_EQ(menu[i].text, texts[i]);
      EXPECT_EQ(menu[i].in_use, order[i] == in_use);
    }
  }
}

}  // namespace
}  // namespace tunecairn
