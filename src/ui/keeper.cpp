#include "ui/keeper.h"

#include <algorithm>

#include "gamefolders/game_folders.h"
#include "run/account_files.h"

namespace tunecairn {

os::SessionStart KeeperSessionStart(const std::string& documents) {
  os::SessionStart s;
  s.name = "Tunecairn";
  s.program = "tunecairn";
  s.arguments = {"--background"};
  if (!documents.empty()) {
    s.arguments.push_back("--documents");
    s.arguments.push_back(documents);
  }
  s.description = "Keeps the Songbook of every game account up to date";
  s.service = "tunecairn-watch";
  s.by_hand = "tunecairn-cli --all-accounts --watch";
  return s;
}

WatchInputs KeeperWatchInputs(const SetupContext& setup, const DocumentsChoice& choice) {
  WatchInputs in;
  in.game_folder = setup.Follow(choice);
  in.band_fields = setup.FollowBandFields(BandFieldsChoice::kAuto);
  in.lock_wait_ms = LockWaitMs(RunStart::kWatch);
  in.run_first = true;
  // Its waits end on a change, "Update now" or the end, so the idle look is
  // only for a Music folder swapped or taken away, or another folder chosen:
  // a rare one keeps an idle keeper off the processor.
  in.poll_ms = kKeeperPollMs;
  return in;
}

KeeperUpdate KeeperUpdateOf(const WatchCycle& cycle, const std::string& error) {
  KeeperUpdate u;
  u.music = cycle.folder.music;
  if (!error.empty()) {
    u.end = KeeperEnd::kFailed;
    u.failures.push_back(error);
    return u;
  }
  // Unattended: a Music folder that is away (renamed, storage not there)
  // has emptied no Songbook; the player is told.
  if (cycle.result.refused == Refusal::kMusicMissing ||
      cycle.result.refused == Refusal::kMusicUnreadable) {
    u.end = KeeperEnd::kMusicMissing;
    u.refusal = RefusalText(cycle.result.refused, cycle.folder, "");
    return u;
  }
  u.accounts = static_cast<int>(cycle.result.accounts.size());
  if (cycle.result.refused == Refusal::kNoAccount || cycle.result.accounts.empty()) {
    u.end = KeeperEnd::kNoAccount;
    u.refusal = RefusalText(Refusal::kNoAccount, cycle.folder, "");
    return u;
  }
  bool stopped = false;
  bool music_empty = false;  // as good as away: an empty mount point, the card out
  for (const AccountResult& r : cycle.result.accounts) {
    if (r.outcome.end == RunEnd::kFailed) {
      u.failures.push_back(r.account + ": " + r.outcome.error);
      u.failed.push_back(r.account);
    } else if (r.outcome.end == RunEnd::kStopped) {
      stopped = true;
    } else if (r.outcome.refused == Refusal::kMusicEmpty) {
      music_empty = true;
    } else if (r.outcome.end == RunEnd::kFinished) {
      u.added = std::max(u.added, r.outcome.added);
      u.removed = std::max(u.removed, r.outcome.removed);
      u.changed = std::max(u.changed, r.outcome.changed);
      u.over_limit = std::max(u.over_limit, r.outcome.over_limit);
      u.unplayable = std::max(u.unplayable, r.outcome.troubled_songs);
    }
  }
  u.end = !u.failures.empty() ? KeeperEnd::kFailed
          : stopped           ? KeeperEnd::kStopped
          : music_empty       ? KeeperEnd::kMusicMissing
                              : KeeperEnd::kUpToDate;
  if (u.end == KeeperEnd::kMusicMissing)
    u.refusal = RefusalText(Refusal::kMusicEmpty, cycle.folder, "");
  return u;
}

std::string BackgroundKeeper::UpdatingTooltip(const std::string& status) {
  return "Tunecairn: " + status;
}

namespace {

std::string Changes(const KeeperUpdate& u) {
  std::string s;
  const auto add = [&s](int32_t n, const char* what) {
    if (n == 0) return;
    s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(u.added, "added");
  add(u.removed, "removed");
  add(u.changed, "changed");
  return s;
}

// "the update of a", "the updates of a and b", "the updates of a, b and 2
// more": the tooltip has room for little more.
std::string WhoseUpdate(const std::vector<std::string>& failed) {
  if (failed.empty()) return "an update";
  if (failed.size() == 1) return "the update of " + failed[0];
  std::string s = "the updates of " + failed[0];
  if (failed.size() == 2) return s + " and " + failed[1];
  return s + ", " + failed[1] + " and " + std::to_string(failed.size() - 2) + " more";
}

}  // namespace

bool BackgroundKeeper::Finished(const KeeperUpdate& u, const std::string& clock,
                                KeeperNotice& notice) {
  std::string problem;
  switch (u.end) {
    case KeeperEnd::kUpToDate: {
      const std::string changes = Changes(u);
      std::string lost;
      if (u.over_limit > 0) lost = std::to_string(u.over_limit) + " over the game's limit";
      if (u.unplayable > 0)
        lost += (lost.empty() ? "" : ", ") + std::to_string(u.unplayable) + " unplayable";
      tooltip_ = "Tunecairn: Songbooks up to date" +
                 (changes.empty() ? std::string() : " - " + changes) + " at " + clock +
                 (lost.empty() ? std::string() : " (" + lost + ")");
      told_.clear();
      return false;
    }
    case KeeperEnd::kStopped:
      return false;  // the keeper is ending; the last result stands
    case KeeperEnd::kMusicMissing:
      tooltip_ = "Tunecairn: the Music folder is missing - nothing changed (" + clock + ")";
      notice.title = "Tunecairn cannot update the Songbooks";
      notice.text = Sentence(u.refusal) + ". The Songbooks stay as they are until it is back.";
      problem = "music " + u.refusal;
      break;
    case KeeperEnd::kNoAccount:
      tooltip_ = "Tunecairn: no game account yet - log in to the game once";
      notice.title = "Tunecairn has no account to update";
      notice.text = Sentence(u.refusal) +
                    " Each Songbook is made at the next change in the Music folder, or with "
                    "\"Update now\".";
      problem = "no account";
      break;
    case KeeperEnd::kFailed:
      tooltip_ = "Tunecairn: " + WhoseUpdate(u.failed) + " failed at " + clock +
                 " - nothing changed there";
      notice.title = "Tunecairn could not update a Songbook";
      notice.text = u.failures.empty() ? std::string("The update failed.") : u.failures.front();
      if (u.failures.size() > 1)
        notice.text += " (and " + std::to_string(u.failures.size() - 1) + " more)";
      problem = "failed " + notice.text;
      break;
  }
  if (problem == told_) return false;
  told_ = problem;
  return true;
}

}  // namespace tunecairn
