// The run layer on small trees: one run, several accounts, the dry run, the
// library check, the accounts and the two files' commit.
#include "run/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "catalogue/find_utc.h"
#include "catalogue/folder_prefetch.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/background_task.h"
#include "common/errors.h"
#include "database/data_files.h"
#include "database/database_lines.h"
#include "database/written_stamp.h"
#include "gamefolders/game_folders.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "run/account_files.h"
#include "run/dry_run.h"
#include "run/library_check.h"
#include "run/several_accounts.h"
#include "run/songbook_limit.h"
#include "run/status_texts.h"
#include "run/watch.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/plugin_model.h"
#endif

namespace tunecairn {
namespace {

using testing::ReadFile;
using testing::WriteFile;

constexpr int64_t kT0 = 1299320136;
#ifdef _WIN32
constexpr int kHeldCode = 32;  // ERROR_SHARING_VIOLATION
#else
constexpr int kHeldCode = EBUSY;
#endif

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = docs_ / "The Lord of the Rings Online";
    testing::MakeDirs(game_ + "/Music");
    folder_ = GameFolderAt(docs_.Path());
  }
  void Tune(const std::string& rel, const std::string& bytes, int64_t mtime = kT0) {
    WriteFile(game_ + "/Music/" + rel, bytes);
    testing::SetMTime(game_ + "/Music/" + rel, mtime);
  }
  // The account's folder with its "AllServers" folder; returns the latter.
  std::string Account(const std::string& name) {
    const std::string dir = AccountFolderPath(folder_, name);
    testing::MakeDirs(dir);
    return dir;
  }
  RunInputs Inputs(const std::string& account) {
    RunInputs in;
    in.folder = folder_;
    in.account = account;
    return in;
  }
  RunOutcome Run(const std::string& account, RunHooks hooks = {}) {
    return RunUpdate(Inputs(account), hooks);
  }

  testing::TempDir docs_;
  std::string game_;
  GameFolder folder_;
};

TEST_F(RunTest, CountsWhatChangedBetweenRuns) {
  const std::string acc = Account("a");
  Tune("keep.abc", "X:1\nT:Keep\n");
  Tune("change.abc", "X:1\nT:Old\n");
  Tune("gone.abc", "X:1\nT:Gone\n");
  RunOutcome first = Run("a");
  ASSERT_EQ(first.end, RunEnd::kFinished) << first.error;
  EXPECT_EQ(first.message, "Finished - 3 files checked!");
  EXPECT_EQ(first.added, 3);

  Tune("change.abc", "X:1\nT:New title\n", kT0 + 10);
  testing::RemoveTree(game_ + "/Music/gone.abc");
  Tune("new.abc", "X:2\nT:New\n");
  const RunOutcome second = Run("a");
  ASSERT_EQ(second.end, RunEnd::kFinished) << second.error;
  EXPECT_EQ(second.files, 3);
  EXPECT_EQ(second.added, 1);
  EXPECT_EQ(second.removed, 1);
  EXPECT_EQ(second.changed, 1);
  EXPECT_EQ(second.reused, 1);
  const std::string data = ReadFile(PluginDataPath(acc));
  EXPECT_NE(data.find("New title"), std::string::npos);
  EXPECT_EQ(data.find("Gone"), std::string::npos);
}

TEST_F(RunTest, StatusTextsComeInStepOrder) {
  const std::string acc = Account("a");
  Tune("t.abc", "X:1\n");
  std::vector<std::string> seen;
  RunHooks hooks;
  hooks.status = [&seen](const std::string& t) { seen.push_back(t); };
  ASSERT_EQ(Run("a", hooks).end, RunEnd::kFinished);
  EXPECT_EQ(seen, (std::vector<std::string>{kReadingDatabase, kReadingDirectories, kUpdatingTracks,
                                            kWritingDatabase, kWritingPluginData}));
}

// A run that writes nothing says so in place of the writing steps; the
// steps that do write are still announced.
TEST_F(RunTest, ARunThatChangesNothingSaysTheSongbookIsUpToDate) {
  const std::string acc = Account("a");
  Tune("t.abc", "X:1\nT:One\n");
  const std::vector<std::string> read = {kReadingDatabase, kReadingDirectories, kUpdatingTracks};
  const auto then = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = read;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  struct Case {
    const char* what;
    std::function<void()> before;
    std::vector<std::string> seen;
  };
  const std::string stamp = acc + os::kPathDelim + kStampFileName;
  const Case cases[] = {
      {"the first run", [] {}, then({kWritingDatabase, kWritingPluginData})},
      {"nothing changed", [] {}, then({kAlreadyUpToDate})},
      {"nothing changed, the stamp gone: the data file compared as it is written",
       [&] { os::RemoveFile(stamp); }, then({kWritingPluginData, kAlreadyUpToDate})},
      {"the data file edited", [&] { WriteFile(PluginDataPath(acc), "edited\r\n"); },
       then({kWritingPluginData})},
      {"a tune changed", [&] { Tune("t.abc", "X:1\nT:Two\n", kT0 + 10); },
       then({kWritingDatabase, kWritingPluginData})},
      {"nothing changed again", [] {}, then({kAlreadyUpToDate})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    std::vector<std::string> seen;
    RunHooks hooks;
    hooks.status = [&seen](const std::string& t) { seen.push_back(t); };
    const RunOutcome out = Run("a", hooks);
    ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
    EXPECT_EQ(out.message, FinishedMessage(1));
    EXPECT_EQ(seen, c.seen);
  }
}

// An empty Music folder (a mount point while the card is out): no run
// empties a Songbook that holds songs unless the player agreed to it; a run
// of an empty library with an empty Songbook still writes.
TEST_F(RunTest, NoRunEmptiesASongbookThatHoldsSongsUnasked) {
  const std::string acc = Account("a");
  const RunOutcome none = Run("a");
  ASSERT_EQ(none.end, RunEnd::kFinished) << none.error;  // nothing held, nothing lost
  Tune("a.abc", "X:1\nT:One\n");
  Tune("F/b.abc", "X:1\nT:Two\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  const std::string db = ReadFile(DatabasePath(acc)), data = ReadFile(PluginDataPath(acc));
  testing::RemoveTree(game_ + "/Music");
  testing::MakeDirs(game_ + "/Music");
  const RunOutcome kept = Run("a");
  EXPECT_EQ(kept.end, RunEnd::kRefused);
  EXPECT_EQ(kept.refused, Refusal::kMusicEmpty);
  EXPECT_EQ(kept.removed, 2);  // what emptying would take away, for the question
  EXPECT_EQ(kept.message, "Music folder empty - no data was changed!");
  EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);
  // Neither the several-accounts run nor the watch empties it.
  TuneReadCache cache;
  const AllAccountsResult all = RunAllAccounts(folder_, true, {}, cache);
  ASSERT_EQ(all.accounts.size(), 1u);
  EXPECT_EQ(all.accounts[0].outcome.refused, Refusal::kMusicEmpty);
  WatchInputs watch;
  watch.game_folder = [this] { return folder_; };
  const WatchCycle cycle = RunWatchCycle(watch, {});
  ASSERT_EQ(cycle.result.accounts.size(), 1u);
  EXPECT_EQ(cycle.result.accounts[0].outcome.refused, Refusal::kMusicEmpty);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);

  RunInputs agreed = Inputs("a");
  agreed.allow_empty = true;
  const RunOutcome emptied = RunUpdate(agreed, {});
  ASSERT_EQ(emptied.end, RunEnd::kFinished) << emptied.error;
  EXPECT_EQ(emptied.removed, 2);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)).find("One"), std::string::npos);
}

TEST_F(RunTest, StopAndFailureLeaveBothFilesAsTheyWere) {
  const std::string acc = Account("a");
  WriteFile(DatabasePath(acc), "old db\r\n");
  WriteFile(PluginDataPath(acc), "old data\r\n");
  Tune("a.abc", "X:1\n");
  Tune("b.abc", "X:2\n");

  RunHooks stop;
  stop.stop = [] { return true; };
  const RunOutcome stopped = Run("a", stop);
  EXPECT_EQ(stopped.end, RunEnd::kStopped);
  EXPECT_EQ(stopped.message, kStoppedMessage);

  // A failure once both new files are written, before they are put in place.
  RunHooks fail;
  fail.status = [](const std::string& text) {
    if (text == kWritingPluginData) throw std::runtime_error("the disk went away");
  };
  const RunOutcome failed = Run("a", fail);
  EXPECT_EQ(failed.end, RunEnd::kFailed);
  EXPECT_EQ(failed.error, "the disk went away");

  EXPECT_EQ(ReadFile(DatabasePath(acc)), "old db\r\n");
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), "old data\r\n");
  EXPECT_EQ(testing::ListFolder(acc), "SongbookData.csv SongbookData.plugindata");
}

