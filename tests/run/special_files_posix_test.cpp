// Entries that are not regular files never stall a run: the tune read, the
// marker written, in the window and in several accounts alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/tunecairn_globals.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/several_accounts.h"
#include "run/update_run.h"
#include "support/folders.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::ReadFile;
using testing::WriteFile;

TEST(SpecialFilesPosix, ATuneSwappedForAFifoIsLeftOutAndReported) {
  testing::ScopedFolders folders;
  testing::TempDir docs;
  const std::string game = docs / "The Lord of the Rings Online";
  MusicDir = game + "/Music";
  PluginDataDir = game + "/PluginData";
  for (const char* t : {"a", "b", "c"})
    WriteFile(MusicDir + "/F/" + t + ".abc", std::string("X:1\nT:Tune ") + t + "\n");
  int writer = -1;
  // After the scan, before the reading: b.abc becomes a FIFO that another
  // process holds open, so a read would wait for ever.
  RunHooks hooks;
  hooks.pass_begin = [&](int32_t) {
    if (writer >= 0) close(writer);
    unlink((MusicDir + "/F/b.abc").c_str());
    ASSERT_EQ(mkfifo((MusicDir + "/F/b.abc").c_str(), 0600), 0);
    writer = open((MusicDir + "/F/b.abc").c_str(), O_RDWR | O_NONBLOCK);
  };
  int round = 0;
  for (const char* threads : {"1", "4", "cache"}) {
    SCOPED_TRACE(threads);
    unlink((MusicDir + "/F/b.abc").c_str());
    WriteFile(MusicDir + "/F/b.abc", "X:1\nT:Tune b\n");
    const std::string account = "acc" + std::to_string(round++);
    const std::string dir = AccountFolderPath(PluginDataDir, account);
    testing::MakeDirs(dir);
    const auto saved = testing::SetEnv("TUNECAIRN_THREADS", threads[0] == 'c' ? "1" : threads);
    RunOutcome out;
    if (threads[0] == 'c') {
      TuneReadCache cache;
      const auto results = RunAllAccounts(PluginDataDir, {account}, true, hooks, cache);
      ASSERT_EQ(results.size(), 1u);
      out = results[0].outcome;
    } else {
      RunInputs in;
      in.account_dir = dir;
      out = RunUpdate(in, hooks);
    }
    testing::SetEnv("TUNECAIRN_THREADS", saved ? saved->c_str() : nullptr);
    ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
    ASSERT_EQ(out.left_out.size(), 1u);
    EXPECT_EQ(out.left_out[0].path, "/F/b.abc");
    EXPECT_EQ(out.left_out[0].reason, os::kNotAFile);
    EXPECT_EQ(out.added, 2);
    const std::string data = ReadFile(PluginDataPath(dir));
    EXPECT_NE(data.find("Tune a"), std::string::npos);
    EXPECT_NE(data.find("Tune c"), std::string::npos);
    EXPECT_EQ(data.find("\"b\""), std::string::npos);
    EXPECT_EQ(ReadFile(DatabasePath(dir)).find("b.abc"), std::string::npos);
  }
  if (writer >= 0) close(writer);
}

}  // namespace
}  // namespace tunecairn
