// The update run, once for every front end: load the account's local
// database, scan the music folder, give every tune file its tracks, and
// write both data files as one step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "catalogue/tunecairn_song_list.h"
#include "run/refresh.h"

namespace tunecairn {

class TuneReadCache;

enum class RunEnd { kNone, kFinished, kStopped, kFailed };

struct RunInputs {
  std::string account_dir;   // where the two data files are; the tunes are those below MusicDir
  bool forgive_hour = true;  // a time stamp exactly one hour off counts as unchanged
  TuneReadCache* cache = nullptr;   // reads each file once over several runs
  const TSongList* scan = nullptr;  // a scan made already, copied instead of scanning again
  // How long to wait for another update of the same account: -1 for as
  // long as it takes (the stop hook still ends the wait).
  int lock_wait_ms = -1;
  // Loads the database into songs even where its lines can stand for them,
  // as runs with `cache` or `scan` do (tests compare the two ways).
  bool load_songs = false;
};

struct RunOutcome {
  RunEnd end = RunEnd::kNone;
  std::string error;    // kFailed: the error's text
  std::string message;  // the end message (finished or stopped), or the error's text
  int32_t files = 0;    // tune files found
  int32_t added = 0, removed = 0, changed = 0, reused = 0;
  // What the scan could not take in, then what the data file could not
  // (the game's Lua limit).
  std::vector<LeftOutEntry> left_out;
  int32_t songbook_songs = 0;   // kFinished: the songs the data file holds
  std::string songbook_notice;  // kFinished: "" or why the data file holds fewer than `files`
};

// One run. One run per account at a time: the account folder is locked from
// the database's load to the commit, and a second run waits (saying so
// through the status hook) up to `lock_wait_ms`. Status texts, the pass's
// progress and the stop request go through `hooks`; `hooks.pump` is called
// while waiting, while the database loads beside the folder listing and
// while the files are written. A stop during the pass writes
// nothing; any error ends the run with nothing written and is returned, not
// raised. Both files are replaced only once both are written in full.
RunOutcome RunUpdate(const RunInputs& inputs, const RunHooks& hooks);

// A fresh list with `songs`' locations, times, sizes and left-out entries,
// and no tracks.
std::unique_ptr<TSongList> CopyScan(const TSongList& songs);

}  // namespace tunecairn
