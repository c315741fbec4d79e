#include "ui/keeper.h"

#include <gtest/gtest.h>

#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A documents folder with the game's Music and PluginData folders.
class KeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = docs_ / "The Lord of the Rings Online";
    testing::MakeDirs(game_ + "/Music");
    testing::MakeDirs(game_ + "/PluginData");
    folder_ = GameFolderAt(docs_.Path());
  }
  // One cycle of the keeper's watch, as the keeper runs it and reads it.
  static KeeperUpdate Update(const std::string& documents, const RunHooks& hooks = {}) {
    const SetupContext setup;
    return KeeperUpdateOf(RunWatchCycle(KeeperWatchInputs(setup, setup.Choose(documents)), hooks),
                          "");
  }
  KeeperUpdate Update(const RunHooks& hooks = {}) const { return Update(docs_.Path(), hooks); }
  void Account(const std::string& name) { testing::MakeDirs(game_ + "/PluginData/" + name); }
  std::string Data(const std::string& account, const char* file) {
    return testing::NativePath(game_ + "/PluginData/" + account + "/AllServers/" + file);
  }
  void Tune(const std::string& rel, const std::string& title) {
    WriteFile(game_ + "/Music/" + rel, "X:1\r\nT:" + title + "\r\n");
  }

  TempDir docs_;
  std::string game_;
  GameFolder folder_;
};

TEST_F(KeeperTest, UpdatesEveryAccountAndListsThemAnewEachTime) {
  Account("Alice");
  Account("bob");
  Tune("a.abc", "First");
  KeeperUpdate u = Update();
  EXPECT_EQ(u.end, KeeperEnd::kUpToDate);
  EXPECT_EQ(u.accounts, 2);
  EXPECT_EQ(u.added, 1);  // one new file, in each account
  for (const char* a : {"Alice", "bob"}) {
    SCOPED_TRACE(a);
    EXPECT_NE(ReadFile(Data(a, "SongbookData.plugindata")).find("\"First\""), std::string::npos);
  }
  // An account logged in for the first time meanwhile is served next time;
  // the others only take the new tune.
  Account("carol");
  Tune("sub/b.abc", "Second");
  u = Update();
  EXPECT_EQ(u.end, KeeperEnd::kUpToDate);
  EXPECT_EQ(u.accounts, 3);
  EXPECT_EQ(u.added, 2);  // one for Alice and bob each, two for carol: the most
  EXPECT_NE(ReadFile(Data("carol", "SongbookData.plugindata")).find("\"Second\""),
            std::string::npos);
  EXPECT_FALSE(Exists(Data("carol", "SongbookData.preferred")));  // markers are left alone
}

TEST_F(KeeperTest, MusicMissingOrNoAccountChangesNothing) {
  Account("Alice");
  Tune("a.abc", "Kept");
  ASSERT_EQ(Update().end, KeeperEnd::kUpToDate);
  const std::string before = ReadFile(Data("Alice", "SongbookData.plugindata"));
  const std::string csv = ReadFile(Data("Alice", "SongbookData.csv"));
  testing::RemoveTree(game_ + "/Music");
  const KeeperUpdate u = Update();
  EXPECT_EQ(u.end, KeeperEnd::kMusicMissing);
  EXPECT_EQ(u.music, folder_.music);
  EXPECT_NE(u.refusal.find(folder_.music), std::string::npos) << u.refusal;
  EXPECT_EQ(ReadFile(Data("Alice", "SongbookData.plugindata")), before);
  EXPECT_EQ(ReadFile(Data("Alice", "SongbookData.csv")), csv);

  TempDir fresh;
  testing::MakeDirs(fresh / "The Lord of the Rings Online/Music");
  testing::MakeDirs(fresh / "The Lord of the Rings Online/PluginData");
  EXPECT_EQ(Update(fresh.Path()).end, KeeperEnd::kNoAccount);
  EXPECT_EQ(testing::ListFolder(fresh / "The Lord of the Rings Online/PluginData"), "");
}

TEST_F(KeeperTest, AStopLeavesEveryFileAsItWas) {
  Account("Alice");
  Account("bob");
  for (int i = 0; i < 5; ++i) Tune("t" + std::to_string(i) + ".abc", "Tune");
  RunHooks hooks;
  int polled = 0;
  hooks.stop = [&polled] { return ++polled >= 2; };
  const KeeperUpdate u = Update(hooks);
  EXPECT_EQ(u.end, KeeperEnd::kStopped);
  for (const char* a : {"Alice", "bob"}) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(Exists(Data(a, "SongbookData.plugindata")));
    EXPECT_FALSE(Exists(Data(a, "SongbookData.csv")));
    EXPECT_EQ(testing::ListFolder(game_ + "/PluginData/" + a + "/AllServers"), "");
  }
}