TEST_F(RunTest, AnUnreadableDatabaseFailsTheRunInsteadOfCrashing) {
  const std::string acc = Account("a");
  testing::MakeDirs(DatabasePath(acc) + "/x");  // a folder where the database should be
  const RunOutcome out = Run("a");
  EXPECT_EQ(out.end, RunEnd::kFailed);
  EXPECT_FALSE(out.error.empty());
}

// A run of several accounts lists the Music folder once, then waits for each
// account's lock: when it had to wait, the other update may have written a
// newer Songbook, so the folder is listed again. A tune saved while it waited
// (and one changed then) is never lost.
TEST_F(RunTest, ARunThatWaitedForTheLockListsTheMusicFolderAgain) {
  const std::string acc = Account("a");
  Tune("one.abc", "X:1\nT:One\n");
  Tune("changed.abc", "X:1\nT:Before\n");
  TuneReadCache warm;  // the same file read for another account before the wait
  ASSERT_EQ(RunAllAccounts(folder_, true, {}, warm).accounts.at(0).outcome.end, RunEnd::kFinished);
  std::unique_ptr<os::FolderLock> held;
  ASSERT_EQ(os::FolderLock::TryLock(acc, kLockFileName, held), os::FolderLock::Result::kLocked);
  RunHooks hooks;
  hooks.lock_wait = [&](bool waiting) {
    if (!waiting) return;
    // The other update saves its tunes and ends.
    Tune("two.abc", "X:1\nT:Saved meanwhile\n");
    Tune("changed.abc", "X:1\nT:After\n", kT0 + 100);
    held.reset();
  };
  const AllAccountsResult all = RunAllAccounts(folder_, true, hooks, warm);
  ASSERT_EQ(all.accounts.size(), 1u);
  ASSERT_EQ(all.accounts[0].outcome.end, RunEnd::kFinished) << all.accounts[0].outcome.error;
  const std::string data = ReadFile(PluginDataPath(acc));
  EXPECT_NE(data.find("\"Saved meanwhile\""), std::string::npos);
  EXPECT_NE(data.find("\"After\""), std::string::npos);
  EXPECT_EQ(data.find("\"Before\""), std::string::npos);
}

TEST_F(RunTest, ARunWaitsForAnotherUpdateOfTheSameAccount) {
  const std::string acc = Account("a");
  Tune("t.abc", "X:1\n");
  std::unique_ptr<os::FolderLock> held;
  ASSERT_EQ(os::FolderLock::TryLock(acc, kLockFileName, held), os::FolderLock::Result::kLocked);
  std::vector<std::string> seen;
  RunHooks hooks;
  hooks.status = [&seen](const std::string& t) { seen.push_back(t); };
  std::vector<bool> waits;
  hooks.lock_wait = [&waits](bool w) { waits.push_back(w); };

  // Too long a wait fails, and says why; nothing is written.
  RunInputs in = Inputs("a");
  in.lock_wait_ms = 200;
  RunOutcome out = RunUpdate(in, hooks);
  EXPECT_EQ(out.end, RunEnd::kFailed);
  EXPECT_NE(out.error.find("Another update of a has not finished"), std::string::npos) << out.error;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "Waiting for another update of a...");
  EXPECT_EQ(waits, (std::vector<bool>{true, false}));
  EXPECT_FALSE(testing::Exists(DatabasePath(acc)));

  // Stop ends the wait.
  hooks.stop = [] { return true; };
  in.lock_wait_ms = -1;
  EXPECT_EQ(RunUpdate(in, hooks).end, RunEnd::kStopped);
  hooks.stop = nullptr;

  // Once the other update ends, the waiting run goes on.
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.reset();
  });
  out = RunUpdate(in, hooks);
  release.join();
  EXPECT_EQ(out.end, RunEnd::kFinished) << out.error;
  EXPECT_TRUE(testing::Exists(PluginDataPath(acc)));
}

// Another update of the account cannot begin from the database's load
// until both files are in place: at every later step the lock is held.
TEST_F(RunTest, TheAccountStaysLockedUntilBothFilesAreInPlace) {
  const std::string acc = Account("a");
  Tune("t.abc", "X:1\nT:One\n");
  std::vector<std::string> free_at;
  int tried = 0;
  const auto try_lock = [&](const std::string& when) {
    ++tried;
    std::unique_ptr<os::FolderLock> other;
    if (os::FolderLock::TryLock(acc, kLockFileName, other) != os::FolderLock::Result::kBusy)
      free_at.push_back(when);
  };
  RunHooks hooks;
  hooks.status = [&](const std::string& text) { try_lock(text); };
  hooks.pass_begin = [&](int32_t) { try_lock("pass begins"); };
  hooks.pass_end = [&] { try_lock("pass ends"); };
  const RunOutcome out = Run("a", hooks);
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
  EXPECT_TRUE(free_at.empty()) << "free at: " << free_at.front();
  EXPECT_EQ(tried, 7);
  // Once the run has ended, the next one may begin at once.
  try_lock("after the run");
  EXPECT_EQ(free_at, std::vector<std::string>{"after the run"});
}

TEST_F(RunTest, ReadingOnSeveralThreadsGivesTheSameFilesAndLeftOutList) {
  const auto tune = [this](int i) {
    Tune("F" + std::to_string(i % 7) + "/t" + std::to_string(i) + ".abc",
         "X:" + std::to_string(i) + "\nT:Tune " + std::to_string(i) + "\n" +
             std::string(static_cast<size_t>(i) * 13, 'x'));
  };
  for (int i = 0; i < 300; ++i) tune(i);
  std::string files[2];
  std::vector<std::string> left_out[2];
  int round = 0;
  for (const char* threads : {"1", "6"}) {
    SCOPED_TRACE(threads);
    const auto saved = testing::SetEnv("TUNECAIRN_THREADS", threads);
    const std::string acc = Account(std::string("t") + threads);
    const RunOutcome out = Run(std::string("t") + threads);
    EXPECT_EQ(out.end, RunEnd::kFinished) << out.error;
    files[round] = ReadFile(DatabasePath(acc)) + ReadFile(PluginDataPath(acc));
    // Two files that cannot be read, on a run that reads every file: both
    // are left out, in the pass's order, and the run finishes.
    RunHooks vanish;
    vanish.pass_begin = [this](int32_t) {
      testing::RemoveTree(game_ + "/Music/F5/t299.abc");
      testing::RemoveTree(game_ + "/Music/F0/t7.abc");
    };
    Account(std::string("fresh") + threads);
    const RunOutcome fresh = Run(std::string("fresh") + threads, vanish);
    EXPECT_EQ(fresh.end, RunEnd::kFinished) << fresh.error;
    for (const LeftOutEntry& e : fresh.left_out) left_out[round].push_back(e.path);
    tune(7);
    tune(299);
    testing::SetEnv("TUNECAIRN_THREADS", saved ? saved->c_str() : nullptr);
    ++round;
  }
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(left_out[0], (std::vector<std::string>{"/F0/t7.abc", "/F5/t299.abc"}));
  EXPECT_EQ(left_out[1], left_out[0]);
}

// A new tune that cannot be read leaves the list before the run writes it;
// the unchanged songs after it keep their own tracks, whichever way the pass
// reads files (itself, or through the read cache several accounts share).
TEST_F(RunTest, AnUnreadableNewTuneBeforeReusedOnesLeavesTheirTracksAlone) {
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared read cache" : "read directly");
    const std::string name = shared ? "shared" : "direct";
    TuneReadCache cache;
    const std::string acc = Account(name);
    testing::RemoveTree(game_ + "/Music");
    for (const char* t : {"b", "c", "d"})
      Tune(std::string(t) + ".abc", std::string("X:1\nT:Tune ") + t + "\n");
    RunInputs in = Inputs(name);
    if (shared) in.cache = &cache;
    ASSERT_EQ(RunUpdate(in, {}).end, RunEnd::kFinished);
    const std::string db = ReadFile(DatabasePath(acc)), data = ReadFile(PluginDataPath(acc));
    Tune("a.abc", "X:1\nT:Unreadable\n");
    RunHooks hooks;
    hooks.pass_begin = [this](int32_t) {  // a folder in its place cannot be opened, by root too
      testing::RemoveTree(game_ + "/Music/a.abc");
      testing::MakeDirs(game_ + "/Music/a.abc");
    };
    const RunOutcome out = RunUpdate(in, hooks);
    ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
    EXPECT_EQ(out.reused, 3);
    ASSERT_EQ(out.left_out.size(), 1u);
    EXPECT_EQ(out.left_out[0].path, "/a.abc");
    EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
    EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);
    testing::RemoveTree(game_ + "/Music/a.abc");
  }
}

