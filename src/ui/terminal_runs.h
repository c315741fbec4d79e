// The terminal updater's runs beyond one account: every account in one
// pass, the dry run's change report and the library check. They follow the
// window's update run step for step, without its window.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/tunecairn_track_list.h"

namespace tunecairn {

class TSong;
class TSongList;

struct RunHooks {
  std::function<void(const std::string& text)> status;  // a status line
  std::function<void(int done, int total)> progress;    // before each file of a pass
  std::function<bool()> stop;                           // a Stop request, polled per file
};

// Reads each tune file at most once, however many accounts need it; a file
// that failed fails again with the same error.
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

// The refresh pass: each scanned song takes its cached tracks when the reuse
// rule holds, else reads them (through `cache` when given). `reread`, when
// given, gets one flag per scanned song. False when stopped; the file in
// hand is finished first.
bool RefreshPass(TSongList& cached, TSongList& scanned, bool forgive_hour, TuneReadCache* cache,
                 const RunHooks& hooks, std::vector<bool>* reread);

enum class Outcome { kFinished, kStopped, kFailed };

struct AccountResult {
  std::string account;
  Outcome outcome = Outcome::kStopped;
  std::string message;  // the end message, or the error's text
};

// One scan, then for each account in order its own refresh pass against its
// own local database and its two files written. Markers are not touched. An
// error ends only its account; a Stop ends all (later accounts: kStopped).
std::vector<AccountResult> RunAllAccounts(const std::vector<std::string>& accounts,
                                          bool forgive_hour, const RunHooks& hooks,
                                          TuneReadCache& cache);

// What a run for `account_dir` would change, in song order: "+ path" added,
// "- path" gone, "~ path: old titles -> new titles" read again. Writes
// nothing. Empty and `stopped` set when stopped.
std::vector<std::string> DryRun(const std::string& account_dir, bool forgive_hour,
                                const RunHooks& hooks, bool& stopped);

// What in the library may trouble players: one line per finding ("path:
// reason"), then `summary`. Reads every tune file; writes nothing.
std::vector<std::string> CheckLibrary(const RunHooks& hooks, std::string& summary, bool& stopped);

}  // namespace tunecairn
