#include "run/several_accounts.h"

#include "catalogue/tunecairn_song_list.h"
#include "platform/os.h"
#include "run/account_files.h"
#include "run/status_texts.h"

namespace tunecairn {

void TuneReadCache::Fill(TSong& song) {
  const std::string key = song.FilePath + song.FileName;
  auto it = read_.find(key);
  if (it == read_.end()) {
    Entry e;
    try {
      ++reads_;
      song.ReadTuneHeaders();
      e.tracks.CopyFrom(song.Tracks);
    } catch (...) {
      e.error = std::current_exception();
    }
    it = read_.emplace(key, std::move(e)).first;
  } else if (!it->second.error) {
    song.Tracks.CopyFrom(it->second.tracks);
  }
  if (it->second.error) std::rethrow_exception(it->second.error);
}

std::vector<AccountResult> RunAllAccounts(const std::string& plugin_data_dir,
                                          const std::vector<std::string>& accounts,
                                          bool forgive_hour, const RunHooks& hooks,
                                          TuneReadCache& cache, int lock_wait_ms) {
  std::vector<AccountResult> results;
  if (hooks.status) hooks.status(kReadingDirectories);
  const std::unique_ptr<TSongList> scanned = TSongList::CreateByScan(WorkerThreads());
  bool stopped = false;
  for (const std::string& account : accounts) {
    AccountResult r;
    r.account = account;
    if (stopped) {
      r.outcome.end = RunEnd::kStopped;
      r.outcome.message = kStoppedMessage;
      results.push_back(r);
      continue;
    }
    RunHooks per_account = hooks;
    per_account.status = [&hooks, &account](const std::string& text) {
      if (hooks.status) hooks.status(account + ": " + text);
    };
    RunInputs in;
    in.account_dir = AccountFolderPath(plugin_data_dir, account);
    in.forgive_hour = forgive_hour;
    in.cache = &cache;
    in.scan = scanned.get();
    in.lock_wait_ms = lock_wait_ms;
    // A separate run makes this folder when it writes the account's marker;
    // here the markers stay as they are, so the folder is made directly.
    os::ForceDirectories(in.account_dir);
    r.outcome = RunUpdate(in, per_account);
    stopped = r.outcome.end == RunEnd::kStopped;
    results.push_back(r);
  }
  return results;
}

}  // namespace tunecairn