// A folder that cannot be listed (a flaky card's I/O error, at the start of
// its listing or partway) keeps the songs the cache knew in it and below
// it, and is named; a folder that is really gone loses them.
TEST_F(RunTest, AFolderThatCannotBeListedKeepsItsKnownSongs) {
#ifdef _WIN32
  constexpr int kFlaky = 1117;  // ERROR_IO_DEVICE
#else
  constexpr int kFlaky = EIO;
#endif
  struct Case {
    const char* what;
    const char* failing;  // the folder whose listing fails, below Music
    size_t after;         // entries listed before it fails
    bool known;           // the cache knew its songs
  };
  const Case cases[] = {
      {"at the start", "Reels", 0, true},
      {"partway", "Reels", 1, true},
      {"a folder above", "Reels/Slow", 0, true},  // then only Slow's songs are at stake
      {"with nothing known", "Reels", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RemoveTree(game_ + "/Music");
    const std::string name = std::string("acc") + std::to_string(&c - cases);
    const std::string acc = Account(name);
    for (const char* t :
         {"Reels/r1.abc", "Reels/r2.abc", "Reels/r3.abc", "Reels/Slow/s.abc", "Jigs/j.abc"})
      Tune(t, std::string("X:1\nT:Title of ") + t + "\n");
    if (c.known) {
      ASSERT_EQ(Run(name).end, RunEnd::kFinished);
    }
    const std::string db = c.known ? ReadFile(DatabasePath(acc)) : std::string();
    Tune("Jigs/j.abc", "X:1\nT:Jig, edited\n", kT0 + 60);
    Tune("Reels/Slow/new.abc", "X:2\nT:Not seen yet\n");
    std::string failing = folder_.music + os::kPathDelim + c.failing;
    os::ReplaceChar(failing, '/', os::kPathDelim);  // as the scan names it
    listing_seams.fail = [&](const std::string& folder, size_t entries) {
      return folder == failing && entries == c.after ? kFlaky : 0;
    };
    // A dry run meanwhile sees no song of the folder gone.
    const DryRunReport dry = DryRun(Inputs(name), {});
    std::string changes;
    for (const std::string& line : dry.lines) changes += line + "\n";
    EXPECT_TRUE(!c.known || changes.find("- /Reels") == std::string::npos) << changes;
    const RunOutcome out = Run(name);
    listing_seams.fail = nullptr;
    ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
    const std::string data = ReadFile(PluginDataPath(acc));
    EXPECT_NE(data.find("\"Jig, edited\""), std::string::npos);
    // What a listing cut short did give is taken.
    EXPECT_TRUE(c.after > 0 || data.find("Not seen yet") == std::string::npos);
    EXPECT_EQ(out.removed, 0);
    const std::string rel = "/" + std::string(c.failing) + "/";
    std::string named;
    for (const LeftOutEntry& e : out.left_out)
      if (e.path == rel) named = e.reason;
    EXPECT_EQ(named, "the folder cannot be listed: " + os::ErrorText(kFlaky) +
                         (c.known ? " (its last known tunes are kept)" : ""));
    if (!c.known) {
      EXPECT_EQ(data.find("Title of Reels"), std::string::npos);
      continue;
    }
    for (const char* t : {"Reels/r1.abc", "Reels/r2.abc", "Reels/r3.abc", "Reels/Slow/s.abc"})
      EXPECT_NE(data.find(std::string("\"Title of ") + t + "\""), std::string::npos) << t;
    // The kept songs' lines stay as they were: a later run reads them again
    // only when they changed.
    const std::string now = ReadFile(DatabasePath(acc));
    for (const char* t : {"r1.abc", "r2.abc", "r3.abc", "s.abc"}) {
      const size_t was = db.find(std::string("\"") + t + "\"");
      ASSERT_NE(was, std::string::npos);
      const size_t begin = db.rfind('\n', was) + 1;
      EXPECT_NE(now.find(db.substr(begin, db.find('\n', was) - begin)), std::string::npos) << t;
    }
    // Listed again, the folder is as it is: a tune gone meanwhile goes.
    testing::RemoveTree(game_ + "/Music/Reels/r2.abc");
    const RunOutcome again = Run(name);
    ASSERT_EQ(again.end, RunEnd::kFinished) << again.error;
    EXPECT_TRUE(again.left_out.empty());
    EXPECT_EQ(again.removed, 1);
    EXPECT_NE(ReadFile(PluginDataPath(acc)).find("Not seen yet"), std::string::npos);
  }
}

// A tune file that cannot be read (held open elsewhere, root-only) is left
// out and named; the others are updated, and the cache's tracks for it stay.
TEST_F(RunTest, AnUnreadableTuneIsLeftOutAndKeepsItsKnownTracks) {
  const std::string acc = Account("a");
  Tune("known.abc", "X:1\nT:Known\n");
  Tune("other.abc", "X:1\nT:Other\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  const auto line_of = [&acc](const std::string& name) {
    const std::string db = ReadFile(DatabasePath(acc));
    const size_t at = db.find("\"" + name + "\"");
    if (at == std::string::npos) return std::string();
    const size_t begin = db.rfind('\n', at);
    return db.substr(begin == std::string::npos ? 0 : begin + 1,
                     db.find('\r', at) - (begin == std::string::npos ? 0 : begin + 1));
  };
  const std::string known_line = line_of("known.abc");
  ASSERT_NE(known_line.find("\"Known\""), std::string::npos) << known_line;

  Tune("known.abc", "X:1\nT:Changed meanwhile\n", kT0 + 60);
  Tune("new.abc", "X:2\nT:New\n");
  Tune("other.abc", "X:1\nT:Other, edited\n", kT0 + 60);
  // A folder in a file's place cannot be opened as one, also by root.
  const auto block = [this] {
    for (const char* name : {"known.abc", "new.abc"}) {
      testing::RemoveTree(game_ + "/Music/" + name);
      testing::MakeDirs(game_ + "/Music/" + name);
    }
  };
  RunHooks hooks;
  hooks.pass_begin = [&](int32_t) { block(); };
  const RunOutcome out = Run("a", hooks);
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
  EXPECT_EQ(out.message, "Finished - 3 files checked!");
  EXPECT_EQ(out.changed, 1);  // other.abc
  EXPECT_EQ(out.added, 0);
  EXPECT_EQ(out.removed, 0);
  ASSERT_EQ(out.left_out.size(), 2u);
  EXPECT_EQ(out.left_out[0].path, "/known.abc");
  EXPECT_EQ(out.left_out[0].reason.rfind("the file cannot be read: ", 0), 0u)
      << out.left_out[0].reason;
  EXPECT_NE(out.left_out[0].reason.find("(its last known tunes are kept)"), std::string::npos);
  EXPECT_EQ(out.left_out[1].path, "/new.abc");
  EXPECT_EQ(out.left_out[1].reason.find("kept"), std::string::npos) << out.left_out[1].reason;
  const std::string data = ReadFile(PluginDataPath(acc));
  EXPECT_NE(data.find("\"Known\""), std::string::npos);
  EXPECT_NE(data.find("\"Other, edited\""), std::string::npos);
  EXPECT_EQ(data.find("\"New\""), std::string::npos);
  // The old time and size stay with the kept tracks, so the file is tried
  // again next time.
  EXPECT_EQ(line_of("known.abc"), known_line);
  EXPECT_EQ(line_of("new.abc"), "");

  // A dry run meanwhile sees no change, and names both.
  const auto unblock = [this] {
    testing::RemoveTree(game_ + "/Music/known.abc");
    testing::RemoveTree(game_ + "/Music/new.abc");
    Tune("known.abc", "X:1\nT:Changed meanwhile\n", kT0 + 60);
    Tune("new.abc", "X:2\nT:New\n");
  };
  unblock();
  const DryRunReport dry = DryRun(Inputs("a"), hooks);
  EXPECT_TRUE(dry.lines.empty()) << dry.lines.front();
  EXPECT_EQ(dry.left_out.size(), 2u);

  // --check words it as the run's list does.
  unblock();
  RunHooks check_hooks;
  check_hooks.status = [&](const std::string& text) {
    if (text == kCheckingTunes) block();
  };
  const LibraryCheck check = CheckLibrary(folder_, check_hooks);
  EXPECT_EQ(std::count_if(check.findings.begin(), check.findings.end(),
                          [](const std::string& f) {
                            return f.rfind("/known.abc: left out: the file cannot be read: ", 0) ==
                                   0;
                          }),
            1);

  // Readable again: the next run takes it in.
  unblock();
  const RunOutcome again = Run("a");
  ASSERT_EQ(again.end, RunEnd::kFinished) << again.error;
  EXPECT_TRUE(again.left_out.empty());
  EXPECT_EQ(again.changed, 1);
  EXPECT_EQ(again.added, 1);
  EXPECT_NE(ReadFile(PluginDataPath(acc)).find("\"Changed meanwhile\""), std::string::npos);
}

TEST_F(RunTest, ARunThatChangesNothingLeavesBothFilesUntouched) {
  const std::string acc = Account("a");
  Tune("a.abc", "X:1\nT:A\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  testing::SetMTime(DatabasePath(acc), kT0);
  testing::SetMTime(PluginDataPath(acc), kT0);
  const std::string before = testing::ListFolder(acc);
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  EXPECT_EQ(testing::ListFolder(acc), before);
  // The time stamps stayed: a folder listing still reports kT0 for both.
  TSearchRec rec;
  ASSERT_EQ(FindFirstUtc(acc + os::kPathDelim + "*", 0, rec), 0);
  int seen = 0;
  do {
    if (rec.EntryName == kDatabaseFileName || rec.EntryName == kPluginDataFileName) {
      EXPECT_EQ(rec.SystemData.mtime_unix, kT0) << rec.EntryName;
      ++seen;
    }
  } while (FindNextUtc(rec) == 0);
  EXPECT_EQ(seen, 2);
  // A data file edited by hand is noticed and written again; the database,
  // the same as ever, is left alone.
  const std::string data = ReadFile(PluginDataPath(acc));
  std::string edited = data;
  edited.replace(edited.find("\"A\""), 3, "\"Z\"");
  WriteFile(PluginDataPath(acc), edited);
  const RunOutcome repaired = Run("a");
  ASSERT_EQ(repaired.end, RunEnd::kFinished);
  EXPECT_EQ(repaired.reused, 1);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);
  EXPECT_EQ(testing::MTime(DatabasePath(acc)), kT0);
  // A change writes both again.
  Tune("a.abc", "X:1\nT:B\n", kT0 + 100);
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  EXPECT_NE(ReadFile(PluginDataPath(acc)).find("\"B\""), std::string::npos);
}

// A run that needs no change to the database trusts a data file left as
// the last run left it, and only such a one: any other hand on either file,
// even one that puts the time back, has it made again.
TEST_F(RunTest, ADataFileIsTrustedUnreadOnlyWhileBothFilesAreAsTheLastRunLeftThem) {
  const std::string acc = Account("a");
  const std::string data_path = PluginDataPath(acc), db_path = DatabasePath(acc);
  const std::string stamp_path = acc + os::kPathDelim + kStampFileName;
  Tune("a.abc", "X:1\nT:Alpha\n");
  Tune("b.abc", "X:1\nT:Beta\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  const std::string written = ReadFile(data_path);
  // The stamp as it would be made now: the files' versions, with the fit the
  // last run counted.
  const auto stamp_now = [&](WrittenStamp& now) {
    WrittenStamp kept;
    ASSERT_TRUE(ReadStamp(stamp_path, kept));
    EXPECT_EQ(kept.fit_songs, 2);
    ASSERT_TRUE(TakeStamp(db_path, data_path, 2, 0, now));
    now.fit_songs = kept.fit_songs;
    now.fit_constants = kept.fit_constants;
    now.fit_needed = kept.fit_needed;
  };
  // Vouched for by its stamp, a data file is not even read: a stamp made to
  // vouch for a changed one keeps it.
  const auto vouch_for = [&](const std::string& bytes) {
    WriteFile(data_path, bytes);
    // Whole seconds, which a hand can put back exactly.
    testing::SetMTime(data_path, kT0);
    testing::SetMTime(db_path, kT0);
    WrittenStamp stamp;
    stamp_now(stamp);
    KeepStamp(stamp_path, stamp);
  };
  std::string other = written;
  other.replace(other.find("Alpha"), 5, "Gamma");
  vouch_for(other);
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  EXPECT_EQ(ReadFile(data_path), other);

  struct Case {
    const char* what;
    std::function<void()> touch;
  };
  const Case cases[] = {
      {"the data file edited, its size and time put back",
       [&] {
         const int64_t t = testing::MTime(data_path);
         std::string edited = written;
         edited.replace(edited.find("Alpha"), 5, "Delta");
         WriteFile(data_path, edited);
         testing::SetMTime(data_path, t);
       }},
      {"the database's title edited, its size and time put back",
       [&] {
         const int64_t t = testing::MTime(db_path);
         std::string db = ReadFile(db_path);
         db.replace(db.find("Beta"), 4, "Bext");
         WriteFile(db_path, db);
         testing::SetMTime(db_path, t);
       }},
      {"the stamp damaged", [&] { WriteFile(stamp_path, "tunecairn-written 1 2 0 x\r\n"); }},
      {"the stamp gone", [&] { os::RemoveFile(stamp_path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vouch_for(other);
    c.touch();
    const RunOutcome out = Run("a");
    ASSERT_EQ(out.end, RunEnd::kFinished);
    EXPECT_EQ(out.reused, 2);
    const std::string now = ReadFile(data_path);
    EXPECT_EQ(now.find("Gamma"), std::string::npos);
    EXPECT_EQ(now.find("Delta"), std::string::npos);
    // What the database says is what the data file shows.
    EXPECT_EQ(now.find("Bext") != std::string::npos,
              ReadFile(db_path).find("Bext") != std::string::npos);
    // And from then on it is vouched for again.
    WrittenStamp kept, current;
    ASSERT_TRUE(ReadStamp(stamp_path, kept));
    stamp_now(current);
    EXPECT_EQ(kept, current);
  }
}

// Whatever happened to the cache (lines moved, doubled, damaged by an
// editor, a sync tool or a copy cut short), one run writes what a fresh run
// writes: a line that does not hold together is not trusted.
TEST_F(RunTest, AnEditedOrDamagedCacheGivesWhatAFreshRunGives) {
  const std::string by_lines = Account("lines"), fresh = Account("fresh");
  const auto run_both = [&](const std::string& step) {
    SCOPED_TRACE(step);
    testing::RemoveTree(DatabasePath(fresh));
    std::vector<std::string> troubles[2];
    for (int k = 0; k < 2; ++k) {
      const RunOutcome outcome = RunUpdate(Inputs(k == 0 ? "lines" : "fresh"), {});
      ASSERT_EQ(outcome.end, RunEnd::kFinished) << outcome.error;
      for (const LeftOutEntry& e : outcome.plugin_trouble)
        troubles[k].push_back(e.path + ": " + e.reason);
    }
    EXPECT_EQ(ReadFile(DatabasePath(by_lines)), ReadFile(DatabasePath(fresh)));
    EXPECT_EQ(ReadFile(PluginDataPath(by_lines)), ReadFile(PluginDataPath(fresh)));
    // What the plug-ins cannot do is told alike, whether from lines or files.
    EXPECT_EQ(troubles[0], troubles[1]);
    EXPECT_FALSE(troubles[1].empty());
  };
  const auto edit_both = [&](const std::function<std::string(std::string)>& edit) {
    WriteFile(DatabasePath(by_lines), edit(ReadFile(DatabasePath(by_lines))));
  };
  Tune("a.abc", "X:1\nT:One\nX:2\nT:Two;, x\n");
  Tune("Folk/b c.txt", "T:Untitled number\n");
  Tune("Folk/Deep/d.abc", "X:-4\nT:\n");
  Tune("e.abc", "no headers at all\n");
  run_both("first run");
  run_both("nothing changed");
  Tune("a.abc", "X:1\nT:Changed\n", kT0 + 10);
  testing::RemoveTree(game_ + "/Music/e.abc");
  Tune("Folk/new.abc", "X:3\nT:New\n");
  run_both("one changed, one gone, one new");
  testing::SetMTime(game_ + "/Music/Folk/b c.txt", kT0 + 3600);
  run_both("a daylight-saving hour");
  edit_both([](std::string db) {  // lines out of order
    const size_t first = db.find("\r\n") + 2;
    return db.substr(first) + db.substr(0, first);
  });
  run_both("lines out of order");
  edit_both([](std::string db) { return db + db; });
  run_both("every line twice");
  edit_both([](std::string db) {  // line feeds alone: loaded as songs
    std::string out;
    for (char c : db)
      if (c != '\r') out += c;
    return out;
  });
  run_both("line feeds alone");
  edit_both([](std::string db) {  // a blank before the first field's end
    std::string out;
    bool blank_added = false;
    for (char c : db) {
      if (c == ';' && !blank_added) {
        out += ' ';
        blank_added = true;
      }
      out += c;
    }
    return out;
  });
  run_both("a blank the loader trims");
  edit_both([](std::string db) {  // carriage returns alone
    std::string out;
    for (char c : db)
      if (c != '\n') out += c;
    return out;
  });
  run_both("carriage returns alone");
  edit_both([](std::string db) {  // a copy cut short inside the last title
    return db.substr(0, db.rfind('"', db.size() - 4));
  });
  run_both("the last line cut short");
  edit_both([](std::string db) {  // a track's number lost: the pairs shift
    const size_t one = db.find(";1;\"");
    return db.substr(0, one + 1) + db.substr(one + 3);
  });
  run_both("a track's number lost");
  run_both("nothing changed at the end");
}

// Only a database that would be written again byte for byte lets a run
// skip making songs: lines that merely allow reuse (an hour off) do not.
TEST_F(RunTest, TheLinesMatchTheScanOnlyWhenNothingWouldChange) {
  const std::string acc = Account("a");
  Tune("a.abc", "X:1\nT:One\n");
  Tune("B.abc", "X:2\nT:Two\n");
  Tune("Folk/c.txt", "X:3\nT:Three\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  const std::string good = ReadFile(DatabasePath(acc));
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string first_line = good.substr(0, good.find("\r\n") + 2);
  struct Case {
    std::string what;
    std::string database;                   // the database's bytes
    std::function<void()> change, restore;  // to the Music folder, and back
    bool match;
  };
  const std::vector<Case> cases = {
      {"as written", good, {}, {}, true},
      {"a time an hour off", good, [&] { Tune("a.abc", "X:1\nT:One\n", kT0 + 3600); },
       [&] { Tune("a.abc", "X:1\nT:One\n"); }, false},
      {"a size changed", good, [&] { Tune("a.abc", "X:1\nT:Onf!\n"); },
       [&] { Tune("a.abc", "X:1\nT:One\n"); }, false},
      {"a name in another case", replaced(good, "\"a.abc\"", "\"A.abc\""), {}, {}, false},
      {"a line without tracks", replaced(good, ";1;\"One\"", ""), {}, {}, false},
      {"a line gone", good.substr(first_line.size()), {}, {}, false},
      {"a line more", good + first_line, {}, {}, false},
      {"lines out of order", good.substr(first_line.size()) + first_line, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(DatabasePath(acc), c.database);
    if (c.change) c.change();
    DatabaseLines lines;
    ASSERT_TRUE(lines.Load(DatabasePath(acc), os::TimeSeparator()));
    EXPECT_EQ(LinesMatchScan(lines, *ScannedFiles::Scan(game_ + "/Music")), c.match);
    if (c.restore) c.restore();
  }
  testing::RemoveTree(DatabasePath(acc));
  DatabaseLines none;
  ASSERT_TRUE(none.Load(DatabasePath(acc), os::TimeSeparator()));
  EXPECT_FALSE(LinesMatchScan(none, *ScannedFiles::Scan(game_ + "/Music")));
}

// A file is known by its folder and name together: a folder renamed keeps
// its files' times and sizes, yet each of its files is a new one at a new
// place, in every way a run takes the database (its lines copied, its songs
// loaded, a read cache shared by several accounts).
TEST_F(RunTest, AFileInAnotherFolderIsANewFileWhateverItsTimeAndSize) {
  struct Case {
    const char* what;
    std::function<void()> move;  // from "/Old/" to "/New/"
    const char* titles[2];       // the tunes in "/New/" after the move
  };
  const Case cases[] = {
      {"the folder renamed",
       [this] {
         ASSERT_EQ(std::rename((game_ + "/Music/Old").c_str(), (game_ + "/Music/New").c_str()), 0);
       },
       {"Alpha", "Bravo"}},
      {"another folder's files of the same names, sizes and times",
       [this] {
         testing::RemoveTree(game_ + "/Music/Old");
         Tune("New/a.abc", "X:1\nT:Omega\n");
         Tune("New/b.abc", "X:2\nT:Sigma\n");
       },
       {"Omega", "Sigma"}},
  };
  const char* const ways[] = {"lines", "cached"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RemoveTree(game_ + "/Music");
    Tune("Old/a.abc", "X:1\nT:Alpha\n");
    Tune("Old/b.abc", "X:2\nT:Bravo\n");
    Tune("top.abc", "X:3\nT:Top\n");
    for (const char* way : ways) {
      testing::RemoveTree(AccountFolderPath(folder_, way));
      Account(way);
    }
    const auto run = [this](const std::string& way, TuneReadCache& cache) {
      RunInputs in = Inputs(way);
      if (way == "cached") in.cache = &cache;
      return RunUpdate(in, {});
    };
    TuneReadCache first_cache;
    for (const char* way : ways) ASSERT_EQ(run(way, first_cache).end, RunEnd::kFinished) << way;
    c.move();
    TuneReadCache cache;
    for (const char* way : ways) {
      SCOPED_TRACE(way);
      const RunOutcome out = run(way, cache);
      ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
      EXPECT_EQ(out.files, 3);
      EXPECT_EQ(out.added, 2);
      EXPECT_EQ(out.removed, 2);
      EXPECT_EQ(out.reused, 1);
      EXPECT_EQ(out.changed, 0);
      const std::string acc = AccountFolderPath(folder_, way);
      const std::string db = ReadFile(DatabasePath(acc)), data = ReadFile(PluginDataPath(acc));
      for (const std::string& file : {db, data}) {
        EXPECT_EQ(file.find("/Old/"), std::string::npos) << file;
        EXPECT_NE(file.find("\"/New/\""), std::string::npos) << file;
        for (const char* title : c.titles)
          EXPECT_NE(file.find("\"" + std::string(title) + "\""), std::string::npos) << title;
      }
      EXPECT_NE(db.find("\"/New/\";\"a.abc\""), std::string::npos) << db;
      EXPECT_NE(db.find("\"/New/\";\"b.abc\""), std::string::npos) << db;
      // The next run finds the database as it would write it again.
      const RunOutcome again = run(way, cache);
      EXPECT_EQ(again.reused, 3);
      EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
    }
  }
}

TEST(BackgroundTask, RaisesWhatTheWorkRaised) {
  BackgroundTask task([] { throw std::runtime_error("work failed"); });
  int pumps = 0;
  try {
    task.Await([&pumps] { ++pumps; });
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "work failed");
  }
}

TEST_F(RunTest, SeveralAccountsShareOneScanAndEachLeavesOutAnUnreadableFile) {
  const std::string a = Account("a");
  const std::string b = Account("b");
  Tune("ok.abc", "X:1\nT:Fine\n");
  Tune("bad.abc", "X:2\n");
  bool removed = false;
  RunHooks hooks;
  // Once the scan is done (the first account's load), the file goes away.
  hooks.status = [&](const std::string& text) {
    if (!removed && text == "a: " + std::string(kReadingDatabase)) {
      testing::RemoveTree(game_ + "/Music/bad.abc");
      removed = true;
    }
  };
  TuneReadCache cache;
  const auto results = RunAllAccounts(folder_, true, hooks, cache).accounts;
  ASSERT_EQ(results.size(), 2u);
  for (const AccountResult& r : results) {
    SCOPED_TRACE(r.account);
    EXPECT_EQ(r.outcome.end, RunEnd::kFinished) << r.outcome.error;
    ASSERT_EQ(r.outcome.left_out.size(), 1u);
    EXPECT_EQ(r.outcome.left_out[0].path, "/bad.abc");
    const std::string data = ReadFile(PluginDataPath(AccountFolderPath(folder_, r.account)));
    EXPECT_NE(data.find("\"Fine\""), std::string::npos);
    EXPECT_EQ(data.find("bad"), std::string::npos);
  }
  EXPECT_EQ(results[0].outcome.left_out[0].reason, results[1].outcome.left_out[0].reason);
  EXPECT_EQ(cache.Reads(), 2);  // each file once, the failed one too
}

TEST_F(RunTest, SeveralAccountsWriteEachAccountsFiles) {
  Tune("ok.abc", "X:1\nT:Fine\n");
  Account("a");
  Account("b");
  TuneReadCache cache;
  const auto results = RunAllAccounts(folder_, true, {}, cache).accounts;
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].outcome.message, "Finished - 1 files checked!");
  EXPECT_EQ(cache.Reads(), 1);
  EXPECT_EQ(ReadFile(PluginDataPath(AccountFolderPath(folder_, "a"))),
            ReadFile(PluginDataPath(AccountFolderPath(folder_, "b"))));
  EXPECT_FALSE(testing::Exists(MarkerPath(AccountFolderPath(folder_, "a"))));
}

// Names real libraries hold: blanks at either end, a tune's name shared by
// ".abc" and ".txt", folders that differ only in letter case.
TEST_F(RunTest, NamesWithBlanksAtTheEndsAreFoundAgain) {
  const std::string acc = Account("a");
  Tune(" Intro.abc", "X:1\nT:Intro\n");
  Tune(" Folk/  a tune.txt", "X:3\nT:Inner\n");
  const RunOutcome first = Run("a");
  ASSERT_EQ(first.end, RunEnd::kFinished) << first.error;
  EXPECT_EQ(first.added, 2);
  RunInputs dry_in = Inputs("a");
  dry_in.forgive_hour = false;
  const DryRunReport dry = DryRun(dry_in, {});
  EXPECT_TRUE(dry.lines.empty()) << dry.lines.front();
  EXPECT_EQ(dry.added + dry.removed + dry.changed + dry.touched, 0);
  const RunOutcome second = Run("a");
  ASSERT_EQ(second.end, RunEnd::kFinished) << second.error;
  EXPECT_EQ(second.reused, 2);
  EXPECT_EQ(second.added + second.removed + second.changed, 0);
}

TEST_F(RunTest, LibraryCheckNamesSharedNamesAndFoldersAlikeButForCase) {
  Tune("x.abc", "X:1\nT:A\n");
  Tune("x.TXT", "X:1\nT:B\n");
  Tune("x.y.abc", "X:1\nT:C\n");
  Tune("Folk/a.abc", "X:1\nT:D\n");
  const bool two = os::kCaseSensitiveNames;
  if (two) Tune("folk/b.abc", "X:1\nT:E\n");
  const LibraryCheck check = CheckLibrary(folder_, {});
  std::vector<std::string> expected;
  if (two)
    expected.push_back(
        "/folk/: named as /Folk/ but for letter case; the game cannot tell the two apart");
  expected.push_back(
      "/x.TXT: has the name \"x\" in the game, as /x.abc has; the game cannot tell the two apart");
  EXPECT_EQ(check.findings, expected);
  if (two) {
    const std::string acc = Account("a");
    ASSERT_EQ(Run("a").end, RunEnd::kFinished);
    const std::string data = ReadFile(PluginDataPath(acc));
    EXPECT_NE(data.find("= \"/Folk/\""), std::string::npos);
    EXPECT_NE(data.find("= \"/folk/\""), std::string::npos);
  }
}

TEST_F(RunTest, DryRunListsChangesAndWritesNothing) {
  const std::string acc = Account("a");
  Tune("same.abc", "X:1\nT:Same\n");
  Tune("edit.abc", "X:1\nT:Before\n");
  Tune("old.abc", "X:1\n");
  Tune("touched.abc", "X:1\nT:Touched\n");
  Tune("renumbered.abc", "X:1\nT:Morpeth Rant\n");
  Tune("set.abc", "X:1\nT:One\nX:2\nT:Two\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  Tune("edit.abc", "X:1\nT:After\n", kT0 + 60);
  testing::RemoveTree(game_ + "/Music/old.abc");
  Tune("added.abc", "X:1\nT:Added\nX:2\nT:Also\n");
  Tune("touched.abc", "X:1\nT:Touched\n", kT0 + 60);
  Tune("renumbered.abc", "X:2\nT:Morpeth Rant\n", kT0 + 60);
  Tune("set.abc", "X:1\nT:One\nX:2\nT:Deux\n", kT0 + 60);
  const std::string db = ReadFile(DatabasePath(acc));
  const DryRunReport r = DryRun(Inputs("a"), {});
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "+ /added.abc: Added | Also", "~ /edit.abc: Before -> After", "- /old.abc",
                         "~ /renumbered.abc: X:1 Morpeth Rant -> X:2 Morpeth Rant",
                         "~ /set.abc: One | Two -> One | Deux"}));
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.removed, 1);
  EXPECT_EQ(r.changed, 3);
  EXPECT_EQ(r.touched, 1);
  EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
}

// Files shaped as players' libraries hold them, each with what --check says.
TEST_F(RunTest, LibraryCheckNamesEachTroubleOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> findings;  // after "/name: "
  } cases[] = {
      {"fine.abc", "X:1\nT:Fine\n", {}},
      {"bom.abc",
       "\xEF\xBB\xBFX:1\nT:Has a mark\n",
       {"the file begins with a UTF-8 byte-order mark, which hides its first line from the game; "
        "save it as UTF-8 without a byte-order mark"}},
      {"utf16.abc",
       std::string("\xFF\xFEX\0:\0001\0\n\0", 10),
       {"the file is UTF-16 text, which the game's plug-in cannot read; save it as UTF-8"}},
      {"percent.abc",
       "X:1\nT: 100% Pure Love\n",
       {"the title \"100% Pure Love\" of tune X:1 is cut at its \"%\" to \"100\""}},
      {"number.abc",
       "X:1a\nT:Odd\n",
       {"\"X:1a\" is not a plain number; the tune counts as number 1"}},
      {"none.abc", "T:No number\n", {"no X: line; the file shows as one tune numbered 1"}},
      {"quote.abc",
       "X:3\nT:Say \"hi\"\n",
       {"the title of tune X:3 is changed to \"Say 'hi'\" (quotes, backslashes or line ends)"}},
      {"untitled.abc", "X:1\nK:D\n", {"tune X:1 has no title"}},
      {"huge.abc",
       "X:4\nT:" + std::string(kHeaderTextLimit + 10, 'h') + "\n",
       {"the title of tune X:4 is longer than 64 KiB and is cut there"}},
  };
  std::string playlist;
  for (int i = 0; i < 40; ++i) playlist += "X:1\nT:Tune " + std::to_string(i) + "\n";
  Tune("playlist.abc", playlist);
  for (const Case& c : cases) Tune(c.name, c.bytes);
  const LibraryCheck check = CheckLibrary(folder_, {});
  EXPECT_FALSE(check.stopped);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    const std::string prefix = std::string("/") + c.name + ": ";
    for (const std::string& f : check.findings)
      if (f.rfind(prefix, 0) == 0) got.push_back(f.substr(prefix.size()));
    EXPECT_EQ(got, c.findings);
  }
  EXPECT_NE(std::find(check.findings.begin(), check.findings.end(),
                      "/playlist.abc: tune number 1 appears 40 times"),
            check.findings.end());
  EXPECT_EQ(check.summary,
            "9 findings in 9 of 10 files (2 wrong encodings, 1 without X: line, 1 odd number, 1 "
            "untitled tune, 1 repeated number, 3 changed titles)");
}

