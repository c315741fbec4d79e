// The watch cycle: the accounts and the game folder as they are at each
// cycle.
#include "run/watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "gamefolders/game_folders.h"
#include "run/account_files.h"
#include "support/temp_dir.h"

namespace tunecairn {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// Two documents folders, each with the game's folder, an account and tunes.
class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (testing::TempDir* d : {&one_, &two_}) {
      const std::string game = *d / "The Lord of the Rings Online";
      WriteFile(game + "/Music/x.abc", std::string("X:1\nT:") + Title(*d) + "\n");
      testing::MakeDirs(game + "/PluginData/a");
    }
    current_ = GameFolderAt(one_.Path());
    in_.game_folder = [this] { return current_; };
  }
  // A tune title telling the two folders apart.
  const char* Title(const testing::TempDir& d) const { return &d == &one_ ? "In one" : "In two"; }
  std::string Data(const testing::TempDir& d, const std::string& account) {
    return ReadFile(PluginDataPath(AccountFolderPath(GameFolderAt(d.Path()), account)));
  }
  // Short waits, and a guard that ends a watch the test did not end itself.
  WatchHooks Guarded(int settle_ms, bool run_first) {
    in_.poll_ms = 20;
    in_.settle_ms = settle_ms;
    in_.run_first = run_first;
    WatchHooks wh;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    wh.end = [deadline] { return std::chrono::steady_clock::now() > deadline; };
    return wh;
  }
  static std::vector<std::string> Served(const WatchCycle& c) {
    std::vector<std::string> out;
    for (const AccountResult& r : c.result.accounts)
      if (r.outcome.end == RunEnd::kFinished) out.push_back(r.account);
    return out;
  }

  testing::TempDir one_, two_;
  GameFolder current_;
  WatchInputs in_;
};

TEST_F(WatchTest, EachCycleListsTheAccountsAgain) {
  WatchCycle c = RunWatchCycle(in_, {});
  EXPECT_EQ(Served(c), std::vector<std::string>{"a"});
  // Logged in for the first time while the watch runs: served at the next cycle.
  testing::MakeDirs(one_ / "The Lord of the Rings Online/PluginData/b");
  c = RunWatchCycle(in_, {});
  EXPECT_EQ(Served(c), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(Data(one_, "b").find(Title(one_)), std::string::npos);
  // Deleted meanwhile: left alone, never made again.
  testing::RemoveTree(one_ / "The Lord of the Rings Online/PluginData/a");
  WriteFile(one_ / "The Lord of the Rings Online/Music/y.abc", "X:1\n");
  c = RunWatchCycle(in_, {});
  EXPECT_EQ(Served(c), std::vector<std::string>{"b"});
  EXPECT_FALSE(Exists(one_ / "The Lord of the Rings Online/PluginData/a"));
}

TEST_F(WatchTest, OneNamedAccountGoneIsRefusedNotMadeAgain) {
  in_.account = "a";
  EXPECT_EQ(Served(RunWatchCycle(in_, {})), std::vector<std::string>{"a"});
  testing::RemoveTree(one_ / "The Lord of the Rings Online/PluginData/a");
  const WatchCycle c = RunWatchCycle(in_, {});
  ASSERT_EQ(c.result.accounts.size(), 1u);
  EXPECT_EQ(c.result.accounts[0].outcome.refused, Refusal::kNoAccount);
  EXPECT_FALSE(Exists(one_ / "The Lord of the Rings Online/PluginData/a"));
}

TEST_F(WatchTest, TheGameFolderIsTakenAsItIsAtEachCycle) {
  EXPECT_EQ(RunWatchCycle(in_, {}).folder, GameFolderAt(one_.Path()));
  current_ = GameFolderAt(two_.Path());  // the player chose another folder
  const WatchCycle c = RunWatchCycle(in_, {});
  EXPECT_EQ(c.folder, GameFolderAt(two_.Path()));
  EXPECT_EQ(Served(c), std::vector<std::string>{"a"});
  EXPECT_NE(Data(two_, "a").find(Title(two_)), std::string::npos);
  // Its Music folder missing: nothing is run there.
  testing::RemoveTree(two_ / "The Lord of the Rings Online/Music");
  const std::string before = Data(two_, "a");
  EXPECT_EQ(RunWatchCycle(in_, {}).result.refused, Refusal::kMusicMissing);
  EXPECT_EQ(Data(two_, "a"), before);
}

// While nothing changes the game folder is looked at every poll: the settle
// time, here longer than the guard, only follows a change.
TEST_F(WatchTest, AFolderChosenWhileWaitingIsWatchedAndServedAtOnce) {
  std::vector<GameFolder> watched;
  std::vector<GameFolder> served;
  WatchHooks wh = Guarded(/*settle_ms=*/30000, /*run_first=*/false);
  wh.watching = [&](const GameFolder& f, const std::string&) {
    watched.push_back(f);
    current_ = GameFolderAt(two_.Path());  // chosen while the watch waits
  };
  wh.cycle_end = [&](const WatchCycle& c, const std::string& error) {
    EXPECT_EQ(error, "");
    served.push_back(c.folder);
    return false;
  };
  Watch(in_, {}, wh);
  ASSERT_EQ(watched.size(), 2u);
  EXPECT_EQ(watched[0], GameFolderAt(one_.Path()));
  EXPECT_EQ(watched[1], GameFolderAt(two_.Path()));
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0], GameFolderAt(two_.Path()));
  EXPECT_TRUE(Exists(PluginDataPath(AccountFolderPath(GameFolderAt(two_.Path()), "a"))));
  EXPECT_FALSE(Exists(PluginDataPath(AccountFolderPath(GameFolderAt(one_.Path()), "a"))));
}

