// Runs for several accounts in one go: one scan, each tune file read at most
// once.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/tunecairn_track_list.h"
#include "run/refresh.h"
#include "run/update_run.h"

namespace tunecairn {

// Reads each tune file at most once, however many accounts need it; a file
// that failed fails again, for every account, with the same error. Safe to
// fill from the pass's reader threads.
class TuneReadCache {
 public:
  // The pass's reader of files below `music_dir`, through this cache; with
  // `credits`, their credits too (a file read without is read again).
  TuneReader Reader(const std::string& music_dir, bool credits = false);
  int64_t Reads() const noexcept { return reads_; }

 private:
  void Fill(TSong& song, const std::string& music_dir, bool credits);
  struct Entry {
    TTrackList tracks;
    std::string credits;
    std::exception_ptr error;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> read_;
  std::atomic<int64_t> reads_{0};
};

struct AccountResult {
  std::string account;
  RunOutcome outcome;  // kStopped for accounts after a stop
};

struct AllAccountsResult {
  // kMusicMissing or kMusicUnreadable: no account was run; kNoAccount:
  // there is no account folder at all. Nothing was changed then.
  Refusal refused = Refusal::kNone;
  std::vector<AccountResult> accounts;  // in list order
};

// The accounts of `folder` as they are now (listed at the call), then one
// scan of its Music folder, then for each account in order a run against
// its own local database, writing its two files (see RunUpdate: an account
// folder gone meanwhile is refused, never made again). Markers are not
// touched. An error ends only its account; a stop ends all. Each account's
// run waits up to `lock_wait_ms` for another update of that account. Status
// texts reach `hooks.status` as "ACCOUNT: text". Raises only when the
// accounts cannot be listed or the scan itself fails.
// `band_fields` is RunInputs::band_fields for every account. With `scan`,
// that listing of the Music folder is used instead of a new one; with
// `kept`, each account's database is kept there between calls (by account
// folder, see RunInputs::kept_database).
AllAccountsResult RunAllAccounts(const GameFolder& folder, bool forgive_hour, const RunHooks& hooks,
                                 TuneReadCache& cache, int lock_wait_ms = -1,
                                 bool allow_empty = false, bool band_fields = false,
                                 const ScannedFiles* scan = nullptr,
                                 std::map<std::string, KeptDatabase>* kept = nullptr);

// Lets go of what `kept` holds for any account folder but those of
// `accounts` in `folder`: an account folder gone, or another game folder's.
void KeepOnlyFor(std::map<std::string, KeptDatabase>& kept, const GameFolder& folder,
                 const std::vector<std::string>& accounts);

}  // namespace tunecairn
