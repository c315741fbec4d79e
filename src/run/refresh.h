// The refresh pass and the reuse rule that makes repeated runs fast.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/song_table.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/date_time.h"
#include "database/database_lines.h"

namespace tunecairn {

class EInOutError;
class TSongList;

// True when two file times count as the same: less than a millisecond
// apart, or, with `forgive_hour`, exactly one hour apart to the second.
bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept;

// The reuse rule: a file may keep the tracks of its cached line when the
// line has a matching time, the same size and at least one track; with
// `band_fields`, also its credits (a line written without them says nothing
// of the file's composer).
bool CanReuseTracks(const DatabaseLines::Line& cached, TDateTime scanned_time, int32_t scanned_size,
                    bool forgive_hour, bool band_fields = false) noexcept;

// The share of the refresh pass done with file `index` of `total`, in whole
// percent, halves rounded to even: 8 files give 12, 25, 38, 50, 62, 75, 88, 100.
int ProgressPercent(int32_t index, int32_t total) noexcept;

// The threads that list and read files: TUNECAIRN_THREADS when set (1 makes
// every step serial), else the machine's cores, at most 8.
int WorkerThreads();

// How a run reports and is stopped. Every hook may be empty.
struct RunHooks {
  std::function<void(const std::string& text)> status;        // a status text
  std::function<void(int32_t done, int32_t total)> progress;  // before each file of the pass
  std::function<bool()> stop;                                 // polled once per file
  std::function<void()> pump;                     // while waiting for work on other threads
  std::function<void(int32_t total)> pass_begin;  // before the pass's first file
  std::function<void()> pass_end;                 // after the pass, stopped or not
  // Waiting for another update of the account begins (true) and ends
  // (false); the stop hook is polled meanwhile.
  std::function<void(bool waiting)> lock_wait;
  // Another program holds a data file that is to be replaced: the wait for
  // it begins (true) and ends (false); the stop hook is polled meanwhile.
  std::function<void(bool waiting)> held_wait;
};

// Calls `work(i)` for each of `total` files in order, the progress hook
// before each and the stop hook polled once per file (once when there is
// none); the file in hand is finished first. True when stopped.
bool EachFileUntilStopped(int32_t total, const RunHooks& hooks,
                          const std::function<void(int32_t index)>& work);

// Why a tune file is left out of a run: it cannot be read (`error`, with
// the system's error code), or it is no regular file (ENotAFile); `kept`
// when its last known tunes stay in.
std::string UnreadableReason(const EInOutError& error, bool kept);

// What the refresh pass did, per file and in sum.
struct PassResult {
  bool stopped = false;
  std::vector<uint8_t> reread;  // per song of the list after the pass: 1 when read from its file
  int32_t added = 0;            // files with no cached entry
  int32_t changed = 0;          // files with a cached entry, read again
  int32_t reused = 0;           // files whose cached tracks were taken
  int32_t matched = 0;          // cached entries found again
};

// Gives a song its tracks from its file (ReadTuneHeaders, or a read cache's
// copy); raises EInOutError when the file cannot be read. Called from
// several threads at once, never twice at once for one song.
using TuneReader = std::function<void(TSong& song)>;

// Reads each song's file below `music_dir` itself; with `credits`, its
// credits too.
TuneReader DirectReader(const std::string& music_dir, bool credits = false);

// The songs a run writes: the scanned files, each with its cached line's
// tracks part or the tracks read from its file, less the files that could
// not be read and had no tracks to fall back on. Only the files read have a
// song.
// With `band_fields`, each song's credits are written too: its line's, or
// those read from its file.
class ScanTable final : public SongTable {
 public:
  ScanTable(const ScannedFiles& files, const DatabaseLines& lines, bool band_fields = false)
      : files_(files), lines_(lines), band_fields_(band_fields) {}
  int32_t Count() const override;
  std::string_view Path(int32_t i) const override;
  std::string_view Name(int32_t i) const override;
  TDateTime Time(int32_t i) const override;
  int32_t Size(int32_t i) const override;
  std::string_view KeptTracks(int32_t i) const override;
  bool FirstNumberNegative(int32_t i) const override;
  const TTrackList& Tracks(int32_t i) const override;
  std::string_view Credits(int32_t i) const override;

