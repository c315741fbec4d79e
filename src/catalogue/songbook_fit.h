// How much of a song list the game's Lua can load as one data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tunecairn {

class SongTable;
class TSongList;

// The game compiles the data file as one Lua 5.1 function, and such a
// function holds at most this many distinct constants: every distinct text
// (keys, folders, paths, names, numbers as text, titles) and every distinct
// number (the positions in brackets) counts once. One more and the game
// refuses the whole file.
constexpr int64_t kLuaConstantLimit = 262143;

// The order of the data file's "Directories" table, one entry per folder as
// the file system tells them apart: the locale's order, with folders the
// locale counts as equal ("Straße" and "Strasse", "Folk" and "folk") kept
// apart by their names.
struct PluginFolderLess {
  bool operator()(const std::string& a, const std::string& b) const noexcept;
};

struct SongbookFit {
  int32_t songs = 0;      // the first `songs` of the list go into the data file
  int64_t constants = 0;  // the distinct constants of that file
  int64_t needed = 0;     // those a file of every song would have
};

// The longest start of `songs` whose data file stays within
// kLuaConstantLimit, ending after the last whole folder (FilePath) that
// fits; when not even the first folder fits, after the last song of it
// that does. Counts as the Lua 5.1 compiler does. Without `exact`, a list
// that fits even were no text shared is not counted one by one: `songs` is
// then all of them, and `constants` and `needed` what they are at most; and
// a list that does not fit is counted only up to the cut, `needed` then
// being only some count above the limit.
// For a list, `kept` is as for ListTable.
SongbookFit FitForGameLua(const SongTable& songs, bool exact = true);
SongbookFit FitForGameLua(const TSongList& songs, bool exact = true,
                          const std::vector<std::string_view>* kept = nullptr);

}  // namespace tunecairn
