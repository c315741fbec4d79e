#include "run/several_accounts.h"

#include <algorithm>
#include <utility>

#include "catalogue/tunecairn_song_list.h"
#include "run/account_files.h"
#include "run/status_texts.h"

namespace tunecairn {

void TuneReadCache::Fill(TSong& song, const std::string& music_dir, bool credits) {
  // A file changed meanwhile (a run that waited for a lock lists again) is
  // read again.
  const std::string key = song.FilePath + song.FileName + '\0' + std::to_string(song.FileTime) +
                          '\0' + std::to_string(song.FileSize) + '\0' + (credits ? 'c' : '-');
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = read_.find(key);
    if (it != read_.end()) {
      if (it->second.error) std::rethrow_exception(it->second.error);
      song.Tracks.CopyFrom(it->second.tracks);
      song.Credits = it->second.credits;
      return;
    }
  }
  // Read outside the lock, so that the pass's threads read side by side;
  // each key is read by one run's pass only once, so no file is read twice.
  Entry e;
  try {
    ++reads_;
    song.ReadTuneHeaders(music_dir, credits);
    e.tracks.CopyFrom(song.Tracks);
    e.credits = song.Credits;
  } catch (...) {
    e.error = std::current_exception();
  }
  std::exception_ptr error = e.error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    read_.emplace(key, std::move(e));
  }
  if (error) std::rethrow_exception(error);
}

TuneReader TuneReadCache::Reader(const std::string& music_dir, bool credits) {
  return [this, music_dir, credits](TSong& song) { Fill(song, music_dir, credits); };
}

void KeepOnlyFor(std::map<std::string, KeptDatabase>& kept, const GameFolder& folder,
                 const std::vector<std::string>& accounts) {
  std::erase_if(kept, [&](const auto& entry) {
    return std::none_of(accounts.begin(), accounts.end(), [&](const std::string& a) {
      return AccountFolderPath(folder, a) == entry.first;
    });
  });
}

AllAccountsResult RunAllAccounts(const GameFolder& folder, bool forgive_hour, const RunHooks& hooks,
                                 TuneReadCache& cache, int lock_wait_ms, bool allow_empty,
                                 bool band_fields, const ScannedFiles* scan,
                                 std::map<std::string, KeptDatabase>* kept) {
  AllAccountsResult all;
  all.refused = MusicRefusal(folder);
  if (all.refused != Refusal::kNone) return all;
  const std::vector<std::string> accounts = ListAccounts(folder);
  if (kept) KeepOnlyFor(*kept, folder, accounts);
  if (accounts.empty()) {
    all.refused = Refusal::kNoAccount;
    return all;
  }
  std::unique_ptr<ScannedFiles> own;
  if (!scan) {
    if (hooks.status) hooks.status(kReadingDirectories);
    own = ScannedFiles::Scan(folder.music, WorkerThreads());
    scan = own.get();
  }
  bool stopped = false;
  for (const std::string& account : accounts) {
    AccountResult r;
    r.account = account;
    if (stopped) {
      r.outcome.end = RunEnd::kStopped;
      r.outcome.message = kStoppedMessage;
      all.accounts.push_back(std::move(r));
      continue;
    }
    RunHooks per_account = hooks;
    per_account.status = [&hooks, &account](const std::string& text) {
      if (hooks.status) hooks.status(account + ": " + text);
    };
    RunInputs in;
    in.folder = folder;
    in.account = account;
    in.forgive_hour = forgive_hour;
    in.cache = &cache;
    in.scan = scan;
    if (kept) in.kept_database = &(*kept)[AccountFolderPath(folder, account)];
    in.lock_wait_ms = lock_wait_ms;
    in.allow_empty = allow_empty;
    in.band_fields = band_fields;
    r.outcome = RunUpdate(in, per_account);
    stopped = r.outcome.end == RunEnd::kStopped;
    all.accounts.push_back(std::move(r));
  }
  return all;
}

}  // namespace tunecairn
