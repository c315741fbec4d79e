// The update run's rules, shared by the window and the terminal updater's
// other runs (all accounts, dry run): the reuse rule, the refresh pass, and
// writing both files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/tunecairn_song.h"
#include "catalogue/tunecairn_track_list.h"
#include "common/date_time.h"

namespace tunecairn {

class TSongList;

// True when two file times count as the same: less than a millisecond
// apart, or, with `forgive_hour`, exactly one hour apart to the second.
bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept;

// The reuse test of the refresh pass: `cached` (may be null: no entry) has
// a matching time, the same size and at least one track.
bool CanReuseTracks(const TSong* cached, const TSong& scanned, bool forgive_hour) noexcept;

// The share of the refresh pass done with file `index` of `total`, in whole
// percent, halves rounded to even: 8 files give 12, 25, 38, 50, 62, 75, 88, 100.
int ProgressPercent(int32_t index, int32_t total) noexcept;

struct RunHooks {
  std::function<void(const std::string& text)> status;        // a status line
  std::function<void(int32_t done, int32_t total)> progress;  // before each file of a pass
  std::function<bool()> stop;                                 // a Stop request, polled per file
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

// Work on a second thread that this one awaits while keeping a window
// responsive. Destroying the task waits for the work.
class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<void()> work);
  ~BackgroundTask() = default;
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;
  // Calls `pump` about every 20 ms until the work is done, waking at once
  // when it is; then raises what the work raised.
  void Await(const std::function<void()>& pump);

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::exception_ptr error_;
  std::jthread thread_;  // last: joined before the rest goes
};

// A BackgroundTask started and awaited at once.
void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump);

// Writes the local database and the plug-in data file of `songs`. Both are
// written out in full (side by side) before either replaces its old version,
// so a failure at any point leaves both as they were; errors are raised in
// the order of the steps. `status` is told "Writing local database..." and
// then "Writing Songbook data file..."; `meanwhile` runs while the larger
// file is still being written; `pump` keeps a window responsive meanwhile.
void WriteDataFiles(const TSongList& songs, const std::string& database_path,
                    const std::string& plugin_path,
                    const std::function<void(const std::string&)>& status,
                    const std::function<void()>& meanwhile, const std::function<void()>& pump);

}  // namespace tunecairn
