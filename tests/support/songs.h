// Building songs for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalogue/tunecairn_song_list.h"

namespace tunecairn::testing {

using Tracks = std::vector<std::pair<int32_t, std::string>>;

// Appends a song with these tracks (titles through SetName) and returns it.
inline TSong& AddSong(TSongList& list, const std::string& path, const std::string& name,
                      const Tracks& tracks) {
  auto s = std::make_unique<TSong>();
  s->FilePath = path;
  s->FileName = name;
  for (const auto& [id, title] : tracks) s->Tracks.Add(id).SetName(title);
  return list[list.Add(std::move(s))];
}

}  // namespace tunecairn::testing
