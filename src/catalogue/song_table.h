// The songs the two data files are written from, row by row: a list of
// songs, or the database's own lines where a run found them all unchanged,
// so that such a run makes no song objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/tunecairn_track_list.h"
#include "common/date_time.h"

namespace tunecairn {

class TSongList;

class SongTable {
 public:
  virtual ~SongTable() = default;
  virtual int32_t Count() const = 0;
  virtual std::string_view Path(int32_t i) const = 0;  // FilePath
  virtual std::string_view Name(int32_t i) const = 0;  // FileName
  virtual TDateTime Time(int32_t i) const = 0;
  virtual int32_t Size(int32_t i) const = 0;
  // Song i's tracks as a database tracks' part ("Id;"Name"" pairs joined by
  // ";") when it is written with one; empty: its Tracks.
  virtual std::string_view KeptTracks(int32_t i) const = 0;
  virtual const TTrackList& Tracks(int32_t i) const = 0;
  // With the band edition's fields: song i's credits text (band_fields.h),
  // written into both files; empty: neither file carries them for it.
  virtual std::string_view Credits(int32_t) const { return std::string_view(); }
  // True when song i's first tune has a negative number (X:-3).
  virtual bool FirstNumberNegative(int32_t i) const;
};

// True when a tracks' part (as KeptTracks gives it) begins with a negative
// number: the text begins with the first tune's.
constexpr bool TracksBeginNegative(std::string_view tracks) noexcept {
  return !tracks.empty() && tracks.front() == '-';
}

// A song list as a table. With `kept`, song i whose kept[i] is not empty
// has the tracks that database tracks' part holds. With `band_fields`, the
// songs' Credits are written.
class ListTable final : public SongTable {
 public:
  explicit ListTable(const TSongList& songs, const std::vector<std::string_view>* kept = nullptr,
                     bool band_fields = false)
      : songs_(songs), kept_(kept), band_fields_(band_fields) {}
  int32_t Count() const override;
  std::string_view Path(int32_t i) const override;
  std::string_view Name(int32_t i) const override;
  TDateTime Time(int32_t i) const override;
  int32_t Size(int32_t i) const override;
  std::string_view KeptTracks(int32_t i) const override {
    return kept_ ? (*kept_)[static_cast<size_t>(i)] : std::string_view();
  }
  const TTrackList& Tracks(int32_t i) const override;
  std::string_view Credits(int32_t i) const override;

 private:
  const TSongList& songs_;
  const std::vector<std::string_view>* kept_;
  const bool band_fields_;
};

}  // namespace tunecairn
