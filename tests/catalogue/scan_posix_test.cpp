// Choices the scan makes on POSIX systems: links, special files, names that
// cannot exist on Windows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/tunecairn_song_list.h"
#include "common/tunecairn_globals.h"
#include "support/folders.h"
#include "support/songs.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Scan() { return testing::ScanBothWays(); }

TEST(ScanPosix, FollowsLinksButEndsLoops) {
  TempDir dir;
  WriteFile(dir / "Elsewhere/linked.abc", "X:1\n");
  WriteFile(dir / "Music/a/real.abc", "X:1\n");
  ASSERT_EQ(symlink((dir / "Elsewhere").c_str(), (dir / "Music/ext").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music").c_str(), (dir / "Music/a/loop").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music/a").c_str(), (dir / "Music/a/self").c_str()), 0);
  ASSERT_EQ(symlink((dir / "Music/a/real.abc").c_str(), (dir / "Music/alias.abc").c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere.abc").c_str(), (dir / "Music/broken.abc").c_str()), 0);
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/alias.abc", "/a/real.abc", "/ext/linked.abc"}));
}

TEST(ScanPosix, MusicFolderMayItselfBeALink) {
  TempDir dir;
  WriteFile(dir / "Real/x.abc", "X:1\n");
  ASSERT_EQ(symlink((dir / "Real").c_str(), (dir / "Music").c_str()), 0);
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/x.abc"}));
}

TEST(ScanPosix, SkipsSpecialFilesAndUnsafeNames) {
  TempDir dir;
  WriteFile(dir / "Music/ok.abc", "X:1\n");
  ASSERT_EQ(mkfifo((dir / "Music/x.abc").c_str(), 0600), 0);
  WriteFile(dir / "Music/quo\"te.abc", "X:1\n");
  WriteFile(dir / "Music/back\\slash.abc", "X:1\n");
  WriteFile(dir / "Music/new\nline.abc", "X:1\n");
  WriteFile(dir / "Music/bad\"folder/inner.abc", "X:1\n");
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/ok.abc"}));
}

TEST(ScanPosix, DotFilesAndVeryDeepTrees) {
  TempDir dir;
  WriteFile(dir / "Music/.abc", "X:1\n");  // its extension is ".abc"
  WriteFile(dir / "Music/Band/.dotfile.abc", "X:1\n");
  WriteFile(dir / "Music/e.abc ", "X:1\n");  // a trailing blank is part of the extension
  std::string rel;
  for (int i = 0; i < 200; ++i) rel += "d/";
  WriteFile(dir / ("Music/" + rel + "deep.abc"), "X:1\n");
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  EXPECT_EQ(Scan(),
            (std::vector<std::string>{"/.abc", "/Band/.dotfile.abc", "/" + rel + "deep.abc"}));
}

TEST(ScanPosix, UnreadableFolderContributesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  WriteFile(dir / "Music/ok.abc", "X:1\n");
  WriteFile(dir / "Music/locked/no.abc", "X:1\n");
  chmod((dir / "Music/locked").c_str(), 0);
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  EXPECT_EQ(Scan(), (std::vector<std::string>{"/ok.abc"}));
  chmod((dir / "Music/locked").c_str(), 0700);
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
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  std::vector<std::string> left_out;
  EXPECT_EQ(testing::ScanBothWays(&left_out),
            (std::vector<std::string>{"/A/out/o.abc", "/A/shared/s.abc", "/B/out/o.abc",
                                      "/B/shared/s.abc", "/Shared/s.abc"}));
  EXPECT_TRUE(left_out.empty());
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
  testing::ScopedFolders folders;
  MusicDir = dir / "Music";
  testing::ScanBothWays();
  auto list = TSongList::CreateByScan(4);
  // Every real folder is listed, none more than the fixed number of times.
  const int bound = TSongList::kFolderVisits * (kLevels + 1);
  EXPECT_GE(list->Count(), kLevels + 1);
  EXPECT_LE(list->Count(), bound);
  EXPECT_FALSE(list->LeftOut.empty());
  EXPECT_LE(static_cast<int>(list->LeftOut.size()), 2 * bound);
  EXPECT_NE(list->LeftOut.front().reason.find("reached through links"), std::string::npos);
}

}  // namespace
}  // namespace tunecairn
