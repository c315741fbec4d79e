#include "run/songbook_limit.h"

namespace tunecairn {

namespace {

std::string HeldText(const SongTable& songs, const SongbookFit& fit) {
  return "the game can load only the first " + std::to_string(fit.songs) + " of the " +
         std::to_string(songs.Count()) + " tune files of this library into the Songbook";
}

}  // namespace

std::vector<LeftOutEntry> LeftOutOfSongbook(const SongTable& songs, const SongbookFit& fit) {
  std::vector<LeftOutEntry> out;
  const int32_t n = songs.Count();
  if (fit.songs >= n) return out;
  const std::string reason = "left out of the Songbook: " + HeldText(songs, fit);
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
  // The folders that lose songs, the first few by name.
  constexpr int kNamed = 3;
  std::string named;
  int folders = 0;
  for (int32_t i = fit.songs; i < n; ++i) {
    if (i > fit.songs && songs.Path(i - 1) == songs.Path(i)) continue;
    if (++folders <= kNamed) named += (named.empty() ? "" : ", ") + std::string(songs.Path(i));
  }
  if (folders > kNamed) named += " and " + std::to_string(folders - kNamed) + " more";
  std::string text = HeldText(songs, fit);
  text[0] = 'T';
  return text + ": " + std::to_string(n - fit.songs) + (n - fit.songs == 1 ? " is" : " are") +
         " left out, from \"" + std::string(songs.Path(fit.songs)) +
         std::string(songs.Name(fit.songs)) + "\" on (" +
         (folders == 1 ? "in the folder " : "in the folders ") + named +
         "). To choose which tunes stay, hide the folders you do not play: Tunecairn leaves out "
         "a folder whose name begins with \".\" and, on Windows, one marked Hidden.";
}

std::string SongbookLimitNotice(const TSongList& songs, const SongbookFit& fit) {
  return SongbookLimitNotice(ListTable(songs), fit);
}

std::string SongbookUsage(const SongbookFit& fit) {
  const int64_t percent = (fit.needed * 100 + kLuaConstantLimit / 2) / kLuaConstantLimit;
  return "The Songbook data file " +
         std::string(fit.needed > kLuaConstantLimit ? "would fill " : "fills ") +
         std::to_string(percent) + "% of what the game can load (" + std::to_string(fit.needed) +
         " of " + std::to_string(kLuaConstantLimit) +
         ": each folder, name, title and tune number counts, repeated ones once)";
}

}  // namespace tunecairn
