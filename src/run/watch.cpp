#include "run/watch.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "platform/os.h"
#include "run/account_files.h"
#include "run/status_texts.h"
#include "run/update_run.h"

namespace tunecairn {

WatchCycle RunWatchCycle(const WatchInputs& in, const RunHooks& hooks, WatchState* state) {
  WatchCycle cycle;
  cycle.folder = in.game_folder ? in.game_folder() : GameFolder();
  TuneReadCache cache;
  const bool band_fields = in.band_fields && in.band_fields(cycle.folder);
  const ScannedFiles* scan = nullptr;
  if (state) {
    // A run refuses a Music folder that is not there before it scans: so
    // does the kept scan, which then is let go.
    if (MusicRefusal(cycle.folder) != Refusal::kNone) {
      state->scan.Forget();
    } else {
      try {
        if (hooks.status) hooks.status(kReadingDirectories);
        scan = &state->scan.Update(cycle.folder.music, state->changes, WorkerThreads());
        cycle.listed_changes = state->scan.LastWasPartial();
      } catch (...) {
        state->changes = os::FolderChanges();
        throw;
      }
    }
    state->changes = os::FolderChanges();
  }
  if (in.account.empty()) {
    cycle.result = RunAllAccounts(cycle.folder, in.forgive_hour, hooks, cache, in.lock_wait_ms,
                                  /*allow_empty=*/false, band_fields, scan,
                                  state ? &state->databases : nullptr);
  } else {
    RunInputs run;
    run.folder = cycle.folder;
    run.account = in.account;
    run.forgive_hour = in.forgive_hour;
    run.cache = &cache;
    run.lock_wait_ms = in.lock_wait_ms;
    run.band_fields = band_fields;
    run.scan = scan;
    if (state) {
      KeepOnlyFor(state->databases, cycle.folder, {in.account});
      run.kept_database = &state->databases[AccountFolderPath(cycle.folder, in.account)];
    }
    AccountResult r;
    r.account = in.account;
    r.outcome = RunUpdate(run, hooks);
    if (r.outcome.refused == Refusal::kMusicMissing ||
        r.outcome.refused == Refusal::kMusicUnreadable)
      cycle.result.refused = r.outcome.refused;
    else
      cycle.result.accounts.push_back(std::move(r));
  }
  cycle.reads = cache.Reads();
  return cycle;
}

namespace {

// Where changes are looked for: the Music folder, or while it is away (moved,
// storage not there) the nearest folder above it that is there; with its
// identity, so that another folder put in its place is told apart.
struct Target {
  std::string path;
  os::FolderId id;
  bool operator==(const Target&) const = default;
};

Target WatchTarget(const GameFolder& folder) {
  Target t;
  if (MusicFolderPresent(folder))
    t.path = folder.music;
  else if (os::DirectoryExists(folder.game))
    t.path = folder.game;
  else
    t.path = folder.documents;
  if (!os::GetFolderId(t.path, t.id)) t.id = os::FolderId();
  return t;
}

// Waits until no change has come for `settle_ms`, looking at `ended` at
// least every `poll_ms` meanwhile, so that a steady stream of changes does
// not hold off an end request. False when the watch is to end.
bool Settle(os::FolderWatcher& watcher, int settle_ms, int poll_ms,
            const std::function<bool()>& ended) {
  const int slice = std::max(1, std::min(settle_ms, poll_ms));
  for (int quiet = 0; quiet < settle_ms;) {
    if (ended()) return false;
    const int wait = std::min(slice, settle_ms - quiet);
    quiet = watcher.Wait(wait) ? 0 : quiet + wait;
  }
  return !ended();
}

// The accounts the watch serves as they are now (all, or the one named), so
// that one the game makes later is told apart; a listing that fails counts
// as none.
std::vector<std::string> AccountsNow(const GameFolder& folder, const std::string& named) {
  std::vector<std::string> accounts;
  try {
    accounts = ListAccounts(folder);
  } catch (const std::exception&) {
    return {};
  }
  if (!named.empty())
    std::erase_if(accounts, [&named](const std::string& a) { return a != named; });
  return accounts;
}

bool AnyNew(const std::vector<std::string>& now, const std::vector<std::string>& before) {
  return std::any_of(now.begin(), now.end(), [&before](const std::string& a) {
    return std::find(before.begin(), before.end(), a) == before.end();
  });
}

bool AnyFailed(const WatchCycle& cycle, const std::string& error) {
  return !error.empty() ||
         std::any_of(cycle.result.accounts.begin(), cycle.result.accounts.end(),
                     [](const AccountResult& r) { return r.outcome.end == RunEnd::kFailed; });
}

// When a failed update is tried again without a change: the waits of
// `retry_ms` one after another, counted from the failure.
class Retry {
 public:
  explicit Retry(const std::vector<int>& waits) : waits_(waits) {}
  void After(bool failed) {
    if (!failed) {
      step_ = 0;
      due_ = false;
      return;
    }
    due_ = step_ < waits_.size();
    if (due_) at_ = Clock::now() + std::chrono::milliseconds(waits_[step_++]);
  }
  bool Due() const { return due_ && Clock::now() >= at_; }

