// The local database held as its own bytes, one record per line, for runs
// that copy unchanged lines as they are instead of loading songs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/song_table.h"
#include "common/date_time.h"
#include "platform/large_buffer.h"

namespace tunecairn {

class TSong;

class DatabaseLines {
 public:
  struct Line {
    std::string_view path, name;  // FilePath and FileName
    TDateTime time = 0;
    int32_t size = 0;
    // The tracks' part as a run writes it ("Id;"Name"" pairs joined
    // by ";"); empty for a song without tracks.
    std::string_view tracks;
    // The song's credits text, written after its tracks by a run with the
    // band edition's fields (band_fields.h); empty when the line has none.
    std::string_view credits;
  };

  // Reads the file at `path` whole. True when every line is exactly what
  // a run writes for the song it loads as (with `time_separator`),
  // so that the lines can stand for their songs; false otherwise (nothing
  // is held then, and the caller loads songs). No file: true, no lines.
  // Throws EInOutError when the file exists but cannot be read.
  bool Load(const std::string& path, char time_separator);
  // The database as a run takes it: the lines that hold together (each a
  // whole line that ends in CR LF and is exactly as a run writes it); any
  // other line is left out, so that its file is read again rather than a
  // damaged line trusted. Throws EInOutError when the file exists but
  // cannot be read.
  void LoadForRun(const std::string& path, char time_separator);
  // The lines a run writes for `table` (as WriteDatabaseRows writes them),
  // as LoadForRun would take them from the file they make: a watch keeps
  // them for its next run instead of reading the file it just wrote. The
  // rows are in the scan's order, so that a location that repeats does so
  // in rows side by side.
  // `room`: about the bytes it will take. `old_line(i)`: the line of `old`
  // (read with the same separator) that row `i` was found at, or -1; a
  // row that keeps that line's tracks, time and size is that line again.
  void FromTable(const SongTable& table, char time_separator, size_t room = 0,
                 const DatabaseLines* old = nullptr,
                 const std::function<int32_t(int32_t)>& old_line = {});
  // The bytes held: the file's, as read or as FromTable made them.
  std::string_view Bytes() const noexcept { return std::string_view(bytes_.get(), used_); }
  // True when the lines are the whole file as it is: it stays as it is when
  // a run would write the same lines.
  bool AsWritten() const noexcept { return as_written_; }

  int32_t Count() const noexcept { return static_cast<int32_t>(records_.size()); }
  // True when Load found a file (else there is none to leave as it is).
  bool Exists() const noexcept { return exists_; }
  Line operator[](int32_t i) const { return LineOf(static_cast<size_t>(i)); }
  // True when line i's first tune number is negative: told without going to
  // the line's bytes, which lie all over a large buffer.
  bool FirstNumberNegative(int32_t i) const noexcept {
    return negative_[static_cast<size_t>(i)] != 0;
  }

  // The first line with the song's FileName and FilePath (byte for byte),
  // or -1. `likely`: where it probably is (songs met in the file's order
  // are at the line after the last one's), looked at before the index.
  // The index is made at the first look-up (a run that finds nothing
  // changed needs none), so look-ups are not made from two threads at once.
  int32_t IndexOfLocation(const TSong& song, int32_t likely = -1) const;
  int32_t IndexOfLocation(std::string_view path, std::string_view name, int32_t likely = -1) const;
  // Lets the index go once the look-ups are done (a later one makes it again).
  void ReleaseIndex() noexcept;

 private:
  // A line as places in bytes_: half the size of a Line, for a million of them.
  struct Record {
    uint32_t path_at, name_at, tracks_at, tracks_length;
    uint16_t path_length, name_length;
    int32_t size;
    TDateTime time;
  };

  void Reset() noexcept;
  // Appends a line's record, with its credits' size and whether its first
  // tune number is negative.
  void Add(const Record& record, const Line& line);
  bool Drop() noexcept;  // lets go of what was read; false
  // Reads the file whole into bytes_; false for a time separator the lines
  // cannot hold.
  bool Read(const std::string& path, char time_separator);
  // The lines read: at the first line that is not as a run writes it, false
  // (and Drop), or with `skip` that line is left out.
  bool Parse(char time_separator, bool skip);
  void BuildIndex() const;
  Line LineOf(size_t i) const noexcept;
  // Line `i`'s folder path and file name.
  std::pair<std::string_view, std::string_view> LocationAt(size_t i) const noexcept;
  // False when a place does not fit its field (a file of 4 GB, a name of 64 KB).
  bool RecordOf(const Line& line, Record& r) const noexcept;

  LargeBytes bytes_;
  size_t used_ = 0;  // of bytes_
  LargeVector<Record> records_;
  LargeVector<uint8_t> negative_;  // per record: its first tune number is negative
  // Per record, the length of its credits text (which follows its tracks
  // part after ";\""), 0 for none; empty while no line holds credits, so a
  // database without them costs nothing more.
  LargeVector<uint16_t> credits_;
  mutable LargeVector<int32_t> index_;  // open addressing over positions + 1
  mutable bool indexed_ = false;
  mutable bool repeated_ = false;  // a location stands in more than one line
  // No location repeats, known without the index: a look-up where the
  // line is likely found needs none.
  bool unique_ = false;
  bool exists_ = false;
  bool as_written_ = false;
};

// The lines as the songs they stand for, each with its line's tracks part:
// what a run writes when it found every line as it would write it again.
// With `band_fields`, each line's credits are written too.
class LinesTable final : public SongTable {
 public:
  explicit LinesTable(const DatabaseLines& lines, bool band_fields = false)
      : lines_(lines), band_fields_(band_fields) {}
  int32_t Count() const override { return lines_.Count(); }
  std::string_view Path(int32_t i) const override { return lines_[i].path; }
  std::string_view Name(int32_t i) const override { return lines_[i].name; }
  TDateTime Time(int32_t i) const override { return lines_[i].time; }
  int32_t Size(int32_t i) const override { return lines_[i].size; }
  std::string_view KeptTracks(int32_t i) const override { return lines_[i].tracks; }
  const TTrackList& Tracks(int32_t) const override { return none_; }
  bool FirstNumberNegative(int32_t i) const override { return lines_.FirstNumberNegative(i); }
  std::string_view Credits(int32_t i) const override {
    return band_fields_ ? lines_[i].credits : std::string_view();
  }

 private:
  const DatabaseLines& lines_;
  const bool band_fields_;
  const TTrackList none_;
};

// Checks one line (without its line end) and fills `out`; false when the
// line is not as a run would write it. `head` is room for the line's
// beginning as it would be written, kept by a caller that checks many lines.
bool ParseDatabaseLine(std::string_view line, char time_separator, DatabaseLines::Line& out,
                       std::string& head);
bool ParseDatabaseLine(std::string_view line, char time_separator, DatabaseLines::Line& out);

}  // namespace tunecairn