TEST_F(WatchTest, AChangeBelowMusicIsServedOnceItSettles) {
  int cycles = 0;
  WatchHooks wh = Guarded(100, /*run_first=*/false);
  wh.watching = [&](const GameFolder& f, const std::string&) {
    WriteFile(f.music + "/new.abc", "X:1\nT:New\n");
  };
  wh.cycle_end = [&](const WatchCycle& c, const std::string&) {
    ++cycles;
    EXPECT_EQ(Served(c), std::vector<std::string>{"a"});
    return false;
  };
  Watch(in_, {}, wh);
  EXPECT_EQ(cycles, 1);
  EXPECT_NE(Data(one_, "a").find("\"New\""), std::string::npos);
}

TEST_F(WatchTest, AfterTheFirstCycleOnlyTheFoldersThatChangedAreListed) {
  std::vector<bool> listed_changes;
  WatchHooks wh = Guarded(100, /*run_first=*/true);
  const std::string music = one_ / "The Lord of the Rings Online/Music";
  wh.cycle_end = [&](const WatchCycle& c, const std::string&) {
    listed_changes.push_back(c.listed_changes);
    if (listed_changes.size() == 1) WriteFile(music + "/Band/new.abc", "X:1\nT:New\n");
    return listed_changes.size() < 2;
  };
  Watch(in_, {}, wh);
  EXPECT_EQ(listed_changes, (std::vector<bool>{false, !os::kCodePageNames}))
      << "the system's folder watch names what changed (Windows' under Wine does not)";
  EXPECT_NE(Data(one_, "a").find("\"New\""), std::string::npos);
}

// While Music is away the watch looks above it: a Music folder moved away
// and another one made in its place is served as soon as it is there.
TEST_F(WatchTest, MusicGoneAndBackIsServedOnItsReturn) {
  const std::string music = one_ / "The Lord of the Rings Online/Music";
  std::vector<std::string> seen;
  WatchHooks wh = Guarded(50, /*run_first=*/true);
  wh.cycle_end = [&](const WatchCycle& c, const std::string& error) {
    EXPECT_EQ(error, "");
    const bool refused = c.result.refused == Refusal::kMusicMissing;
    for (const AccountResult& r : c.result.accounts) EXPECT_EQ(r.outcome.error, "");
    seen.push_back(refused ? "refused" : "served");
    if (seen.size() == 1 && !refused) {
      EXPECT_EQ(std::rename(music.c_str(), (music + ".away").c_str()), 0);
    } else if (refused && Exists(PluginDataPath(AccountFolderPath(c.folder, "a")))) {
      WriteFile(music + "/back.abc", "X:1\nT:Back again\n");
    } else if (!refused && Data(one_, "a").find("Back again") != std::string::npos) {
      return false;
    }
    return true;
  };
  Watch(in_, {}, wh);
  std::string all;
  for (const std::string& e : seen) all += e + " ";
  ASSERT_GE(seen.size(), 3u) << all;
  EXPECT_EQ(seen.front(), "served");
  EXPECT_EQ(seen[1], "refused");
  EXPECT_EQ(seen.back(), "served");
  EXPECT_NE(Data(one_, "a").find("Back again"), std::string::npos);
}