TEST_F(RunTest, LibraryCheckWordsACleanLibrary) {
  Tune("a.abc", "X:1\nT:A\n");
  EXPECT_EQ(CheckLibrary(folder_, {}).summary, "Nothing found in 1 file");
}

TEST_F(RunTest, AccountsAreListedOncePerNameWhateverTheCase) {
  for (const char* n : {"bob", "Alice", "BOB", ".hidden", "carol"}) Account(n);
  const auto accounts = ListAccounts(folder_);
  ASSERT_EQ(accounts.size(), 3u);
  EXPECT_EQ(accounts[0], "Alice");
  EXPECT_TRUE(accounts[1] == "bob" || accounts[1] == "BOB") << accounts[1];
  EXPECT_EQ(accounts[2], "carol");
}

// Folders F00..F19 of one file each, whose 7,000 tunes of their own number
// and title bring 14,000 constants: 18 folders fit in the game's Lua.
TEST_F(RunTest, ALibraryOverTheGameLimitIsCutAndSaidSoInEveryRun) {
  int serial = 1;
  for (int f = 0; f < 20; ++f) {
    std::string tunes;
    for (int k = 0; k < 7000; ++k, ++serial)
      tunes += "X:" + std::to_string(serial) + "\nT:T" + std::to_string(serial) + "\n";
    Tune("F" + std::string(f < 10 ? "0" : "") + std::to_string(f) + "/t.abc", tunes);
  }
  const std::string acc = Account("a");
  const std::string reason =
      "left out of the Songbook: the game can load only the first 18 of the 20 tune files of this "
      "library into the Songbook";
  const std::vector<std::string> left_out = {"/F18/: " + reason, "/F19/: " + reason};
  // In the player's words: songs, not entries; the folders cut; how to
  // choose what stays.
  const std::string notice =
      "The game can load only the first 18 of the 20 tune files of this library into the "
      "Songbook: 2 are left out, from \"/F18/t.abc\" on (in the folders /F18/, /F19/). To "
      "choose which tunes stay, hide the folders you do not play: Tunecairn leaves out a folder "
      "whose name begins with \".\" and, on Windows, one marked Hidden.";
  const auto entries = [](const std::vector<LeftOutEntry>& all) {
    std::vector<std::string> out;
    for (const LeftOutEntry& e : all) out.push_back(e.path + ": " + e.reason);
    return out;
  };

  const RunOutcome out = Run("a");
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
  EXPECT_EQ(out.message, "Finished - 20 files checked!");
  EXPECT_EQ(out.songbook_songs, 18);
  EXPECT_EQ(out.over_limit, 2);
  EXPECT_EQ(out.entries_left_out, 0);
  EXPECT_EQ(entries(out.left_out), left_out);
  EXPECT_EQ(out.songbook_notice, notice);
  const std::string data = ReadFile(PluginDataPath(acc));
#ifndef _WIN32
  testing::ExpectThePluginsFindEverySong(PluginDataPath(acc));
#endif
  EXPECT_NE(data.find("\"/F17/\""), std::string::npos);
  EXPECT_EQ(data.find("/F18/"), std::string::npos);
  // The database keeps every file: the next run reads none again.
  const RunOutcome again = Run("a");
  EXPECT_EQ(again.reused, 20);
  EXPECT_EQ(entries(again.left_out), left_out);
  EXPECT_EQ(again.songbook_notice, notice);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);

  const DryRunReport dry = DryRun(Inputs("a"), {});
  EXPECT_EQ(entries(dry.left_out), left_out);
  EXPECT_EQ(dry.songbook_notice, notice);

  const LibraryCheck check = CheckLibrary(folder_, {});
  EXPECT_EQ(check.songbook_usage,
            "The Songbook data file would fill 109% of what the game can load (287029 of 262143: "
            "each folder, name, title and tune number counts, repeated ones once)");
  EXPECT_EQ(check.songbook_notice, notice);
  EXPECT_EQ(std::vector<std::string>(check.findings.begin(), check.findings.begin() + 2), left_out);
}

