// The update run, once for every front end: load the account's local
// database, scan the music folder, give every tune file its tracks, and
// write both data files as one step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "catalogue/tunecairn_song_list.h"
#include "common/game_folder.h"
#include "run/refresh.h"

namespace tunecairn {

class TuneReadCache;

enum class RunEnd { kNone, kFinished, kStopped, kFailed, kRefused };

// Why a run did not begin. Nothing was changed, nothing made.
enum class Refusal {
  kNone,
  // The Music folder is missing, or is a link to storage that is not there:
  // an empty Songbook would replace the player's.
  kMusicMissing,
  // No account folder (none chosen, or the game never made it): the game
  // makes it at the first log-in, a run never does.
  kNoAccount,
  // The Music folder is there but cannot be listed: it would look empty.
  kMusicUnreadable,
  // A run found no tune where the Songbook holds songs (an empty mount point
  // while the card is out) and was not allowed to empty it: it is kept.
  kMusicEmpty,
};

// An account's database as a run left it, kept by a watch so that its next
// run need not read the file again: used while the file is the very one that
// run wrote (or found as it would write it). Its lines are the file's as a
// load takes them, credits included, so a run with the band edition's fields
// turned on or off since treats them as it would the file.
struct KeptDatabase {
  DatabaseLines lines;
  os::FileVersion version;
  char time_separator = 0;
  bool valid = false;
};

struct RunInputs {
  GameFolder folder;         // the tunes below folder.music; accounts below folder.plugin_data
  std::string account;       // the account's name: its folder in folder.plugin_data
  bool forgive_hour = true;  // a time stamp exactly one hour off counts as unchanged
  TuneReadCache* cache = nullptr;  // reads each file once over several runs
  // A scan made already, used instead of scanning again (a run does not
  // change it, so several runs share it); unless the run had to wait for
  // the account's lock, which may have let another update write a newer
  // Songbook: then the folder is listed anew.
  const ScannedFiles* scan = nullptr;
  // How long to wait for another update of the same account: -1 for as
  // long as it takes (the stop hook still ends the wait).
  int lock_wait_ms = -1;
  // The player agreed to empty the Songbook: a run that finds no tune where
  // the Songbook holds songs writes an empty one. Without it such a run is
  // refused (kMusicEmpty): an empty mount point while a card is out, say,
  // never empties a Songbook unasked.
  bool allow_empty = false;
  // Both files carry the band edition's fields (composer, transcriber,
  // line-up): set where that plug-in is installed, or as the player chose.
  // Without them both files are as they always were.
  bool band_fields = false;
  // Taken instead of the database file when it still stands for it, and
  // given what a finished run leaves (else let go).
  KeptDatabase* kept_database = nullptr;
};

struct RunOutcome {
  RunEnd end = RunEnd::kNone;
  Refusal refused = Refusal::kNone;  // kRefused: why
  std::string error;                 // kFailed: the error's text
  std::string message;  // the end message (finished, stopped or refused), or the error's text
  int32_t files = 0;    // tune files found
  int32_t added = 0, removed = 0, changed = 0, reused = 0;
  // What the scan could not take in, then what the data file could not
  // (the game's Lua limit).
  std::vector<LeftOutEntry> left_out;
  int32_t entries_left_out = 0;  // of left_out, those the scan and the pass left out
  int32_t songbook_songs = 0;    // kFinished: the songs the data file holds
  int32_t over_limit = 0;        // kFinished: the songs the game's limit leaves out of it
  std::string songbook_notice;   // kFinished: "" or why the data file holds fewer than `files`
  // kFinished: the songs of the data file the plug-ins cannot reach in their
  // folder list or cannot play, each with why, in song order; and how many
  // songs that is.
  std::vector<LeftOutEntry> plugin_trouble;
  int32_t troubled_songs = 0;
};

// Why a run for `account` in `folder` may not begin, kNone when it may. The
// Music folder comes first: without it no account is served.
Refusal CheckPreconditions(const GameFolder& folder, const std::string& account);
// True when `folder.music` is a folder (a link to one counts) that can be
// listed.
bool MusicFolderPresent(const GameFolder& folder);
// Why no run may use `folder.music`: kMusicMissing, kMusicUnreadable, or
// kNone when it can be listed.
Refusal MusicRefusal(const GameFolder& folder);

// The files `lines` knew in folders `files` could not list in whole (a
// flaky card): a copy of `files` with them added, with their time and size
// as the lines hold them, so that they keep their last known tunes as a
// tune that cannot be read does; their folders' entries in `left_out` say
// so. Null when there are none.
std::unique_ptr<ScannedFiles> KeepUnlisted(const ScannedFiles& files, const DatabaseLines& lines,
                                           std::vector<LeftOutEntry>& left_out);

// The end message of a refused run of `folder`.
std::string RefusalMessage(Refusal refused, const GameFolder& folder);

// One run. It first checks its preconditions and refuses (kRefused, nothing
// touched) when they do not hold; the account's "AllServers" folder is made
// when missing, the account's own folder never. One run per account at a
// time: the account folder is locked from the database's load to the commit, and a second run waits
// (saying so through the status hook) up to `lock_wait_ms`. Status texts, the pass's progress and
// the stop request go through `hooks`; `hooks.pump` is called while waiting, while the database
// loads beside the folder listing and while the files are written. A stop during the pass writes
// nothing; any error ends the run with nothing written and is returned, not
// raised. Both files are replaced only once both are written in full.
RunOutcome RunUpdate(const RunInputs& inputs, const RunHooks& hooks);

}  // namespace tunecairn
