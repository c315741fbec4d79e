// One tune file below the music folder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalogue/tunecairn_track_list.h"
#include "common/date_time.h"
#include "common/shared_text.h"

namespace tunecairn {

// What a header line held beyond the text that counts.
struct HeaderLineExtra {
  std::string_view comment;  // the text after its "%" (the first 256 bytes)
  bool truncated = false;    // the text was longer than kHeaderTextLimit and was cut
};

// Header text beyond this many bytes is dropped: no real title comes near,
// and a huge line must not cost memory in the reader or in the data files.
constexpr size_t kHeaderTextLimit = 64 * 1024;

// Receives each number ('X') or title ('T') line of a tune file, in file
// order: the text after "X:" or "T:" up to any "%" (at most
// kHeaderTextLimit bytes), not yet trimmed.
using TuneHeaderSink =
    std::function<void(char kind, std::string_view rest, const HeaderLineExtra& extra)>;

// Streams the tune file at `path` through the header rules: lines end at CR
// LF, CR or LF; the text ends at the first zero byte; a line counts when,
// comment cut and trimmed, it begins with "X:" or "T:". With `credits`, so
// do "C:" and "Z:" lines (kinds 'C' and 'Z') and the directives
// "%%song-composer" and "%%song-transcriber" (kinds 'c' and 'z', the text
// after the name, up to any further "%"). Throws EFOpenError naming the
// path when the file cannot be opened.
void ForEachTuneHeader(const std::string& path, const TuneHeaderSink& sink, bool credits = false);

// The rule from header lines to tunes: an "X:" line begins a tune numbered
// by its value (1 when that is not a number); a "T:" line names the tune in
// hand, a later one replacing an earlier; a "T:" line before any "X:" line
// begins tune 1. Feed it the lines of ForEachTuneHeader; other kinds are
// ignored.
class TuneHeaderRule {
 public:
  // `begin(id, number_text)` as a tune begins (`number_text` null for the
  // tune a title line begins); `title(text)` for each title line, untrimmed.
  TuneHeaderRule(std::function<void(int32_t id, const std::string_view* number_text)> begin,
                 std::function<void(std::string_view text)> title)
      : begin_(std::move(begin)), title_(std::move(title)) {}
  void Line(char kind, std::string_view rest);
  bool AnyTune() const noexcept { return any_; }

 private:
  std::function<void(int32_t, const std::string_view*)> begin_;
  std::function<void(std::string_view)> title_;
  bool any_ = false;
};
class TCSV;

class TSong {
 public:
  TSong() = default;
  ~TSong() = default;
  TSong(const TSong&) = delete;
  TSong& operator=(const TSong&) = delete;

  // The FilePath of the songs found in `folder` below the scan's `root`:
  // relative to root with "/" separators, beginning and ending with "/".
  static std::string RelativeFolder(const std::string& root, const std::string& folder);

  // A song from the current record of a local database reader; does not
  // advance the reader. Throws EConvertError when the third field is not a
  // valid time stamp.
  static std::unique_ptr<TSong> CreateFromRecord(const TCSV& reader);

  int32_t TrackCount() const noexcept { return Tracks.Count(); }

  // Replaces this song's tracks by copies of `other`'s.
  void CopyTracksFrom(const TSong& other) { Tracks.CopyFrom(other.Tracks); }
  // The same, for an `other` that is not used again: its tracks move over
  // instead of being copied, and it is left without tracks.
  void TakeTracksFrom(TSong& other) noexcept {
    Tracks.Clear();
    Tracks.Swap(other.Tracks);
  }

  // Replaces the tracks by those read from the file `music_dir` + FilePath +
  // FileName: a track per "X:" line, named by the last "T:" line below it;
  // always at least one; and with `credits` Credits by the file's
  // (CreditsRule), else none. Throws EFOpenError naming the full path when
  // the file cannot be opened; the tracks and credits then stay as they
  // were.
  void ReadTuneHeaders(const std::string& music_dir, bool credits = false);
  // `music_dir` + FilePath + FileName, in the system's form.
  std::string FullPath(const std::string& music_dir) const;

  // The song's local database line, without its line end.
  std::string DatabaseLine() const;
  // The same line appended to `out`, with a given time separator.
  void AppendDatabaseLine(std::string& out, char time_separator) const;
  // A line's part before its tracks: location, time stamp and size.
  static void AppendDatabaseHead(std::string& out, std::string_view path, std::string_view name,
                                 TDateTime time, int32_t size, char time_separator);

  // A song's block of the plug-in data file, appended to `out`: with
  // `kept_tracks` (a database line's tracks part, as it writes them) the
  // tracks are those, else `tracks`. With `credits` (a credits text) the
  // band edition's fields stand before the tracks.
  static void AppendPluginEntry(std::string& out, std::string_view path, std::string_view name,
                                std::string_view kept_tracks, const TTrackList& tracks,
                                bool not_last, std::string_view credits = std::string_view());

  SharedText FilePath;
  std::string FileName;
  TTrackList Tracks;
  TDateTime FileTime = 0;
  int32_t FileSize = 0;
  // The composer and transcriber as a credits text (band_fields.h); empty
  // until the file has been read for them.
  std::string Credits;
};

}  // namespace tunecairn
