#include "run/watch.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "platform/os.h"
#include "run/update_run.h"

namespace tunecairn {

WatchCycle RunWatchCycle(const WatchInputs& in, const RunHooks& hooks) {
  WatchCycle cycle;
  cycle.folder = in.game_folder ? in.game_folder() : GameFolder();
  TuneReadCache cache;
  if (in.account.empty()) {
    cycle.result =
        RunAllAccounts(cycle.folder, in.forgive_hour, hooks, cache, in.lock_wait_ms, true);
  } else {
    RunInputs run;
    run.folder = cycle.folder;
    run.account = in.account;
    run.forgive_hour = in.forgive_hour;
    run.cache = &cache;
    run.lock_wait_ms = in.lock_wait_ms;
    run.unattended = true;
    AccountResult r;
    r.account = in.account;
    r.outcome = RunUpdate(run, hooks);
    if (r.outcome.refused == Refusal::kMusicMissing ||
        r.outcome.refused == Refusal::kMusicUnreadable)
      cycle.result.refused = r.outcome.refused;
    else
      cycle.result.accounts.push_back(r);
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

}  // namespace

void Watch(const WatchInputs& in, const RunHooks& hooks, const WatchHooks& wh) {
  const std::function<bool()> ended = [&wh] { return wh.end && wh.end(); };
  GameFolder folder = in.game_folder ? in.game_folder() : GameFolder();
  Target target;
  std::unique_ptr<os::FolderWatcher> watcher;
  // `tell`: a new game folder, which the front end is told of.
  const auto watch = [&](bool tell) {
    target = WatchTarget(folder);
    watcher = in.watch_folder ? in.watch_folder(target.path) : os::WatchFolder(target.path);
    if (tell && wh.watching) wh.watching(folder, watcher->Note());
  };
  watch(true);
  bool run_now = in.run_first;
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
        } else {
          continue;
        }
      }
    }
    run_now = false;
    WatchCycle cycle;
    std::string error;
    try {
      cycle = RunWatchCycle(in, hooks);
    } catch (const std::exception& e) {
      error = e.what();
    }
    os::ReleaseFreeMemory();  // the watch mostly waits
    if (!(cycle.folder == folder) && error.empty()) {
      folder = cycle.folder;
      watch(true);
    } else if (!(WatchTarget(folder) == target)) {
      watch(false);
    }
    if (wh.cycle_end && !wh.cycle_end(cycle, error)) return;
  }
}

}  // namespace tunecairn
