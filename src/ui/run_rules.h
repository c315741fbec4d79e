// The update run's rules, shared by the window and the terminal updater's
// other runs (all accounts, dry run).
#pragma once

#include <functional>
#include <string>

#include "catalogue/tunecairn_song.h"
#include "common/date_time.h"

namespace tunecairn {

class TSongList;

// True when two file times count as the same: less than a millisecond
// apart, or, with `forgive_hour`, exactly one hour apart to the second.
bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept;

// The reuse test of the refresh pass: `cached` (may be null: no entry) has
// a matching time, the same size and at least one track.
bool CanReuseTracks(const TSong* cached, const TSong& scanned, bool forgive_hour) noexcept;

// Runs `work` on a second thread while this one calls `pump` about every
// 20 ms, so that a window stays responsive; returns as soon as the work is
// done and raises what it raised.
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
