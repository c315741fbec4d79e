// What the game's Lua limit leaves out of a Songbook, told to the player.
#pragma once

#include <string>
#include <vector>

#include "catalogue/songbook_fit.h"
#include "catalogue/tunecairn_song_list.h"

namespace tunecairn {

// The songs of `songs` beyond `fit.songs`: one entry per folder, or per
// song for the folder the cut falls in; empty when every song fits.
std::vector<LeftOutEntry> LeftOutOfSongbook(const SongTable& songs, const SongbookFit& fit);
std::vector<LeftOutEntry> LeftOutOfSongbook(const TSongList& songs, const SongbookFit& fit);

// How many songs the game's Lua can hold and where the rest begins; "" when
// every song fits.
std::string SongbookLimitNotice(const SongTable& songs, const SongbookFit& fit);
std::string SongbookLimitNotice(const TSongList& songs, const SongbookFit& fit);

// How close a library comes to the limit: the constants it needs and the
// share of the limit.
std::string SongbookUsage(const SongbookFit& fit);

}  // namespace tunecairn
