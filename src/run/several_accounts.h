// Runs for several accounts in one go: one scan, each tune file read at most
// once.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "catalogue/tunecairn_track_list.h"
#include "run/update_run.h"

namespace tunecairn {

// Reads each tune file at most once, however many accounts need it; a file
// that failed fails again, for every account, with the same error.
class TuneReadCache {
 public:
  void Fill(TSong& song);
  int64_t Reads() const noexcept { return reads_; }

 private:
  struct Entry {
    TTrackList tracks;
    std::exception_ptr error;
  };
  std::map<std::string, Entry> read_;
  int64_t reads_ = 0;
};

struct AccountResult {
  std::string account;
  RunOutcome outcome;  // kStopped for accounts after a stop
};

// One scan of MusicDir, then for each account in order a run against its own
// local database, writing its two files. Markers are not touched; an
// account's folder is made when missing. An error ends only its account; a
// stop ends all. Each account's run waits up to `lock_wait_ms` for another
// update of that account (see RunUpdate). Status texts reach `hooks.status` as "ACCOUNT: text".
// Raises only when the scan itself fails.
std::vector<AccountResult> RunAllAccounts(const std::string& plugin_data_dir,
                                          const std::vector<std::string>& accounts,
                                          bool forgive_hour, const RunHooks& hooks,
                                          TuneReadCache& cache, int lock_wait_ms = -1);

}  // namespace tunecairn
