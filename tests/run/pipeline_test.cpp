// Every kind of run over the same tree: one account at a time, several
// accounts sharing one scan, a watch cycle, the dry run and the library
// check must agree on what the Songbook holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gamefolders/game_folders.h"
#include "run/account_files.h"
#include "run/dry_run.h"
#include "run/library_check.h"
#include "run/several_accounts.h"
#include "run/update_run.h"
#include "run/watch.h"
#include "support/temp_dir.h"
#ifndef _WIN32
#include "support/plugin_model.h"
#endif

namespace tunecairn {
namespace {

using testing::ReadFile;

constexpr int64_t kT0 = 1299320136;
const std::vector<std::string> kAccounts = {"alpha", "beta"};

// One game folder with two accounts and a few tunes.
struct Tree {
  Tree() {
    game = docs / "The Lord of the Rings Online";
    testing::MakeDirs(game + "/Music");
    folder = GameFolderAt(docs.Path());
    for (const std::string& a : kAccounts) testing::MakeDirs(AccountFolderPath(folder, a));
    Tune("a.abc", "X:1\nT:One\nX:2\nT:Two\n");
    Tune("Folk/b.txt", "T:Untitled number\n");
    Tune("folk/c.abc", "X:7\nT:Lower case folder\n");
    Tune("Folk/Deep/d.abc", "X:3\nT:Deep\n");
    Tune("gone.abc", "X:1\nT:Soon gone\n");
  }
  void Tune(const std::string& rel, const std::string& bytes, int64_t mtime = kT0) {
    testing::WriteFile(game + "/Music/" + rel, bytes);
    testing::SetMTime(game + "/Music/" + rel, mtime);
  }
  // What players do between two runs.
  void Change() {
    Tune("a.abc", "X:1\nT:One again\nX:5\nT:Five\n", kT0 + 60);  // changed
    Tune("Folk/Deep/d.abc", "X:3\nT:Deep\n", kT0 + 3600);        // an hour off: not read again
    testing::RemoveTree(game + "/Music/gone.abc");
    Tune("Folk/new.abc", "X:9\nT:New\n");
  }
  std::string Files(const std::string& account) const {
    const std::string dir = AccountFolderPath(folder, account);
    return ReadFile(DatabasePath(dir)) + "\n----\n" + ReadFile(PluginDataPath(dir));
  }

  testing::TempDir docs;
  std::string game;
  GameFolder folder;
};

struct Counts {
  int32_t added = 0, removed = 0, changed = 0;
  bool operator==(const Counts&) const = default;
};

Counts Of(const RunOutcome& o) { return {o.added, o.removed, o.changed}; }

// Runs every account of `tree` by one kind of run; the counts per account.
using RunKind = std::function<std::vector<Counts>(Tree& tree)>;

std::vector<Counts> OneAtATime(Tree& tree) {
  std::vector<Counts> counts;
  for (const std::string& a : kAccounts) {
    RunInputs in;
    in.folder = tree.folder;
    in.account = a;
    const RunOutcome o = RunUpdate(in, {});
    EXPECT_EQ(o.end, RunEnd::kFinished) << o.error;
    counts.push_back(Of(o));
  }
  return counts;
}

std::vector<Counts> SharingOneScan(Tree& tree) {
  TuneReadCache cache;
  const AllAccountsResult all = RunAllAccounts(tree.folder, true, {}, cache);
  std::vector<Counts> counts;
  for (const AccountResult& r : all.accounts) {
    EXPECT_EQ(r.outcome.end, RunEnd::kFinished) << r.outcome.error;
    counts.push_back(Of(r.outcome));
  }
  return counts;
}

std::vector<Counts> AWatchCycle(Tree& tree) {
  WatchInputs in;
  in.game_folder = [&tree] { return tree.folder; };
  const WatchCycle cycle = RunWatchCycle(in, {});
  std::vector<Counts> counts;
  for (const AccountResult& r : cycle.result.accounts) {
    EXPECT_EQ(r.outcome.end, RunEnd::kFinished) << r.outcome.error;
    counts.push_back(Of(r.outcome));
  }
  return counts;
}

TEST(Pipeline, EveryRunKindWritesTheSameFilesAndCounts) {
  struct Kind {
    const char* name;
    RunKind run;
  };
  const Kind kinds[] = {{"one account at a time", OneAtATime},
                        {"several accounts sharing one scan", SharingOneScan},
                        {"a watch cycle", AWatchCycle}};
  Tree reference;
  OneAtATime(reference);
  reference.Change();
  // The dry run says what the run then does.
  RunInputs in;
  in.folder = reference.folder;
  in.account = kAccounts[0];
  const DryRunReport dry = DryRun(in, {});
  const std::vector<Counts> expected = OneAtATime(reference);
  ASSERT_EQ(expected.size(), kAccounts.size());
  EXPECT_EQ((Counts{dry.added, dry.removed, dry.changed}), expected[0]);
  EXPECT_EQ(expected[0], (Counts{1, 1, 1}));
  EXPECT_EQ(dry.lines.size(), 3u);
  // The check counts the files a run holds.
  const std::string summary = CheckLibrary(reference.folder, {}).summary;
  EXPECT_NE(summary.find(" 5 files"), std::string::npos) << summary;

  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    Tree tree;
    kind.run(tree);
    tree.Change();
    EXPECT_EQ(kind.run(tree), expected);
    for (const std::string& a : kAccounts) {
      SCOPED_TRACE(a);
      EXPECT_EQ(tree.Files(a), reference.Files(a));
#ifndef _WIN32
      testing::ExpectThePluginsFindEverySong(PluginDataPath(AccountFolderPath(tree.folder, a)));
#endif
    }
    // Nothing changed: every kind leaves the files as they are.
    const std::vector<Counts> again = kind.run(tree);
    EXPECT_EQ(again, std::vector<Counts>(kAccounts.size()));
    for (const std::string& a : kAccounts) EXPECT_EQ(tree.Files(a), reference.Files(a));
  }
}

}  // namespace
}  // namespace tunecairn
