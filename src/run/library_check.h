// The library check: what in the tune files may trouble players in the game.
#pragma once

#include <string>
#include <vector>

#include "common/game_folder.h"
#include "run/update_run.h"

namespace tunecairn {

// "1 finding", "2 findings": `count` and the word in the right number.
std::string CountOf(long long count, const char* one, const char* many);

struct LibraryCheck {
  std::vector<std::string> findings;  // "path: reason", in song order, entries left out first
  std::string summary;                // "N findings in M of K files (...)"
  std::string songbook_usage;         // how close the library is to the game's Lua limit
  std::string songbook_notice;        // "" or what the limit leaves out
  std::string hidden_folders;         // "" or the hidden folders left out, by rule, on one line
  bool stopped = false;               // the findings so far are kept
  Refusal refused = Refusal::kNone;   // Music missing or unreadable: nothing looked at
};

// Reads every tune file below `folder.music` and reports what the game's plug-in
// would show differently from what the player sees in the file: entries the
// scan left out, files it cannot read, byte-order marks and UTF-16 text,
// missing numbers and titles, repeated numbers, numbers that are not plain
// numbers, titles the data file cuts or changes, names and titles that are
// not ASCII or not UTF-8, songs the plug-ins' folder list cannot reach or
// their play command cannot name, and songs beyond what the game can load
// (with `band_fields`, counting the band edition's texts a run would write).
// Writes nothing.
LibraryCheck CheckLibrary(const GameFolder& folder, const RunHooks& hooks,
                          bool band_fields = false);

}  // namespace tunecairn
