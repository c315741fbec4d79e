// The system's folder watch follows the tree as it changes: folders renamed,
// moved out, and new folders that get a freed folder's identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::MakeDirs;
using testing::TempDir;
using testing::WriteFile;

// True when a change came within two seconds; what followed it is taken too.
bool Changed(os::FolderWatcher& w) {
  if (!w.Wait(2000)) return false;
  while (w.Wait(200)) {
  }
  return true;
}

class WatchPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "Music/A");
    MakeDirs(dir_ / "Outside");
    watcher_ = os::WatchFolder(dir_ / "Music");
    ASSERT_EQ(watcher_->Note(), "") << "the system's watch is not available here";
  }
  TempDir dir_;
  std::unique_ptr<os::FolderWatcher> watcher_;
};

TEST_F(WatchPosix, AFolderRenamedThenGivenASubfolderIsStillWatched) {
  ASSERT_EQ(std::rename((dir_ / "Music/A").c_str(), (dir_ / "Music/B").c_str()), 0);
  EXPECT_TRUE(Changed(*watcher_));
  MakeDirs(dir_ / "Music/B/C");
  EXPECT_TRUE(Changed(*watcher_));
  WriteFile(dir_ / "Music/B/C/t.abc", "X:1\n");
  EXPECT_TRUE(Changed(*watcher_)) << "a tune in a folder made in a renamed folder";
}

TEST_F(WatchPosix, AFolderMovedOutIsNoLongerWatched) {
  ASSERT_EQ(std::rename((dir_ / "Music/A").c_str(), (dir_ / "Outside/A").c_str()), 0);
  EXPECT_TRUE(Changed(*watcher_));
  WriteFile(dir_ / "Outside/A/t.abc", "X:1\n");
  EXPECT_FALSE(watcher_->Wait(500)) << "a change outside the Music folder";
}

// Moves the watch hears of together, before it reads any: what stands in
// the tree afterwards is watched, what left it is not.
TEST_F(WatchPosix, FoldersMovedOutAndInAtOnceAreWatchedWhereTheyStand) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> moves;  // below dir_
    const char* watched;                                     // a tune written here is seen
    const char* left;                                        // and here not
    const char* made = nullptr;                              // before the moves
  } cases[] = {
      {"another folder moved to the name of one moved out",
       {{"Music/A", "Outside/A"}, {"Music/B", "Music/A"}},
       "Music/A",
       "Outside/A"},
      {"a folder moved out and back in under another name",
       {{"Music/A", "Outside/A"}, {"Outside/A", "Music/C"}},
       "Music/C/Sub",
       nullptr},
      {"a folder moved on, then one of the old name moved out",
       {{"Music/A", "Music/C"}, {"Music/B", "Music/A"}, {"Music/A", "Outside/A"}},
       "Music/C/Sub",
       "Outside/A"},
      {"a folder moved into one made just before",
       {{"Music/B", "Music/band/X"}},
       "Music/band/X",
       nullptr,
       "Music/band"},
      {"a folder moved into one made just before, with what it holds",
       {{"Music/A", "Music/band/X"}},
       "Music/band/X/Sub",
       nullptr,
       "Music/band"},
      {"a folder moved out, then one moved to its name and on",
       {{"Music/A", "Outside/A"}, {"Music/B", "Music/A"}, {"Music/A", "Music/C"}},
       "Music/C",
       "Outside/A/Sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeDirs(dir / "Music/A/Sub");
    MakeDirs(dir / "Music/B");
    MakeDirs(dir / "Outside");
    const std::unique_ptr<os::FolderWatcher> watcher = os::WatchFolder(dir / "Music");
    if (c.made) MakeDirs(dir / c.made);
    for (const auto& [from, to] : c.moves)
      ASSERT_EQ(std::rename((dir / from).c_str(), (dir / to).c_str()), 0) << from;
    EXPECT_TRUE(Changed(*watcher));
    watcher->TakeChanges();
    if (c.left) {
      WriteFile(dir / (std::string(c.left) + "/t.abc"), "X:1\n");
      EXPECT_FALSE(watcher->Wait(300)) << "a change outside the Music folder";
    }
    WriteFile(dir / (std::string(c.watched) + "/t.abc"), "X:1\n");
    EXPECT_TRUE(Changed(*watcher)) << "a tune in " << c.watched;
    const os::FolderChanges changes = watcher->TakeChanges();
    EXPECT_FALSE(changes.everything);
    const std::string relative = std::string(c.watched).substr(5) + "/";
    EXPECT_NE(std::find(changes.listed.begin(), changes.listed.end(), relative),
              changes.listed.end())
        << relative;
  }
}