 private:
  using Clock = std::chrono::steady_clock;
  const std::vector<int>& waits_;
  size_t step_ = 0;
  bool due_ = false;
  Clock::time_point at_;
};

}  // namespace

void Watch(const WatchInputs& in, const RunHooks& hooks, const WatchHooks& wh) {
  const std::function<bool()> ended = [&wh] { return wh.end && wh.end(); };
  GameFolder folder = in.game_folder ? in.game_folder() : GameFolder();
  Target target;
  std::unique_ptr<os::FolderWatcher> watcher;
  // `tell`: a new game folder, which the front end is told of.
  WatchState state;
  std::string told;  // the watcher's note as the front end was told it
  const auto watch = [&](bool tell) {
    state.scan.Forget();  // a new watcher names everything at first
    target = WatchTarget(folder);
    watcher = in.watch_folder ? in.watch_folder(target.path) : os::WatchFolder(target.path);
    if (tell && wh.watching) wh.watching(folder, watcher->Note());
    told = watcher->Note();
  };
  watch(true);
  bool run_now = in.run_first;
  std::vector<std::string> accounts = AccountsNow(folder, in.account);
  Retry retry(in.retry_ms);
  for (;;) {
    if (!run_now) {
      const bool changed = watcher->Wait(in.poll_ms);
      if (ended()) return;
      if (changed) {
        if (!Settle(*watcher, in.settle_ms, in.poll_ms, ended)) return;
      } else {
        const GameFolder now = in.game_folder ? in.game_folder() : GameFolder();
        if (!(now == folder)) {
          folder = now;  // another game folder: watched from now on, served at once
          watch(true);
        } else if (!(WatchTarget(folder) == target)) {
          watch(false);  // the Music folder gone, back or swapped: served at once
        } else if (!retry.Due() && !AnyNew(AccountsNow(folder, in.account), accounts)) {
          continue;
        }
      }
    }
    run_now = false;
    // Listed before the cycle: an account made during it is new at the next look.
    accounts = AccountsNow(folder, in.account);
    WatchCycle cycle;
    std::string error;
    state.changes = watcher->TakeChanges();
    // A watcher that cannot name what changed makes every cycle list
    // everything: nothing is kept then, and the memory goes while it waits.
    const bool keep = watcher->NamesChanges();
    if (!keep) state = WatchState();
    try {
      cycle = RunWatchCycle(in, hooks, keep ? &state : nullptr);
    } catch (const std::exception& e) {
      error = e.what();
    }
    state.scan.Trim();
    os::ReleaseFreeMemory();  // the watch mostly waits
    if (!(cycle.folder == folder) && error.empty()) {
      folder = cycle.folder;
      watch(true);
    } else if (!(WatchTarget(folder) == target)) {
      watch(false);
    }
    retry.After(AnyFailed(cycle, error));
    if (wh.cycle_end && !wh.cycle_end(cycle, error)) return;
    // A watcher that changed its ways meanwhile (past the system's limit of
    // watches, say) says so, as at the start.
    if (watcher->Note() != told) {
      told = watcher->Note();
      if (wh.watching && !told.empty()) wh.watching(folder, told);
    }
  }
}

}  // namespace tunecairn
