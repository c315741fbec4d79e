// The tracks of one song, in file order. Owns its tracks.
#pragma once

#include <string>

#include "catalogue/owning_list.h"
#include "catalogue/tunecairn_track.h"

namespace tunecairn {

class TTrackList : public OwningList<TTrack> {
 public:
  // Replaces the contents with copies of the tracks of `source`.
  void CopyFrom(const TTrackList& source);

  // The tracks' part of a local database line: "Id;"Name"" pairs joined by
  // ";".
  std::string DatabaseText() const;

  // The "Tracks" key line and the table of tracks, appended to `out`.
  void WritePluginTracks(std::string& out) const;
};

}  // namespace tunecairn
