// Building songs for tests.
#pragma once

#include <gtest/gtest.h>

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

// What a scan of `music` gives: each song's location, then each left-out
// entry as "path: reason". The scan is made with one thread and with
// several, and both must give the same, in the same order.
inline std::vector<std::string> ScanBothWays(const std::string& music,
                                             std::vector<std::string>* left_out = nullptr) {
  std::vector<std::string> result[2];
  std::vector<std::string> lost[2];
  int way = 0;
  for (int threads : {1, 4}) {
    auto list = TSongList::CreateByScan(music, threads);
    for (int32_t i = 0; i < list->Count(); ++i)
      result[way].push_back((*list)[i].FilePath + (*list)[i].FileName);
    for (const LeftOutEntry& e : list->LeftOut) lost[way].push_back(e.path + ": " + e.reason);
    ++way;
  }
  EXPECT_EQ(result[0], result[1]) << "one thread and several disagree";
  EXPECT_EQ(lost[0], lost[1]) << "one thread and several disagree on what is left out";
  if (left_out) *left_out = lost[0];
  return result[0];
}

}  // namespace tunecairn::testing
