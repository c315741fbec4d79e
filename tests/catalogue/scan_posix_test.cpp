// Choices the scan makes on POSIX systems: links, special files, names that
// cannot exist on Windows.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/library_check.h"
#include "run/update_run.h"
#include "setup/setup.h"
#include "support/songs.h"
#include "support/temp_dir.h"
#include "ui/keeper.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Scan(const std::string& music) { return testing::ScanBothWays(music); }

TEST(ScanPosix, FollowsLinksButEndsLoops) {
  TempDir dir;
  WriteFile(dir / "Elsewhere/linked.abc", "X:1\n");
  WriteFile(dir / "Music/a/real.abc", "X:1\n");
  ASSERT_EQ(symlink((dir / "Elsewhere").c_str(), (dir / "Music/ext").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music").c_str(), (dir / "Music/a/loop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music/a").c_str(), (dir / "Music/a/self").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music/a/real.abc").c_str(), (dir / "Music/alias.abc").c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere.abc").c_str(), (dir / "Music/broken.abc").c_str()), 0);
  const std::string music = dir / "Music";
  EXPECT_EQ(Scan(music),
            (std::vector<std::string>{"/alias.abc", "/a/real.abc", "/ext/linked.abc"}));
}

TEST(ScanPosix, MusicFolderMayItselfBeALink) {
  TempDir dir;
  WriteFile(dir / "Real/x.abc", "X:1\n");
  ASSERT_EQ(symlink((dir / "Real").c_str(), (dir / "Music").c_str()), 0);
  const std::string music = dir / "Music";
  EXPECT_EQ(Scan(music), (std::vector<std::string>{"/x.abc"}));
}

TEST(ScanPosix, SkipsSpecialFilesAndUnsafeNames) {
  TempDir dir;
  WriteFile(dir / "Music/ok.abc", "X:1\n");
  ASSERT_EQ(mkfifo((dir / "Music/x.abc").c_str(), 0600), 0);
  WriteFile(dir / "Music/quo\"te.abc", "X:1\n");
  WriteFile(dir / "Music/back\\slash.abc", "X:1\n");
  WriteFile(dir / "Music/new\nline.abc", "X:1\n");
  WriteFile(dir / "Music/bad\"folder/inner.abc", "X:1\n");
  ASSERT_EQ(mkfifo((dir / "Music/notes.pipe").c_str(), 0600), 0);
  std::vector<std::string> left_out;
  EXPECT_EQ(testing::ScanBothWays(dir / "Music", &left_out), (std::vector<std::string>{"/ok.abc"}));
  // The pipe with a tune's name is reported; one with another name is not.
  EXPECT_NE(std::find(left_out.begin(), left_out.end(), std::string("/x.abc: ") + os::kNotAFile),
            left_out.end());
  for (const std::string& e : left_out) EXPECT_EQ(e.find("notes.pipe"), std::string::npos) << e;
}

TEST(ScanPosix, DotFilesAndVeryDeepTrees) {
  TempDir dir;
  WriteFile(dir / "Music/.abc", "X:1\n");  // its extension is ".abc"
  WriteFile(dir / "Music/Band/.dotfile.abc", "X:1\n");
  WriteFile(dir / "Music/e.abc ", "X:1\n");  // a trailing blank is part of the extension
  std::string rel;
  for (int i = 0; i < 200; ++i) rel += "d/";
  WriteFile(dir / ("Music/" + rel + "deep.abc"), "X:1\n");
  const std::string music = dir / "Music";
  EXPECT_EQ(Scan(music),
            (std::vector<std::string>{"/.abc", "/Band/.dotfile.abc", "/" + rel + "deep.abc"}));
}

// What `what` gives when run as the user nobody, in a child process, which
// drops root's rights (root lists every folder) for good.
template <class What>
std::string AsNobody(What what) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
                           setuid(nobody->pw_uid) != 0))
      _exit(2);
    const std::string text = what();
    const ssize_t written = write(out[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  close(out[1]);
  std::string got;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "child failed: " + std::to_string(status);
  return got;
}

// What a scan as the user nobody finds: songs, then "|", then what it left
// out; with one thread, then with four.
std::string ScanAsNobody(const std::string& music) {
  return AsNobody([&music] {
    std::string text;
    for (int threads : {1, 4}) {
      const auto list = TSongList::CreateByScan(music, threads);
      for (int32_t i = 0; i < list->Count(); ++i)
        text += (*list)[i].FilePath + (*list)[i].FileName + " ";
      text += "|";
      for (const LeftOutEntry& e : list->LeftOut) text += " " + e.path + ": " + e.reason;
      text += "\n";
    }
    return text;
  });
}

TEST(ScanPosix, AFolderThatCannotBeListedIsLeftOutAndNamed) {
  TempDir dir;
  WriteFile(dir / "Music/ok.abc", "X:1\n");
  WriteFile(dir / "Music/locked/no.abc", "X:1\n");
  chmod(dir.Path().c_str(), 0755);
  chmod((dir / "Music/locked").c_str(), 0);
  const std::string music = dir / "Music";
  const std::string line =
      "/ok.abc | /locked/: the folder cannot be listed: " + os::ErrorText(EACCES) + "\n";
  EXPECT_EQ(ScanAsNobody(music), line + line);  // one thread, then four
  chmod((dir / "Music/locked").c_str(), 0700);
}

// A Music folder that is there but cannot be listed would look empty: no
// run, check, dry run or keeper takes it, as when it is missing.
TEST(ScanPosix, AMusicFolderThatCannotBeListedIsRefused) {
  TempDir dir;
  WriteFile(dir / "The Lord of the Rings Online/Music/a.abc", "X:1\n");
  testing::MakeDirs(dir / "The Lord of the Rings Online/PluginData/acc/AllServers");
  chmod(dir.Path().c_str(), 0755);
  const GameFolder folder = GameFolderAt(dir.Path());
  const auto refusal = [&folder] {
    return std::to_string(static_cast<int>(CheckPreconditions(folder, "acc"))) + " " +
           std::to_string(static_cast<int>(CheckLibrary(folder, {}).refused));
  };
  const std::string none = std::to_string(static_cast<int>(Refusal::kNone));
  const std::string unreadable = std::to_string(static_cast<int>(Refusal::kMusicUnreadable));
  EXPECT_EQ(AsNobody(refusal), none + " " + none);
  chmod(folder.music.c_str(), 0300);  // may be entered and written, not listed
  EXPECT_EQ(AsNobody(refusal), unreadable + " " + unreadable);
  // The keeper tells the player it is missing (not to log in).
  const auto keeper = [&folder] {
    const SetupContext setup;
    const KeeperUpdate u = KeeperUpdateOf(
        RunWatchCycle(KeeperWatchInputs(setup, setup.Choose(folder.documents)), {}), "");
    return std::to_string(static_cast<int>(u.end));
  };
  EXPECT_EQ(AsNobody(keeper), std::to_string(static_cast<int>(KeeperEnd::kMusicMissing)));
  chmod(folder.music.c_str(), 0755);
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

TEST(ScanPosix, AFolderSharedThroughTwoLinksIsListedAtEachPlace) {
  TempDir dir;
  WriteFile(dir / "Music/Shared/s.abc", "X:1\n");
  WriteFile(dir / "Outside/o.abc", "X:1\n");
  testing::MakeDirs(dir / "Music/A");
  testing::MakeDirs(dir / "Music/B");
  for (const char* at : {"Music/A/shared", "Music/B/shared"})
    ASSERT_EQ(symlink((dir / "Music/Shared").c_str(), (dir / at).c_str()), 0);
  for (const char* at : {"Music/A/out", "Music/B/out"})
    ASSERT_EQ(symlink((dir / "Outside").c_str(), (dir / at).c_str()), 0);
  const std::string music = dir / "Music";
  std::vector<std::string> left_out;
  EXPECT_EQ(testing::ScanBothWays(music, &left_out),
            (std::vector<std::string>{"/A/out/o.abc", "/A/shared/s.abc", "/B/out/o.abc",
                                      "/B/shared/s.abc", "/Shared/s.abc"}));
  EXPECT_TRUE(left_out.empty());
}

// A folder is listed at most kFolderVisits times through links; its own
// place in the tree is listed besides and never counts.
TEST(ScanPosix, LinkWaysToOneFolderAreCountedWithoutItsOwnPlace) {
  struct Case {
    const char* what;
    bool inside;  // the folder has its own place in the music folder
    int links;
    int listed, left_out;
  } cases[] = {
      {"as many links as allowed, folder outside", false, TSongList::kFolderVisits,
       TSongList::kFolderVisits, 0},
      {"one link more, folder outside", false, TSongList::kFolderVisits + 1,
       TSongList::kFolderVisits, 1},
      {"as many links as allowed, folder inside", true, TSongList::kFolderVisits,
       TSongList::kFolderVisits + 1, 0},
      {"one link more, folder inside", true, TSongList::kFolderVisits + 1,
       TSongList::kFolderVisits + 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string shared = c.inside ? dir / "Music/Shared" : dir / "Outside/Shared";
    WriteFile(shared + "/s.abc", "X:1\n");
    for (int i = 0; i < c.links; ++i) {
      const std::string at = dir / ("Music/L" + std::to_string(i));
      testing::MakeDirs(at);
      ASSERT_EQ(symlink(shared.c_str(), (at + "/way").c_str()), 0);
    }
    const std::string music = dir / "Music";
    std::vector<std::string> left_out;
    const std::vector<std::string> songs = testing::ScanBothWays(music, &left_out);
    EXPECT_EQ(static_cast<int>(songs.size()), c.listed);
    ASSERT_EQ(static_cast<int>(left_out.size()), c.left_out);
    for (const std::string& e : left_out)
      EXPECT_NE(e.find("/way/: the folder was reached through links"), std::string::npos) << e;
  }
}

// Folders are listed ahead on several threads and matched to their places
// by position: many siblings, among files, a dot folder and a link, each
// holding tunes of its own, must keep their own.
TEST(ScanPosix, EachFolderKeepsItsOwnTunesWhenListedAhead) {
  TempDir dir;
  std::vector<std::string> expected;
  WriteFile(dir / "Music/.hidden/h.abc", "X:1\n");
  WriteFile(dir / "Outside/o.abc", "X:1\n");
  ASSERT_EQ(symlink((dir / "Outside").c_str(), (dir / "Music/link").c_str()), 0);
  expected.push_back("/link/o.abc");
  for (char f = 'a'; f <= 'l'; ++f) {
    const std::string name(1, f);
    WriteFile(dir / ("Music/" + name + "/in_" + name + ".abc"), "X:1\n");
    WriteFile(dir / ("Music/" + name + "/sub/deep_" + name + ".abc"), "X:1\n");
    WriteFile(dir / ("Music/top_" + name + ".abc"), "X:1\n");
    expected.push_back("/" + name + "/in_" + name + ".abc");
    expected.push_back("/" + name + "/sub/deep_" + name + ".abc");
  }
  for (char f = 'a'; f <= 'l'; ++f) expected.push_back(std::string("/top_") + f + ".abc");
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    // Folders first as CompareSongs has it: "/" sorts before any letter.
    const std::string fa = a.substr(0, a.rfind('/') + 1), fb = b.substr(0, b.rfind('/') + 1);
    return fa != fb ? fa < fb : a < b;
  });
  const std::string music = dir / "Music";
  EXPECT_EQ(Scan(music), expected);
}

TEST(ScanPosix, AWebOfLinksCostsWorkByRealFoldersOnly) {
  // Each level links twice to the next: 2^22 ways down, 23 real folders.
  TempDir dir;
  constexpr int kLevels = 22;
  for (int i = 0; i <= kLevels; ++i)
    WriteFile(dir / ("Web/L" + std::to_string(i) + "/t.abc"), "X:1\n");
  for (int i = 0; i < kLevels; ++i)
    for (const char* name : {"left", "right"})
      ASSERT_EQ(symlink((dir / ("Web/L" + std::to_string(i + 1))).c_str(),
                        (dir / ("Web/L" + std::to_string(i) + "/" + name)).c_str()),
                0);
  ASSERT_EQ(symlink((dir / "Web/L0").c_str(), (dir / "Music").c_str()), 0);
  const std::string music = dir / "Music";
  testing::ScanBothWays(music);
  auto list = TSongList::CreateByScan(music, 4);
  // Every real folder is listed, none more than the fixed number of times.
  const int bound = TSongList::kFolderVisits * (kLevels + 1);
  EXPECT_GE(list->Count(), kLevels + 1);
  EXPECT_LE(list->Count(), bound);
  EXPECT_FALSE(list->LeftOut.empty());
  EXPECT_LE(static_cast<int>(list->LeftOut.size()), 2 * bound);
  EXPECT_NE(list->LeftOut.front().reason.find("reached through links"), std::string::npos);
}

// A real chain of folders with links to each of its levels: a folder is
// walked a few times in all, not once per link above it.
TEST(ScanPosix, AChainWithLinksToEachLevelWalksEachFolderAFewTimesInAll) {
  TempDir dir;
  constexpr int kLevels = 30, kLinksPerLevel = 4;
  std::string level = dir / "Music/Chain";
  std::vector<std::string> levels;
  for (int i = 0; i < kLevels; ++i) {
    level += "/L" + std::to_string(i);
    levels.push_back(level);
    WriteFile(level + "/t.abc", "X:1\n");
  }
  testing::MakeDirs(dir / "Music/Ways");
  for (int i = 0; i < kLevels; ++i) {
    const std::string& target = levels[static_cast<size_t>(i)];
    for (int j = 0; j < kLinksPerLevel; ++j) {
      const std::string way = dir / ("Music/Ways/w" + std::to_string(i) + "_" + std::to_string(j));
      ASSERT_EQ(symlink(target.c_str(), way.c_str()), 0);
    }
  }
  std::vector<std::string> left_out;
  const std::vector<std::string> songs = testing::ScanBothWays(dir / "Music", &left_out);
  // Each level's tune once per walk of its folder: its own place and at most
  // kFolderVisits ways through links.
  std::map<int, int> walks;
  for (const std::string& s : songs) {
    // ".../L<level>/t.abc", or ".../w<level>_<link>/t.abc" for the linked folder itself
    const std::string folder = s.substr(0, s.rfind('/'));
    const std::string name = folder.substr(folder.rfind('/') + 1);
    ASSERT_TRUE(name[0] == 'L' || name[0] == 'w') << s;
    ++walks[std::stoi(name.substr(1))];
  }
  ASSERT_EQ(static_cast<int>(walks.size()), kLevels);
  for (const auto& [lv, n] : walks) {
    EXPECT_GE(n, 1) << "level " << lv;
    EXPECT_LE(n, 1 + TSongList::kFolderVisits) << "level " << lv;
  }
  EXPECT_EQ(walks[kLevels - 1], 1 + TSongList::kFolderVisits);
  ASSERT_FALSE(left_out.empty());
  EXPECT_NE(left_out.front().find("reached through links"), std::string::npos) << left_out.front();
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

// A PluginData folder that is there but cannot be listed is an error naming
// it and the system's reason, not "no account"; none there is no account.
TEST(ScanPosix, AccountsThatCannotBeListedAreAnErrorNotNone) {
  TempDir dir;
  testing::MakeDirs(dir / "The Lord of the Rings Online/PluginData/acc/AllServers");
  chmod(dir.Path().c_str(), 0755);
  const GameFolder folder = GameFolderAt(dir.Path());
  const auto accounts = [&folder] {
    try {
      const std::vector<std::string> names = ListAccounts(folder);
      return names.empty() ? std::string("(none)") : names.front();
    } catch (const EInOutError& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(AsNobody(accounts), "acc");
  chmod(folder.plugin_data.c_str(), 0300);  // may be entered, not listed
  const std::string error = AsNobody(accounts);
  EXPECT_NE(error.find(folder.plugin_data), std::string::npos) << error;
  EXPECT_NE(error.find(os::ErrorText(EACCES)), std::string::npos) << error;
  chmod(folder.plugin_data.c_str(), 0755);
  testing::RemoveTree(folder.plugin_data);
  EXPECT_EQ(AsNobody(accounts), "(none)");
}

}  // namespace
}  // namespace tunecairn