TEST_F(RunTest, TheCheckSaysHowCloseALibraryIsToTheGameLimit) {
  Tune("a.abc", "X:1\nT:A\n");
  // Seven keys, "/", "a", "A", "1" and the number 1.
  EXPECT_EQ(CheckLibrary(folder_, {}).songbook_usage,
            "The Songbook data file fills 0% of what the game can load (12 of 262143: each folder, "
            "name, title and tune number counts, repeated ones once)");
}

// With the band edition's fields the check and the dry run weigh what a run
// with them writes: the check's count takes their keys and texts, the dry
// run reads again the files whose cached lines lack them.
TEST_F(RunTest, TheCheckAndTheDryRunFollowTheBandEditionsFields) {
  Tune("a.abc", "X:1\nT:Lute\nC:Bach\nZ:Me\n");
  const auto usage = [](int constants) {
    return "The Songbook data file fills 0% of what the game can load (" +
           std::to_string(constants) +
           " of 262143: each folder, name, title and tune number counts, repeated ones once)";
  };
  // Seven keys, "/", "a", "Lute", "1" and the number 1; with the fields
  // "Artist", "Bach", "Transcriber", "Me", "Partcounts", "Setups" and "A".
  EXPECT_EQ(CheckLibrary(folder_, {}, false).songbook_usage, usage(12));
  EXPECT_EQ(CheckLibrary(folder_, {}, true).songbook_usage, usage(19));
  Account("a");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  RunInputs in = Inputs("a");
  EXPECT_EQ(DryRun(in, {}).touched, 0);
  in.band_fields = true;
  const DryRunReport dry = DryRun(in, {});
  EXPECT_EQ(dry.touched, 1);
  EXPECT_TRUE(dry.lines.empty());
}

