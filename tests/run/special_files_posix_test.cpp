// Entries that are not regular files never stall a run: the tune read, the
// marker written, in the window and in several accounts alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/several_accounts.h"
#include "run/update_run.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::ReadFile;
using testing::WriteFile;

TEST(SpecialFilesPosix, ATuneSwappedForAFifoIsLeftOutAndReported) {
  testing::TempDir docs;
  const GameFolder folder = GameFolderAt(docs.Path());
  const std::string& music = folder.music;
  for (const char* t : {"a", "b", "c"})
    WriteFile(music + "/F/" + t + ".abc", std::string("X:1\nT:Tune ") + t + "\n");
  int writer = -1;
  // After the scan, before the reading: b.abc becomes a FIFO that another
  // process holds open, so a read would wait for ever.
  RunHooks hooks;
  hooks.pass_begin = [&](int32_t) {
    if (writer >= 0) close(writer);
    unlink((music + "/F/b.abc").c_str());
    ASSERT_EQ(mkfifo((music + "/F/b.abc").c_str(), 0600), 0);
    writer = open((music + "/F/b.abc").c_str(), O_RDWR | O_NONBLOCK);
  };
  int round = 0;
  for (const char* threads : {"1", "4", "cache"}) {
    SCOPED_TRACE(threads);
    unlink((music + "/F/b.abc").c_str());
    WriteFile(music + "/F/b.abc", "X:1\nT:Tune b\n");
    const std::string account = "acc" + std::to_string(round++);
    const std::string dir = AccountFolderPath(folder, account);
    testing::MakeDirs(dir);
    const auto saved = testing::SetEnv("TUNECAIRN_THREADS", threads[0] == 'c' ? "1" : threads);
    RunOutcome out;
    if (threads[0] == 'c') {
      TuneReadCache cache;
      // The earlier rounds' accounts are run too; this round's is the last.
      const auto results = RunAllAccounts(folder, true, hooks, cache).accounts;
      ASSERT_EQ(results.size(), 3u);
      ASSERT_EQ(results.back().account, account);
      out = results.back().outcome;
    } else {
      RunInputs in;
      in.folder = folder;
      in.account = account;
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