// A Music folder replaced by another (a copy moved in its place) is watched
// from then on: a tune saved in the new one later is served.
TEST_F(WatchTest, AMusicFolderSwappedForAnotherIsWatchedFromThenOn) {
  const std::string music = one_ / "The Lord of the Rings Online/Music";
  WriteFile(music + ".new/x.abc", "X:1\nT:Swapped in\n");
  bool swapped = false, saved = false;
  WatchHooks wh = Guarded(50, /*run_first=*/true);
  wh.cycle_end = [&](const WatchCycle&, const std::string& error) {
    EXPECT_EQ(error, "");
    const std::string data = Data(one_, "a");
    if (!swapped) {
      swapped = true;
      EXPECT_EQ(std::rename(music.c_str(), (music + ".old").c_str()), 0);
      EXPECT_EQ(std::rename((music + ".new").c_str(), music.c_str()), 0);
    } else if (!saved && data.find("Swapped in") != std::string::npos) {
      saved = true;
      WriteFile(music + "/later.abc", "X:1\nT:Saved later\n");
    } else if (data.find("Saved later") != std::string::npos) {
      return false;
    }
    return true;
  };
  Watch(in_, {}, wh);
  EXPECT_TRUE(saved);
  EXPECT_NE(Data(one_, "a").find("Saved later"), std::string::npos);
}

// The watch is set before its first run: a tune saved while that run goes
// (here from its progress hook, after Music was listed) gets a run of its own.
TEST_F(WatchTest, ATuneSavedDuringTheFirstRunGetsARunOfItsOwn) {
  const std::string music = one_ / "The Lord of the Rings Online/Music";
  int cycles = 0;
  RunHooks hooks;
  hooks.progress = [&](int32_t, int32_t) {
    if (cycles == 0 && !Exists(music + "/during.abc"))
      WriteFile(music + "/during.abc", "X:1\nT:Saved during the first run\n");
  };
  WatchHooks wh = Guarded(50, /*run_first=*/true);
  wh.cycle_end = [&](const WatchCycle& c, const std::string& error) {
    EXPECT_EQ(error, "");
    EXPECT_EQ(Served(c), std::vector<std::string>{"a"});
    ++cycles;
    return Data(one_, "a").find("Saved during the first run") == std::string::npos;
  };
  Watch(in_, hooks, wh);
  ASSERT_TRUE(Exists(music + "/during.abc"));
  EXPECT_EQ(cycles, 2);
  EXPECT_NE(Data(one_, "a").find("Saved during the first run"), std::string::npos);
}