TEST_F(RunTest, DataFilesCommitTogetherOrNotAtAll) {
  const std::string acc = Account("a");
  WriteFile(DatabasePath(acc), "old db");
  testing::MakeDirs(PluginDataPath(acc) + "/in the way");
  TSongList songs;
  bool written = false;
  EXPECT_THROW(WriteDataFiles(
                   ListTable(songs), DatabasePath(acc), PluginDataPath(acc),
                   [&written] { written = true; }, [] {}),
               EInOutError);
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadFile(DatabasePath(acc)), "old db");
  EXPECT_EQ(testing::ListFolder(acc), "SongbookData.csv SongbookData.plugindata");
}

// A run that may not begin changes nothing and makes nothing: the
// player's full Songbook stays byte for byte, and no folder appears.
TEST_F(RunTest, RefusedRunsChangeAndMakeNothing) {
  struct Case {
    const char* what;
    std::string account;
    std::function<void()> arrange;
    Refusal refused;
  };
  const std::string music = game_ + "/Music";
  std::vector<Case> cases = {
      {"Music renamed away", "a", [&] { std::rename(music.c_str(), (music + ".off").c_str()); },
       Refusal::kMusicMissing},
      {"no account chosen", "", [] {}, Refusal::kNoAccount},
      {"an account the game never made", "never", [] {}, Refusal::kNoAccount},
      {"a name that is no folder name", "..", [] {}, Refusal::kNoAccount},
      {"a path for a name", "a/..", [] {}, Refusal::kNoAccount},
  };
#ifndef _WIN32
  cases.push_back({"Music a dangling link", "a",
                   [&] {
                     std::rename(music.c_str(), (music + ".off").c_str());
                     ASSERT_EQ(symlink((docs_ / "sdcard/Music").c_str(), music.c_str()), 0);
                   },
                   Refusal::kMusicMissing});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RemoveTree(game_);
    const std::string acc = Account("a");
    Tune("x.abc", "X:1\nT:Kept\n");
    ASSERT_EQ(Run("a").end, RunEnd::kFinished);
    const std::string db = ReadFile(DatabasePath(acc));
    const std::string data = ReadFile(PluginDataPath(acc));
    ASSERT_NE(data.find("Kept"), std::string::npos);
    c.arrange();
    const std::string accounts_before = testing::ListFolder(folder_.plugin_data);
    const std::string account_before = testing::ListFolder(acc);
    ASSERT_EQ(account_before, "SongbookData.csv SongbookData.plugindata SongbookData.written");
    std::vector<std::string> seen;
    RunHooks hooks;
    hooks.status = [&seen](const std::string& t) { seen.push_back(t); };
    const RunOutcome out = Run(c.account, hooks);
    EXPECT_EQ(out.end, RunEnd::kRefused);
    EXPECT_EQ(out.refused, c.refused);
    EXPECT_EQ(out.message, RefusalMessage(c.refused, folder_));
    if (c.refused == Refusal::kMusicMissing) {
      EXPECT_EQ(out.message,
                "Music folder missing - no data was changed! Expected: \"" + folder_.music + "\"");
    }
    EXPECT_TRUE(seen.empty());  // refused before its first step
    EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
    EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);
    EXPECT_EQ(testing::ListFolder(folder_.plugin_data), accounts_before);
    EXPECT_EQ(testing::ListFolder(acc), account_before);
    // The dry run and the library check refuse alike and touch nothing.
    const DryRunReport dry = DryRun(Inputs(c.account), {});
    EXPECT_EQ(dry.refused, c.refused);
    EXPECT_TRUE(dry.lines.empty());  // not "- /x.abc": nothing was looked at
    if (c.refused == Refusal::kMusicMissing) {
      EXPECT_EQ(CheckLibrary(folder_, {}).refused, Refusal::kMusicMissing);
    }
    EXPECT_EQ(testing::ListFolder(folder_.plugin_data), accounts_before);
  }
}

