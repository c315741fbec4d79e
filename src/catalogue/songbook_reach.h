// What the Songbook plug-ins cannot do with songs of a data file: reach
// their folder in the folder list, or play them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tunecairn {

class SongTable;

enum class SongTrouble : uint8_t {
  // The folder list leads elsewhere: choosing a folder in the list goes to
  // the path after the first occurrence of the current folder's name, and a
  // name that ends an earlier part of the path too ("/AB/B/C/" in "/AB/B/")
  // leads to a folder that is not there. A search from above still finds it.
  kUnreachable,
  // The game's /play command collapses runs of blanks, drops blanks at a
  // name's ends and plays no name beyond ASCII.
  kBlankRun,
  kBlankEnd,
  kNonAscii,
  // The plug-ins match a song's first tune number against digits; a
  // negative one ("X:-3") matches none, so the song cannot be chosen.
  kNegativeNumber,
};

struct TroubledSong {
  int32_t song;  // its position in the table
  SongTrouble trouble;
  std::string folder;  // kUnreachable: the first folder on its path the list cannot open
};

// The troubles of the first `count` songs of `songs` (all when negative), in
// song order, a song's folder before its name, at most one of each kind.
std::vector<TroubledSong> FindSongTrouble(const SongTable& songs, int32_t count = -1);

// The song's trouble for the player, without the song's path.
std::string SongTroubleText(const TroubledSong& t);

// How many different songs `troubles` names.
int32_t TroubledSongCount(const std::vector<TroubledSong>& troubles);

}  // namespace tunecairn