#ifndef _WIN32
// Music a link to a card: the card out leaves the link dangling and the
// watch refuses; the card back (nothing changes in the folder holding the
// link) is noticed and served.
TEST_F(WatchTest, MusicLinkedToACardTakenOutAndPutBack) {
  const std::string music = one_ / "The Lord of the Rings Online/Music";
  const std::string card = two_ / "card", away = two_ / "card.out";
  ASSERT_EQ(std::rename(music.c_str(), card.c_str()), 0);
  ASSERT_EQ(symlink(card.c_str(), music.c_str()), 0);
  std::vector<std::string> seen;
  WatchHooks wh = Guarded(50, /*run_first=*/true);
  wh.cycle_end = [&](const WatchCycle& c, const std::string& error) {
    EXPECT_EQ(error, "");
    const bool refused = c.result.refused == Refusal::kMusicMissing;
    seen.push_back(refused ? "refused" : "served");
    if (seen.size() == 1) {
      EXPECT_EQ(std::rename(card.c_str(), away.c_str()), 0);
    } else if (refused) {
      WriteFile(away + "/while-out.abc", "X:1\nT:Saved while out\n");
      EXPECT_EQ(std::rename(away.c_str(), card.c_str()), 0);
    } else {
      return false;
    }
    return true;
  };
  Watch(in_, {}, wh);
  std::string all;
  for (const std::string& e : seen) all += e + " ";
  EXPECT_EQ(all, "served refused served ");
  EXPECT_NE(Data(one_, "a").find("Saved while out"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

// Changes that keep coming, one every `every_ms` on a clock of the watcher's
// own that only its waits move on: no real time passes. After `until_ms`
// the stream stops, so that a watch that never looks at `end` still returns.
class StreamingWatcher : public os::FolderWatcher {
 public:
  StreamingWatcher(int64_t& now, int64_t every_ms, int64_t until_ms)
      : now_(now), every_ms_(every_ms), until_ms_(until_ms) {}
  bool Wait(int timeout_ms) override {
    const int64_t next = (now_ / every_ms_ + 1) * every_ms_;
    if (next <= until_ms_ && next <= now_ + timeout_ms) {
      now_ = next;
      return true;
    }
    now_ += timeout_ms;
    return false;
  }
  std::string Note() const override { return ""; }

 private:
  int64_t& now_;
  const int64_t every_ms_, until_ms_;
};

// Ctrl+C or a stop of the service while tunes keep being saved: the watch
// ends within a poll time of the request, without waiting for the changes
// to settle and without a run.
TEST_F(WatchTest, AnEndRequestedWhileChangesStreamInEndsTheWatchWithinAPollTime) {
  struct Case {
    int64_t every_ms, end_at_ms;
  } cases[] = {
      {10, 5000},    // changes far closer than the settle time
      {1900, 5701},  // further apart than a poll time: a wait must not run on to the next
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every_ms);
    int64_t now = 0;
    in_.settle_ms = 2000;
    in_.poll_ms = 1000;
    in_.run_first = false;
    in_.watch_folder = [&](const std::string&) {
      return std::make_unique<StreamingWatcher>(now, c.every_ms, 600000);
    };
    int cycles = 0;
    WatchHooks wh;
    wh.end = [&] { return now >= c.end_at_ms; };
    wh.cycle_end = [&](const WatchCycle&, const std::string&) { return ++cycles < 1000; };
    Watch(in_, {}, wh);
    EXPECT_GE(now, c.end_at_ms);
    EXPECT_LE(now, c.end_at_ms + in_.poll_ms);
    EXPECT_EQ(cycles, 0);
  }
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

// The game makes an account folder at a player's first log-in: the watch
// serves it with nothing changed in Music.
TEST_F(WatchTest, AnAccountMadeWhileWaitingIsServedWithoutAChangeInMusic) {
  int cycles = 0;
  WatchHooks wh = Guarded(100, /*run_first=*/true);
  wh.cycle_end = [&](const WatchCycle& c, const std::string&) {
    ++cycles;
    if (cycles == 1) {
      EXPECT_EQ(Served(c), std::vector<std::string>{"a"});
      testing::MakeDirs(one_ / "The Lord of the Rings Online/PluginData/b");
      return true;
    }
    EXPECT_EQ(Served(c), (std::vector<std::string>{"a", "b"}));
    return false;
  };
  Watch(in_, {}, wh);
  EXPECT_EQ(cycles, 2);
  EXPECT_NE(Data(one_, "b").find("In one"), std::string::npos);
}

// A failed update (its data file cannot be replaced) is tried again on its
// own after each wait of retry_ms, and then only at a change.
TEST_F(WatchTest, AFailedUpdateIsTriedAgainAfterEachRetryWait) {
  const std::string held =
      PluginDataPath(AccountFolderPath(GameFolderAt(one_.Path()), "a"));  // a folder in its place
  testing::MakeDirs(held + "/in the way");
  int cycles = 0, failed = 0;
  std::chrono::steady_clock::time_point last;
  WatchHooks wh = Guarded(100, /*run_first=*/true);
  in_.retry_ms = {30, 60};
  wh.cycle_end = [&](const WatchCycle& c, const std::string&) {
    ++cycles;
    last = std::chrono::steady_clock::now();
    if (!c.result.accounts.empty() && c.result.accounts[0].outcome.end == RunEnd::kFailed) ++failed;
    return true;
  };
  const auto guard = wh.end;
  wh.end = [&] {
    // Quiet for long past the last wait: no further try is coming.
    return guard() ||
           (cycles > 0 && std::chrono::steady_clock::now() - last > std::chrono::milliseconds(600));
  };
  Watch(in_, {}, wh);
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(cycles, 3);

  // Once it works again, nothing is tried again without a change.
  testing::RemoveTree(held);
  cycles = failed = 0;
  Watch(in_, {}, wh);
  EXPECT_EQ(cycles, 1);
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace tunecairn
