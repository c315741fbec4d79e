#include "run/watch.h"

#include <exception>
#include <memory>

#include "platform/os.h"

namespace tunecairn {

WatchCycle RunWatchCycle(const WatchInputs& in, const RunHooks& hooks) {
  WatchCycle cycle;
  cycle.folder = in.game_folder ? in.game_folder() : GameFolder();
  TuneReadCache cache;
  if (in.account.empty()) {
    cycle.result = RunAllAccounts(cycle.folder, in.forgive_hour, hooks, cache, in.lock_wait_ms);
  } else {
    RunInputs run;
    run.folder = cycle.folder;
    run.account = in.account;
    run.forgive_hour = in.forgive_hour;
    run.cache = &cache;
    run.lock_wait_ms = in.lock_wait_ms;
    AccountResult r;
    r.account = in.account;
    r.outcome = RunUpdate(run, hooks);
    if (r.outcome.refused == Refusal::kMusicMissing)
      cycle.result.refused = Refusal::kMusicMissing;
    else
      cycle.result.accounts.push_back(r);
  }
  cycle.reads = cache.Reads();
  return cycle;
}

void Watch(const WatchInputs& in, const RunHooks& hooks, const WatchHooks& wh) {
  const auto ended = [&wh] { return wh.end && wh.end(); };
  GameFolder folder = in.game_folder ? in.game_folder() : GameFolder();
  std::unique_ptr<os::FolderWatcher> watcher;
  const auto watch = [&] {
    watcher = os::WatchFolder(folder.music);
    if (wh.watching) wh.watching(folder, watcher->Note());
  };
  watch();
  for (;;) {
    bool changed = watcher->Wait(in.poll_ms);
    if (ended()) return;
    if (!changed) {
      const GameFolder now = in.game_folder ? in.game_folder() : GameFolder();
      if (now == folder) continue;
      folder = now;  // another game folder: watched from now on, served at once
      watch();
    } else {
      while (watcher->Wait(in.settle_ms)) {
      }
      if (ended()) return;
    }
    WatchCycle cycle;
    std::string error;
    try {
      cycle = RunWatchCycle(in, hooks);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!(cycle.folder == folder) && error.empty()) {
      folder = cycle.folder;
      watch();
    }
    if (wh.cycle_end && !wh.cycle_end(cycle, error)) return;
  }
}

}  // namespace tunecairn