TEST_F(KeeperTest, AFailedAccountIsNamedAndTheOthersAreWritten) {
  Account("Alice");
  Account("bob");
  Tune("a.abc", "Tune");
  // bob's data file cannot be replaced: a folder stands in its place.
  testing::MakeDirs(game_ + "/PluginData/bob/AllServers/SongbookData.plugindata");
  const KeeperUpdate u = Update();
  EXPECT_EQ(u.end, KeeperEnd::kFailed);
  ASSERT_EQ(u.failures.size(), 1u);
  EXPECT_EQ(u.failures[0].rfind("bob: ", 0), 0u) << u.failures[0];
  EXPECT_EQ(u.failed, std::vector<std::string>{"bob"});
  EXPECT_TRUE(Exists(Data("Alice", "SongbookData.plugindata")));
}

// A Music folder emptied (an empty mount point, the card out) is as good as
// away: the keeper's cycle keeps every Songbook that holds songs and the
// player is told the Music folder is missing, not that all is up to date.
TEST_F(KeeperTest, AnEmptiedMusicFolderIsToldAsMissingAndChangesNothing) {
  Account("Alice");
  Tune("a.abc", "Kept");
  Tune("Folk/b.abc", "Kept too");
  const SetupContext setup;
  const WatchInputs in = KeeperWatchInputs(setup, setup.Choose(docs_.Path()));
  BackgroundKeeper keeper;
  KeeperNotice notice;
  ASSERT_EQ(KeeperUpdateOf(RunWatchCycle(in, {}), "").end, KeeperEnd::kUpToDate);
  EXPECT_FALSE(keeper.Finished(KeeperUpdateOf(RunWatchCycle(in, {}), ""), "14:05", notice));
  const std::string data = ReadFile(Data("Alice", "SongbookData.plugindata"));
  const std::string csv = ReadFile(Data("Alice", "SongbookData.csv"));
  testing::RemoveTree(game_ + "/Music");
  testing::MakeDirs(game_ + "/Music");
  const KeeperUpdate u = KeeperUpdateOf(RunWatchCycle(in, {}), "");
  EXPECT_EQ(u.end, KeeperEnd::kMusicMissing);
  EXPECT_EQ(u.music, folder_.music);
  EXPECT_TRUE(keeper.Finished(u, "14:06", notice));
  EXPECT_EQ(keeper.Tooltip(), "Tunecairn: the Music folder is missing - nothing changed (14:06)");
  EXPECT_NE(notice.text.find(folder_.music), std::string::npos) << notice.text;
  EXPECT_EQ(ReadFile(Data("Alice", "SongbookData.plugindata")), data);
  EXPECT_EQ(ReadFile(Data("Alice", "SongbookData.csv")), csv);
}

// How a cycle of the watch ends, as the keeper takes it.
TEST_F(KeeperTest, CountsTheLibrarysUnplayableSongsOnceForEveryAccount) {
  Account("Alice");
  Account("bob");
  Tune("Two  Blanks.abc", "Lost");
  Tune("fine.abc", "Fine");
  const KeeperUpdate u = Update();
  EXPECT_EQ(u.end, KeeperEnd::kUpToDate);
  EXPECT_EQ(u.unplayable, 1);
  EXPECT_EQ(u.over_limit, 0);
}

