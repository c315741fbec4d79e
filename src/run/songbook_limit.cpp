#include "run/songbook_limit.h"

namespace tunecairn {

namespace {

std::string HeldText(const SongbookFit& fit) {
  return "the game's Lua can hold only the first " + std::to_string(fit.songs) +
         " tune files of this library in the Songbook (at most " +
         std::to_string(kLuaConstantLimit) + " distinct names, titles and numbers in one file)";
}

}  // namespace

std::vector<LeftOutEntry> LeftOutOfSongbook(const SongTable& songs, const SongbookFit& fit) {
  std::vector<LeftOutEntry> out;
  const int32_t n = songs.Count();
  if (fit.songs >= n) return out;
  const std::string reason = "left out of the Songbook: " + HeldText(fit);
  const auto whole = [&](int32_t i) {
    std::string path(songs.Path(i));
    path += songs.Name(i);
    return path;
  };
  // The folder the cut falls in keeps some songs: its left-out ones are named.
  int32_t i = fit.songs;
  if (i > 0 && songs.Path(i - 1) == songs.Path(i))
    for (; i < n && songs.Path(i) == songs.Path(fit.songs); ++i) out.push_back({whole(i), reason});
  for (; i < n; ++i)
    if (i == fit.songs || songs.Path(i - 1) != songs.Path(i))
      out.push_back({std::string(songs.Path(i)), reason});
  return out;
}

std::vector<LeftOutEntry> LeftOutOfSongbook(const TSongList& songs, const SongbookFit& fit) {
  return LeftOutOfSongbook(ListTable(songs), fit);
}

std::string SongbookLimitNotice(const SongTable& songs, const SongbookFit& fit) {
  const int32_t n = songs.Count();
  if (fit.songs >= n) return "";
  std::string text = HeldText(fit);
  text[0] = 'T';
  return text + ": the " + std::to_string(n - fit.songs) + " from \"" +
         std::string(songs.Path(fit.songs)) + std::string(songs.Name(fit.songs)) +
         "\" on are left out. Move tunes you do not play out of the Music " +
         "folder to make room.";
}

std::string SongbookLimitNotice(const TSongList& songs, const SongbookFit& fit) {
  return SongbookLimitNotice(ListTable(songs), fit);
}

std::string SongbookUsage(const SongbookFit& fit) {
  const int64_t percent = (fit.needed * 100 + kLuaConstantLimit / 2) / kLuaConstantLimit;
  return "The Songbook data file needs " + std::to_string(fit.needed) + " of the " +
         std::to_string(kLuaConstantLimit) +
         " distinct names, titles and numbers the game's Lua can hold (" + std::to_string(percent) +
         "%)";
}

}  // namespace tunecairn
