// The local database held as its own bytes, one record per line, for runs
// that copy unchanged lines as they are instead of loading songs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // The tracks' part as SaveDatabase writes it ("Id;"Name"" pairs joined
    // by ";"); empty for a song without tracks.
    std::string_view tracks;
  };

  // Reads the file at `path` whole. True when every line is exactly what
  // SaveDatabase writes for the song it loads as (with `time_separator`),
  // so that the lines can stand for their songs; false otherwise (nothing
  // is held then, and the caller loads songs). No file: true, no lines.
  // Throws EInOutError when the file exists but cannot be read.
  bool Load(const std::string& path, char time_separator);

  int32_t Count() const noexcept { return static_cast<int32_t>(lines_.size()); }
  // True when Load found a file (else there is none to leave as it is).
  bool Exists() const noexcept { return exists_; }
  const Line& operator[](int32_t i) const { return lines_[static_cast<size_t>(i)]; }

  // The first line with the song's FileName and FilePath (byte for byte),
  // or -1.
  int32_t IndexOfLocation(const TSong& song) const;

 private:
  bool Drop() noexcept;  // lets go of what was read; false

  LargeBytes bytes_;
  LargeVector<Line> lines_;
  LargeVector<int32_t> index_;  // open addressing over positions + 1
  bool exists_ = false;
};

// Checks one line (without its line end) and fills `out`; false when the
// line is not as SaveDatabase would write it.
bool ParseDatabaseLine(std::string_view line, char time_separator, DatabaseLines::Line& out);

}  // namespace tunecairn
