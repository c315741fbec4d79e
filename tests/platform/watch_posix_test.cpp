// The system's folder watch follows the tree as it changes: folders renamed,
// moved out, and new folders that get a freed folder's identity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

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

}  // namespace
}  // namespace tunecairn