TEST(KeeperUpdateOf, EachWayACycleEnds) {
  const auto account = [](const char* name, RunEnd end, Refusal refused = Refusal::kNone) {
    AccountResult r;
    r.account = name;
    r.outcome.end = end;
    r.outcome.refused = refused;
    r.outcome.added = 2;
    r.outcome.error = end == RunEnd::kFailed ? "disk full" : "";
    return r;
  };
  struct Case {
    const char* what;
    Refusal refused;  // the cycle's own
    std::vector<AccountResult> accounts;
    const char* error;
    KeeperEnd end;
    int32_t added;
  };
  const Case cases[] = {
      {"every account written",
       Refusal::kNone,
       {account("a", RunEnd::kFinished), account("b", RunEnd::kFinished)},
       "",
       KeeperEnd::kUpToDate,
       2},  // the same 2 new tunes in both
      {"Music missing", Refusal::kMusicMissing, {}, "", KeeperEnd::kMusicMissing, 0},
      // Listing it would show an empty library: as good as away, no account
      // was run; not a reason to log in.
      {"Music there but not to be listed",
       Refusal::kMusicUnreadable,
       {},
       "",
       KeeperEnd::kMusicMissing,
       0},
      {"no account folder", Refusal::kNoAccount, {}, "", KeeperEnd::kNoAccount, 0},
      {"no account listed", Refusal::kNone, {}, "", KeeperEnd::kNoAccount, 0},
      // An empty Songbook is written; one that holds songs is kept.
      {"Music empty",
       Refusal::kNone,
       {account("a", RunEnd::kFinished), account("b", RunEnd::kRefused, Refusal::kMusicEmpty)},
       "",
       KeeperEnd::kMusicMissing,
       2},
      {"one account failed",
       Refusal::kNone,
       {account("a", RunEnd::kFinished), account("b", RunEnd::kFailed)},
       "",
       KeeperEnd::kFailed,
       2},
      {"stopped", Refusal::kNone, {account("a", RunEnd::kStopped)}, "", KeeperEnd::kStopped, 0},
      {"the scan raised", Refusal::kNone, {}, "cannot list", KeeperEnd::kFailed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchCycle cycle;
    cycle.folder.music = "/games/Music";
    cycle.result.refused = c.refused;
    cycle.result.accounts = c.accounts;
    const KeeperUpdate u = KeeperUpdateOf(cycle, c.error);
    EXPECT_EQ(u.end, c.end);
    EXPECT_EQ(u.added, c.added);
    EXPECT_EQ(u.music, "/games/Music");
    if (c.end == KeeperEnd::kFailed) {
      ASSERT_EQ(u.failures.size(), 1u);
      EXPECT_EQ(u.failures[0], *c.error ? std::string(c.error) : "b: disk full");
    } else {
      EXPECT_TRUE(u.failures.empty());
    }
  }
}

// The keeper runs what the terminal's watch of every account runs, with the
// same settle time, first at once; its fixed folder needs looking at while
// idle only for a Music folder swapped or taken away, so less often.
TEST(KeeperWatchInputs, EveryAccountAtOnceAndARarerIdleLook) {
  TempDir docs;
  const GameFolder folder = GameFolderAt(docs.Path());
  const SetupContext setup;
  const WatchInputs in = KeeperWatchInputs(setup, setup.Choose(docs.Path()));
  const WatchInputs watch;
  ASSERT_TRUE(in.game_folder);
  EXPECT_EQ(in.game_folder(), folder);
  EXPECT_EQ(in.account, "");
  EXPECT_TRUE(in.run_first);
  EXPECT_EQ(in.forgive_hour, watch.forgive_hour);
  EXPECT_EQ(in.lock_wait_ms, watch.lock_wait_ms);
  EXPECT_EQ(in.settle_ms, watch.settle_ms);
  EXPECT_GT(in.poll_ms, watch.poll_ms);
}
#ifndef _WIN32  // a choice is remembered only where the game runs in prefixes
TEST_F(KeeperTest, KeepsTheFolderItWasGivenOrFollowsTheRememberedChoice) {
  Account("Anna");  // a folder without one is never taken by itself
  TempDir other, config;
  testing::MakeDirs(other / "The Lord of the Rings Online/Music");
  FinderEnvironment env;
  env.home = config.Path();
  env.xdg_config_home = config.Path();
  env.system_documents = docs_.Path() + "/";  // found by the search
  env.search_prefixes = true;
  const SetupContext setup(env);
  const WatchInputs found = KeeperWatchInputs(setup, setup.Choose(""));
  const WatchInputs named = KeeperWatchInputs(setup, setup.Choose(docs_.Path()));
  EXPECT_EQ(found.game_folder(), folder_);
  RememberDocuments(env, other.Path());  // chosen in the window meanwhile
  EXPECT_EQ(found.game_folder(), GameFolderAt(other.Path()));
  EXPECT_EQ(named.game_folder(), folder_);
  // Its own idle look, rarer than the terminal watch's; it waits for a lock
  // as long as it takes.
  EXPECT_EQ(found.poll_ms, kKeeperPollMs);
  EXPECT_GT(found.poll_ms, WatchInputs().poll_ms);
  EXPECT_EQ(found.lock_wait_ms, -1);
  EXPECT_TRUE(found.run_first);
}
#endif

TEST(BackgroundKeeper, TooltipsAndWhenThePlayerIsTold) {
  struct Step {
    const char* what;
    KeeperUpdate update;
    bool told;
    std::string tooltip;
  };
  KeeperUpdate fine;
  fine.added = 3;
  fine.changed = 1;
  KeeperUpdate quiet;
  KeeperUpdate cut = fine;
  cut.over_limit = 35000;
  cut.unplayable = 4;
  KeeperUpdate missing;
  missing.end = KeeperEnd::kMusicMissing;
  missing.music = "D:\\Music";
  missing.refusal = RefusalText(Refusal::kMusicMissing, GameFolder::In("D:\\", '\\'), "");
  KeeperUpdate failed;
  failed.end = KeeperEnd::kFailed;
  failed.failures = {"bob: disk full", "carol: disk full"};
  failed.failed = {"bob", "carol"};
  KeeperUpdate one_failed = failed;
  one_failed.failures.resize(1);
  one_failed.failed.resize(1);
  KeeperUpdate many_failed = failed;
  many_failed.failures.push_back("dora: disk full");
  many_failed.failed = {"bob", "carol", "dora", "ed"};
  KeeperUpdate scan_failed;
  scan_failed.end = KeeperEnd::kFailed;
  scan_failed.failures = {"cannot list"};
  KeeperUpdate stopped;
  stopped.end = KeeperEnd::kStopped;
  KeeperUpdate none;
  none.end = KeeperEnd::kNoAccount;
  const Step steps[] = {
      {"changes", fine, false, "Tunecairn: Songbooks up to date - 3 added, 1 changed at 14:05"},
      {"nothing changed", quiet, false, "Tunecairn: Songbooks up to date at 14:05"},
      {"songs beyond the game's limit and unplayable ones: said, not told", cut, false,
       "Tunecairn: Songbooks up to date - 3 added, 1 changed at 14:05 (35000 over the game's "
       "limit, 4 unplayable)"},
      {"Music goes away: told", missing, true,
       "Tunecairn: the Music folder is missing - nothing changed (14:05)"},
      {"still away: not told again", missing, false,
       "Tunecairn: the Music folder is missing - nothing changed (14:05)"},
      {"back to normal", quiet, false, "Tunecairn: Songbooks up to date at 14:05"},
      {"the same problem after a success: told again", missing, true,
       "Tunecairn: the Music folder is missing - nothing changed (14:05)"},
      {"a failure is another problem: told", failed, true,
       "Tunecairn: the updates of bob and carol failed at 14:05 - nothing changed there"},
      {"a stop keeps the last result", stopped, false,
       "Tunecairn: the updates of bob and carol failed at 14:05 - nothing changed there"},
      {"one account failed", one_failed, true,
       "Tunecairn: the update of bob failed at 14:05 - nothing changed there"},
      {"four accounts failed", many_failed, true,
       "Tunecairn: the updates of bob, carol and 2 more failed at 14:05 - nothing changed there"},
      {"the scan failed, no account", scan_failed, true,
       "Tunecairn: an update failed at 14:05 - nothing changed there"},
      {"no account", none, true, "Tunecairn: no game account yet - log in to the game once"},
  };
  BackgroundKeeper keeper;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    KeeperNotice notice;
    EXPECT_EQ(keeper.Finished(s.update, "14:05", notice), s.told);
    EXPECT_EQ(keeper.Tooltip(), s.tooltip);
    if (!s.told) continue;
    if (s.update.end == KeeperEnd::kFailed) {
      EXPECT_EQ(notice.text,
                s.update.failures.front() +
                    (s.update.failures.size() > 1
                         ? " (and " + std::to_string(s.update.failures.size() - 1) + " more)"
                         : std::string()));
    } else if (s.update.end == KeeperEnd::kMusicMissing) {
      EXPECT_EQ(
          notice.text.rfind("The Music folder \"D:\\The Lord of the Rings Online\\Music\"", 0), 0u)
          << notice.text;
    } else {
      EXPECT_FALSE(notice.text.empty());
    }
  }
}

TEST(KeeperSessionStart, StartsTheKeeperWithItsDocumentsFolder) {
  const os::SessionStart plain = KeeperSessionStart("");
  EXPECT_EQ(plain.name, "Tunecairn");
  EXPECT_EQ(plain.program, "tunecairn");
  EXPECT_EQ(plain.arguments, (std::vector<std::string>{"--background"}));
  EXPECT_EQ(plain.service, "tunecairn-watch");
  const os::SessionStart with = KeeperSessionStart("D:\\My Games");
  EXPECT_EQ(with.arguments,
            (std::vector<std::string>{"--background", "--documents", "D:\\My Games"}));
}

}  // namespace
}  // namespace tunecairn
