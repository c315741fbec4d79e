// The background keeper's logic, free of any toolkit: every account's
// Songbook brought up to date as --all-accounts does it, what the icon's
// tooltip says, and when the player has to be told. The watch waits for
// changes (as --all-accounts --watch does); the front end owns the icon, the
// menu, and the thread the watch runs on.
#pragma once

#include <string>
#include <vector>

#include "platform/os.h"
#include "run/watch.h"
#include "setup/setup.h"

namespace tunecairn {

// What starts the keeper with the session: on Windows a Startup shortcut
// "Tunecairn.lnk" running `tunecairn.exe --background` (with `--documents
// DIR` when `documents` is not empty); elsewhere the user service
// tunecairn-watch.
os::SessionStart KeeperSessionStart(const std::string& documents);

// How one update of every account ended.
enum class KeeperEnd {
  kUpToDate,      // every account's Songbook written (or already current)
  kMusicMissing,  // nothing changed: the Music folder is not there
  kNoAccount,     // nothing changed: no account folder yet
  kFailed,        // at least one account failed; its files are as they were
  kStopped,       // stopped (the keeper ends); nothing changed
};

struct KeeperUpdate {
  KeeperEnd end = KeeperEnd::kUpToDate;
  int accounts = 0;
  // Tune files, not accounts times tune files: what most accounts (kept
  // alike) saw, the most any account saw of each.
  int32_t added = 0, removed = 0, changed = 0;
  // Of the library (every account's alike): the tune files the game's limit
  // leaves out, and those the plug-in cannot reach or play.
  int32_t over_limit = 0, unplayable = 0;
  std::string music;    // the Music folder looked at
  std::string refusal;  // kMusicMissing, kNoAccount: why, as worded for every front end
  std::vector<std::string> failures;  // "ACCOUNT: error" per failed account
  std::vector<std::string> failed;    // the failed accounts' names
};

// What the keeper watches and runs: every account of the chosen game folder
// (following a remembered choice as the terminal's watch does), as
// --all-accounts --watch does (the same runs, locks and settle time), with a
// first update as soon as the watch has begun.
constexpr int kKeeperPollMs = 5000;
WatchInputs KeeperWatchInputs(const SetupContext& setup, const DocumentsChoice& choice);

// How one cycle of the watch ended (or `error`, what it raised), for the
// keeper.
KeeperUpdate KeeperUpdateOf(const WatchCycle& cycle, const std::string& error);

struct KeeperNotice {
  std::string title;
  std::string text;
};

class BackgroundKeeper {
 public:
  // The tooltip while an update is going on; `status` is its latest status
  // text.
  static std::string UpdatingTooltip(const std::string& status);

  // Takes the result of an update that ended at `clock` ("14:05"). True
  // when the player has to be told (`notice`): a problem that was not told
  // already. An update that succeeded ends the problem, so the same problem
  // later is told again.
  bool Finished(const KeeperUpdate& update, const std::string& clock, KeeperNotice& notice);
  // What the icon's tooltip says now: the last result, or that the first
  // update has not ended yet.
  const std::string& Tooltip() const noexcept { return tooltip_; }

 private:
  std::string tooltip_ = "Tunecairn: keeping the Songbooks up to date";
  std::string told_;  // the problem told last; "" after a success
};

}  // namespace tunecairn