TEST_F(WatchPosix, ANewFolderWithAFreedFoldersIdentityIsWatched) {
  struct stat st;
  ASSERT_EQ(stat((dir_ / "Music/A").c_str(), &st), 0);
  const ino_t freed = st.st_ino;
  ASSERT_EQ(rmdir((dir_ / "Music/A").c_str()), 0);
  EXPECT_TRUE(Changed(*watcher_));
  MakeDirs(dir_ / "Music/New");
  ASSERT_EQ(stat((dir_ / "Music/New").c_str(), &st), 0);
  if (st.st_ino != freed) GTEST_SKIP() << "this file system gave the new folder another number";
  EXPECT_TRUE(Changed(*watcher_));
  WriteFile(dir_ / "Music/New/t.abc", "X:1\n");
  EXPECT_TRUE(Changed(*watcher_)) << "a tune in a folder that took a freed folder's number";
}

TEST_F(WatchPosix, AFolderMovedInAndOnBeforeItsNoticeIsReadIsWatched) {
  MakeDirs(dir_ / "Outside/Pack/Sub");
  ASSERT_EQ(std::rename((dir_ / "Outside/Pack").c_str(), (dir_ / "Music/A/Pack").c_str()), 0);
  ASSERT_EQ(std::rename((dir_ / "Music/A").c_str(), (dir_ / "Music/B").c_str()), 0);
  EXPECT_TRUE(Changed(*watcher_));
  watcher_->TakeChanges();
  WriteFile(dir_ / "Music/B/Pack/Sub/t.abc", "X:1\n");
  EXPECT_TRUE(Changed(*watcher_)) << "a tune in a folder moved in with a folder moved on";
  const os::FolderChanges c = watcher_->TakeChanges();
  EXPECT_FALSE(c.everything);
  EXPECT_EQ(c.listed, std::vector<std::string>{"/B/Pack/Sub/"});
}

// What the watch names: the folder of every entry changed, and every folder
// made, removed or renamed, for a walk of its own.
TEST_F(WatchPosix, TheChangesNameTheFoldersToListAgain) {
  EXPECT_TRUE(watcher_->TakeChanges().everything) << "nothing is known at first";
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> listed, walked;
  };
  const Case cases[] = {
      {"a tune saved", [&] { WriteFile(dir_ / "Music/A/t.abc", "X:1\n"); }, {"/A/"}, {}},
      {"a folder made", [&] { MakeDirs(dir_ / "Music/A/New"); }, {"/A/"}, {"/A/New/"}},
      {"a folder renamed",
       [&] { std::rename((dir_ / "Music/A/New").c_str(), (dir_ / "Music/Old").c_str()); },
       {"/", "/A/"},
       {"/A/New/", "/Old/"}},
      {"a tune removed", [&] { std::remove((dir_ / "Music/A/t.abc").c_str()); }, {"/A/"}, {}},
      {"a folder removed", [&] { rmdir((dir_ / "Music/Old").c_str()); }, {"/"}, {"/Old/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    EXPECT_TRUE(Changed(*watcher_));
    const os::FolderChanges got = watcher_->TakeChanges();
    EXPECT_FALSE(got.everything);
    EXPECT_EQ(got.listed, c.listed);
    EXPECT_EQ(got.walked, c.walked);
  }
}

}  // namespace
}  // namespace tunecairn
