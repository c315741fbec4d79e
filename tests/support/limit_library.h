// Libraries whose data file sits right at the game's Lua constant limit.
#pragma once

#include <string>

#include "catalogue/songbook_fit.h"
#include "support/songs.h"

namespace tunecairn::testing {

// Nine folders deep: the quick bound counts each folder's path apart from
// the folders above it, so a bound that falls short per level shows here.
inline constexpr const char* kDeepFolder = "/a/b/c/d/e/f/g/h/";
// A song of this many tunes, each of its own number and title (three
// constants a tune, with its place in the Tracks table), then songs without
// tunes of one new name each.
inline constexpr int kBigTracks = 87370;

// A library whose data file needs kLuaConstantLimit + `over` constants: the
// big song, then 16 + `over` songs of a new name each, all in kDeepFolder
// (`two_folders` false) or the big song alone in "/" (`two_folders` true).
// Either way the file holds the seven keys, nine folders, the big song's
// name, two texts and a place per tune, and the small songs' names:
// 17 + 3 * 87370 + 16 = 262143.
inline void LibraryAtTheLimit(TSongList& list, bool two_folders, int over) {
  static_assert(17 + 3 * kBigTracks + 16 == kLuaConstantLimit);
  Tracks big;
  for (int k = 1; k <= kBigTracks; ++k) big.push_back({k, "t" + std::to_string(k)});
  AddSong(list, two_folders ? "/" : kDeepFolder, "big.abc", big);
  for (int k = 1; k <= 16 + over; ++k)
    AddSong(list, kDeepFolder, "s" + std::to_string(k) + ".abc", {});
}

}  // namespace tunecairn::testing