  // The cached line found for row `i` (-1: none).
  int32_t CachedLine(int32_t i) const noexcept { return found_[static_cast<size_t>(Row(i))]; }
  // The song read for row `i`, or null where its tracks were kept.
  const TSong* ReadSong(int32_t i) const;
  // From now on each song the pass reads is kept as the tracks text the
  // database holds, and the song freed, once the pass has taken it: for a
  // run that only writes the files, whose memory is then about the text it
  // writes rather than an object per track (ReadSong gives null for them).
  void KeepReadAsText() noexcept { as_text_ = true; }

 private:
  friend PassResult RefreshPass(ScanTable&, const TuneReader&, bool, const RunHooks&,
                                std::vector<LeftOutEntry>&);
  int32_t Row(int32_t i) const noexcept { return every_file_ ? i : rows_[static_cast<size_t>(i)]; }
  // Finds each file's line and makes a song for each file to read (listed
  // in `to_read`), marked in `r.reread`.
  void Plan(bool forgive_hour, PassResult& r, std::vector<int32_t>& to_read);
  // The files marked in `drop` leave the table, and their marks in `r.reread`.
  void Drop(const std::vector<uint8_t>& drop, PassResult& r);
  // The song read for file `at`, or null (none, not made yet, or held as
  // text).
  const TSong* Held(int32_t at) const;
  // Song `song` of songs_, made from its file's listing the first time: a
  // song exists only from its reading to the pass taking it. Each song is
  // made by one thread only.
  TSong& Made(int32_t song);
  // Song `song`'s tracks as text, the song freed (see KeepReadAsText).
  void TakeAsText(int32_t song);
  bool HeldAsText(int32_t song) const noexcept {
    return song >= 0 && static_cast<size_t>(song) < text_at_.size() &&
           text_at_[static_cast<size_t>(song)].size > 0;
  }

  const ScannedFiles& files_;
  const DatabaseLines& lines_;
  const bool band_fields_;
  bool every_file_ = true;        // else only the files in rows_
  std::vector<int32_t> rows_;     // the files that stay, in order
  std::vector<int32_t> found_;    // per file: its cached line, or -1
  std::vector<int32_t> kept_;     // per file: the line whose tracks part it keeps, or -1
  std::vector<int32_t> read_;     // per file: its song in songs_, or -1
  TSongList songs_;               // the files read, each made as it is read
  std::vector<int32_t> file_of_;  // per song of songs_: its file
  const TTrackList none_;
  // The tracks text of songs taken as text, in blocks that never move once
  // written (one growing text would need twice its size as it grows).
  struct TextAt {
    uint32_t block = 0, offset = 0, size = 0;
    uint32_t credits = 0;  // the credits' size, right after the tracks text
  };
  bool as_text_ = false;
  std::vector<std::string> text_blocks_;
  std::vector<TextAt> text_at_;  // per song read; size 0: still a song
};

// The refresh pass, the one every run kind makes: each of `table`'s files
// (as the table was made with) keeps its cached line's tracks where the
// reuse rule lets it, and the others are given theirs by `read`, on all
// cores, taken in order. The progress hook is called before each file and
// the stop hook polled once per file; the file in hand is finished first. A
// file that cannot be read is noted in `left_out`; it keeps its line's
// tracks, time and size when the line has tracks (so a later run reads it
// again), and leaves the table otherwise.
PassResult RefreshPass(ScanTable& table, const TuneReader& read, bool forgive_hour,
                       const RunHooks& hooks, std::vector<LeftOutEntry>& left_out);

// True when the database's lines are the scanned files one for one, in
// order, each with its exact time, its size and tracks: every file's tracks
// are reused and the database would be written again byte for byte.
// False for lines not read as the file holds them (AsWritten), and for
// lines whose credits do not match `band_fields` (with them, every line has
// its credits; without, none).
bool LinesMatchScan(const DatabaseLines& lines, const ScannedFiles& files,
                    bool band_fields = false);

// The pass of a run that found nothing changed: the hooks as for `total`
// files all reused, and nothing read.
PassResult UnchangedPass(int32_t total, const RunHooks& hooks);

}  // namespace tunecairn