TEST_F(RunTest, AnAccountWithoutAllServersGetsItButNoAccountIsMade) {
  testing::MakeDirs(game_ + "/PluginData/fresh");  // the game made it; Tunecairn never wrote there
  Tune("x.abc", "X:1\n");
  EXPECT_EQ(Run("fresh").end, RunEnd::kFinished);
  EXPECT_TRUE(testing::Exists(PluginDataPath(AccountFolderPath(folder_, "fresh"))));
  // The marker is written for an account that exists, and never makes one.
  UpdateMarkers(folder_, {"fresh", "gone"}, "gone");
  EXPECT_FALSE(testing::Exists(game_ + "/PluginData/gone"));
  EXPECT_FALSE(testing::Exists(MarkerPath(AccountFolderPath(folder_, "fresh"))));
  UpdateMarkers(folder_, {"fresh", "gone"}, "fresh");
  EXPECT_TRUE(testing::Exists(MarkerPath(AccountFolderPath(folder_, "fresh"))));
  EXPECT_FALSE(testing::Exists(game_ + "/PluginData/gone"));
}

TEST_F(RunTest, SeveralAccountsRefuseAsOneRunAndNeverRemakeAnAccount) {
  Tune("ok.abc", "X:1\nT:Fine\n");
  TuneReadCache cache;
  // No account folder at all.
  AllAccountsResult all = RunAllAccounts(folder_, true, {}, cache);
  EXPECT_EQ(all.refused, Refusal::kNoAccount);
  EXPECT_TRUE(all.accounts.empty());
  EXPECT_FALSE(testing::Exists(game_ + "/PluginData"));

  const std::string a = Account("a");
  const std::string b = Account("b");
  // An account deleted while the others run is left alone.
  RunHooks hooks;
  hooks.status = [&](const std::string& text) {
    if (text == "a: " + std::string(kReadingDatabase)) testing::RemoveTree(game_ + "/PluginData/b");
  };
  all = RunAllAccounts(folder_, true, hooks, cache);
  ASSERT_EQ(all.accounts.size(), 2u);
  EXPECT_EQ(all.accounts[0].outcome.end, RunEnd::kFinished);
  EXPECT_EQ(all.accounts[1].outcome.end, RunEnd::kRefused);
  EXPECT_EQ(all.accounts[1].outcome.refused, Refusal::kNoAccount);
  EXPECT_FALSE(testing::Exists(game_ + "/PluginData/b"));

  // Music gone: no account is run.
  const std::string before = ReadFile(PluginDataPath(a));
  testing::RemoveTree(game_ + "/Music");
  all = RunAllAccounts(folder_, true, {}, cache);
  EXPECT_EQ(all.refused, Refusal::kMusicMissing);
  EXPECT_TRUE(all.accounts.empty());
  EXPECT_EQ(ReadFile(PluginDataPath(a)), before);
}

}  // namespace
}  // namespace tunecairn

