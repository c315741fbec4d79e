// The tracks of one song, in file order. Owns its tracks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/owning_list.h"
#include "catalogue/tunecairn_track.h"

namespace tunecairn {

// The tracks are held by value, one allocation per list rather than per
// track: libraries hold hundreds of thousands of them.
class TTrackList {
 public:
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // Appends at the end and takes ownership; returns the new position.
  int32_t Add(std::unique_ptr<TTrack> track) {
    items_.push_back(std::move(*track));
    return Count() - 1;
  }
  TTrack& Add(int32_t id) { return items_.emplace_back(id); }
  void Clear() noexcept { items_.clear(); }
  void Swap(TTrackList& other) noexcept { items_.swap(other.items_); }
  // Track at `index`; throws EListError outside 0..Count-1.
  const TTrack& operator[](int32_t index) const {
    if (index < 0 || index >= Count()) ThrowIndexError(index);
    return items_[static_cast<size_t>(index)];
  }
  TTrack& operator[](int32_t index) {
    if (index < 0 || index >= Count()) ThrowIndexError(index);
    return items_[static_cast<size_t>(index)];
  }

  // Replaces the contents with copies of the tracks of `source`.
  void CopyFrom(const TTrackList& source);

  // The tracks' part of a local database line: "Id;"Name"" pairs joined by
  // ";".
  std::string DatabaseText() const;
  void AppendDatabaseText(std::string& out) const;

  // The "Tracks" key line and the table of tracks, appended to `out`.
  void WritePluginTracks(std::string& out) const;

 private:
  std::vector<TTrack> items_;
};

// WritePluginTracks for the tracks a database line holds in `text`, its
// tracks part exactly as AppendDatabaseText writes it: the same bytes as
// for the tracks it loads as, made without loading them.
void WritePluginTracksFromDatabase(std::string& out, std::string_view text);

// Calls `each(number, title)` for each track of such a tracks part, with
// the texts the data file holds for them.
template <class Each>
void ForEachDatabaseTrack(std::string_view text, Each&& each) {
  // Pairs of a number and a quoted title, joined by ";"; neither holds a
  // double quote. Text of another shape ends the walk rather than looping.
  for (size_t at = 0; at < text.size();) {
    const size_t semi = text.find(';', at);
    if (semi == std::string_view::npos) return;
    const size_t open = semi + 1;
    const size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) return;
    each(text.substr(at, semi - at), text.substr(open + 1, close - open - 1));
    at = close + 2;  // past the closing quote and the ";" after it
  }
}

}  // namespace tunecairn
