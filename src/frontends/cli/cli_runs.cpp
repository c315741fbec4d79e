// The terminal's runs: the account chosen, then the check, the dry run, one
// run (of one account or of all), or the watch.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "frontends/cli/cli.h"
#include "run/account_files.h"
#include "run/several_accounts.h"

namespace tunecairn {
namespace cli {
namespace {

// One run of the account, or of every account with one scan.
int RunOnce(Session& s, const WatchInputs& watch) {
  WatchCycle first;
  first.folder = s.choice.folder;
  try {
    TuneReadCache cache;
    const bool band_fields = watch.band_fields(first.folder);
    if (s.o.all_accounts) {
      first.result = RunAllAccounts(first.folder, watch.forgive_hour, s.hooks, cache,
                                    watch.lock_wait_ms, s.o.allow_empty, band_fields);
    } else {
      RunInputs in;
      in.folder = first.folder;
      in.account = s.account;
      in.forgive_hour = watch.forgive_hour;
      in.lock_wait_ms = watch.lock_wait_ms;
      in.allow_empty = s.o.allow_empty;
      in.band_fields = band_fields;
      first.result.accounts.push_back({s.account, RunUpdate(in, s.hooks)});
    }
    first.reads = cache.Reads();
  } catch (const std::exception& e) {
    s.view.ShowError(e.what());
    return kExitError;
  }
  const int rc = ReportCycle(s.view, watch.account, first, false);
  RememberAfter(s, first);
  return rc;
}

}  // namespace

void RememberAfter(Session& s, const WatchCycle& cycle) {
  const std::string error = s.setup.RunEnded(s.choice, RunSucceeded(cycle.result));
  if (!error.empty() && !s.o.quiet)
    std::fprintf(stderr, "tunecairn-cli: warning: %s\n", error.c_str());
}

bool ChooseAccount(Session& s) {
  if (s.o.have_account && !s.o.check) {
    const int chosen = MatchAccount(s.accounts, s.o.account);
    if (chosen < 0) {
      std::fprintf(stderr, "tunecairn-cli: %s\n%s",
                   Printable(UnknownAccountText(s.o.account)).c_str(),
                   s.accounts.empty() ? "  (none)\n" : JoinLines(s.accounts).c_str());
      return false;
    }
    s.account = s.accounts[static_cast<size_t>(chosen)];
  } else if (!s.accounts.empty()) {
    s.account = s.accounts[static_cast<size_t>(PreferredAccount(s.choice.folder, s.accounts))];
  }
  return true;
}

int RunCommand(Session& s) {
  const GameFolder& folder = s.choice.folder;
  const bool forgive_hour = !s.o.exact_times;
  // What a run would write: the option, else the remembered choice, else the detection.
  const bool band_fields = s.setup.BandFieldsFor(folder, s.o.band_fields);
  if (s.o.check) return RunCheck(s.view, s.hooks, folder, band_fields);
  if (s.o.dry_run)
    return s.o.all_accounts
               ? RunDryRun(s.view, s.hooks, folder, s.accounts, forgive_hour, true, band_fields)
               : RunDryRun(s.view, s.hooks, folder, {s.account}, forgive_hour, false, band_fields);
  WatchInputs watch;
  watch.account = s.o.all_accounts ? std::string() : s.account;
  watch.forgive_hour = forgive_hour;
  watch.lock_wait_ms = LockWaitMs(s.o.watch ? RunStart::kWatch : RunStart::kByHand);
  watch.game_folder = s.setup.Follow(s.choice);
  watch.band_fields = s.setup.FollowBandFields(s.o.band_fields);
  if (!s.o.all_accounts) {
    // As a choice in the window: the account named (or the preferred one)
    // becomes the preferred one, when a run may begin.
    std::string marker_error;
    const Refusal refused = BeginRun(folder, s.accounts, s.account, marker_error);
    if (refused != Refusal::kNone) return Fail(RefusalText(refused, folder, s.account));
    if (!marker_error.empty()) s.view.ShowError(marker_error);
    if (!s.o.quiet) std::fprintf(stderr, "Account: %s\n", Printable(s.account).c_str());
  }
  return s.o.watch ? RunWatch(s, watch) : RunOnce(s, watch);
}

}  // namespace cli
}  // namespace tunecairn
