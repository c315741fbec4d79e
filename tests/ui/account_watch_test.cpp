#include "ui/account_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "gamefolders/game_folders.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::TempDir;

// Counts the watch's calls and waits for the next one.
class Calls {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  // True when the count passed `seen` within `seconds`.
  bool After(int seen, int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return count_ > seen; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

// A game folder that the game has not finished making: the watch follows it
// as its folders appear, and says so when an account folder does.
TEST(AccountWatch, AnAccountFolderMadeLaterIsTold) {
  TempDir docs;
  const GameFolder folder = GameFolderAt(docs.Path());
  Calls calls;
  {
    AccountWatch watch([&calls] { calls.Add(); }, 50);
    watch.Follow(folder);
    watch.Follow(folder);             // the same folder again changes nothing
    EXPECT_FALSE(calls.After(0, 1));  // nothing changed: not called
    testing::MakeDirs(folder.game + "/PluginData");
    ASSERT_TRUE(calls.After(0, 10));  // the plug-in data folder made
    const int before = calls.Count();
    testing::MakeDirs(folder.plugin_data + "/Anna");
    EXPECT_TRUE(calls.After(before, 10));  // an account in it
  }
  // Ended with the watch: nothing is told afterwards.
  const int at_end = calls.Count();
  testing::MakeDirs(folder.plugin_data + "/Bob");
  EXPECT_FALSE(calls.After(at_end, 1));
}

}  // namespace
}  // namespace tunecairn
