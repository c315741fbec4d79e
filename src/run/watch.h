// Keeping Songbooks up to date while the player plays: after each change
// below the Music folder has settled, a run for every account (or for one).
// The terminal's --watch, the Linux service and the Windows keeper share it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/kept_scan.h"
#include "common/game_folder.h"
#include "platform/os.h"
#include "run/several_accounts.h"

namespace tunecairn {

struct WatchInputs {
  // The game folder as it is now; asked at every cycle, so a folder the
  // player chooses (and the front end remembers) while the watch runs is
  // followed.
  std::function<GameFolder()> game_folder;
  std::string account;  // "": every account, listed anew at every cycle
  bool forgive_hour = true;
  // Whether a cycle's runs in the game folder write the band edition's
  // fields (RunInputs::band_fields), asked at every cycle; empty: never.
  std::function<bool(const GameFolder&)> band_fields;
  int lock_wait_ms = -1;  // see RunUpdate
  int settle_ms = 2000;   // quiet time after a change before a run
  // How often `end` is looked at while waiting (idle or settling), and the
  // game folder while idle.
  int poll_ms = 1000;
  // The watcher of a folder tree; empty: the system's (os::WatchFolder).
  std::function<std::unique_ptr<os::FolderWatcher>(const std::string& root)> watch_folder;
  // A cycle as soon as the watch has begun: nothing saved during that first
  // run is missed.
  bool run_first = false;
  // After a cycle in which an account's update failed (a data file held by
  // another program, say), the waits before trying again on its own, one
  // after another; then only a change tries again.
  std::vector<int> retry_ms = {10000, 60000, 300000};
};

// One cycle's runs: in `result.accounts` one entry per account served.
struct WatchCycle {
  GameFolder folder;            // the game folder the cycle used
  AllAccountsResult result;     // refused: no run was made (Music missing, no account)
  int64_t reads = 0;            // tune files read
  bool listed_changes = false;  // only the folders that changed were listed
};

// What a watch keeps from one cycle to the next: the Music folder's scan,
// and the changes its watcher named since the last cycle, with which the
// next cycle brings the scan up to date instead of listing every folder.
struct WatchState {
  KeptScan scan;
  os::FolderChanges changes;                      // everything unless set
  std::map<std::string, KeptDatabase> databases;  // by account folder
};

// One cycle (never emptying a Songbook: see RunInputs::allow_empty): the game folder as `inputs`
// gives it now, its accounts listed anew (or the one named; an account folder that has gone is
// refused, never made again), and a run for each. Raises only when the scan itself fails.
// With `state`, the scan is the kept one brought up to date with
// `state->changes` (forgotten when the cycle raises).
WatchCycle RunWatchCycle(const WatchInputs& inputs, const RunHooks& hooks,
                         WatchState* state = nullptr);

struct WatchHooks {
  // The watch (re)starts on `folder`'s Music folder; `note` says how it
  // watches when the system cannot tell it of changes ("" otherwise).
  std::function<void(const GameFolder& folder, const std::string& note)> watching;
  // Looked at least every poll_ms while waiting, also while changes keep
  // coming and a run waits for them to settle, and before each cycle: true
  // ends the watch.
  std::function<bool()> end;
  // After each cycle, with what it did (or what it raised, as text, with
  // `cycle` left empty); false ends the watch.
  std::function<bool(const WatchCycle& cycle, const std::string& error)> cycle_end;
};

// Waits for changes below the Music folder and runs a cycle once they have
// settled, until a hook ends it. An account folder the game makes (a first
// log-in) is served when the watch next looks, with nothing changed in
// Music; a failed update is tried again after the waits of `retry_ms`. A game folder that changes
// meanwhile is watched from then on, and served at once. While the Music folder is away the nearest
// folder above it that is there is watched, and its return is served at once.
void Watch(const WatchInputs& inputs, const RunHooks& hooks, const WatchHooks& watch_hooks);

}  // namespace tunecairn