namespace tunecairn {
namespace {

// A Stop while the folders are listed (a slow card) ends the run there:
// nothing read, nothing written.
TEST_F(RunTest, AStopWhileTheFoldersAreListedEndsTheRunThere) {
  const std::string acc = Account("a");
  for (int f = 0; f < 6; ++f) Tune("F" + std::to_string(f) + "/t.abc", "X:1\nT:T\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  Tune("F0/new.abc", "X:2\nT:New\n");
  const std::string db = ReadFile(DatabasePath(acc)), data = ReadFile(PluginDataPath(acc));
  std::atomic<bool> asked{false};
  listing_seams.before_folder = [&asked](const std::string&) {
    // A slow card: each folder takes until the Stop is asked for.
    for (int i = 0; i < 500 && !asked; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  RunHooks hooks;
  bool pass = false;
  hooks.stop = [&asked] { return asked = true; };
  hooks.pass_begin = [&pass](int32_t) { pass = true; };
  const RunOutcome out = Run("a", hooks);
  listing_seams.before_folder = nullptr;
  EXPECT_EQ(out.end, RunEnd::kStopped);
  EXPECT_EQ(out.message, kStoppedMessage);
  EXPECT_FALSE(pass);
  EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), data);
}

// A Stop (the button, Ctrl+C) while another program holds the data file
// ends the wait at once: stopped, both files as they were.
TEST_F(RunTest, AStopWhileADataFileIsHeldEndsTheWaitWithNothingWritten) {
  const std::string acc = Account("a");
  Tune("t.abc", "X:1\nT:T\n");
  ASSERT_EQ(Run("a").end, RunEnd::kFinished);
  const std::string db = ReadFile(DatabasePath(acc)), data = ReadFile(PluginDataPath(acc));
  for (const bool database_unchanged : {false, true}) {
    SCOPED_TRACE(database_unchanged ? "only the data file to write" : "both files to write");
    if (!database_unchanged) Tune("new.abc", "X:2\nT:New\n");
    // The data file differs from the database's songs: it is written.
    if (database_unchanged) WriteFile(PluginDataPath(acc), "stale");
    const std::string data_before = ReadFile(PluginDataPath(acc));
    int waited = 0, pumped = 0;
    os::raw::g_held_file_wait.rename = [](const std::string& from, const std::string& to,
                                          int& error) {
      if (to.size() > 11 && to.compare(to.size() - 11, 11, ".plugindata") == 0) {
        error = kHeldCode;
        return false;
      }
      return os::raw::RenameOver(from, to, error);
    };
    os::raw::g_held_file_wait.pause = [&waited](int ms) { waited += ms; };
    bool writing = false;
    RunHooks hooks;
    hooks.status = [&writing](const std::string& text) {
      if (text == kWritingPluginData) writing = true;
    };
    hooks.pump = [&pumped] { ++pumped; };
    hooks.stop = [&] { return writing && waited >= 200; };
    const RunOutcome out = Run("a", hooks);
    os::raw::g_held_file_wait = os::raw::HeldFileWait();
    EXPECT_EQ(out.end, RunEnd::kStopped) << out.error;
    EXPECT_EQ(out.message, kStoppedMessage);
    EXPECT_LT(waited, 300);
    EXPECT_GT(pumped, 0);
    EXPECT_EQ(ReadFile(DatabasePath(acc)), db);
    EXPECT_EQ(ReadFile(PluginDataPath(acc)), data_before);
    EXPECT_EQ(testing::ListFolder(acc).find(".tmp"), std::string::npos) << testing::ListFolder(acc);
    if (!database_unchanged) testing::RemoveTree(game_ + "/Music/new.abc");
  }
  (void)data;
}

// No thread to read files on (a limit on threads): the run reads them
// itself and writes what it always writes.
TEST_F(RunTest, WithoutThreadsToReadOnTheRunReadsItself) {
  const std::string acc = Account("a"), other = Account("b");
  for (int f = 0; f < 20; ++f) Tune("t" + std::to_string(f) + ".abc", "X:1\nT:T\n");
  ASSERT_EQ(Run("b").end, RunEnd::kFinished);
  thread_start_seam = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  const RunOutcome out = Run("a");
  thread_start_seam = nullptr;
  ASSERT_EQ(out.end, RunEnd::kFinished) << out.error;
  EXPECT_EQ(out.added, 20);
  EXPECT_EQ(ReadFile(PluginDataPath(acc)), ReadFile(PluginDataPath(other)));
}

}  // namespace
}  // namespace tunecairn
