// Where the game's documents folder is: the one that holds "The Lord of the
// Rings Online". On Windows it is the system's Documents folder; on Linux
// the game runs in a Wine prefix of some launcher, and every known place is
// searched, the candidates ranked, and the player's own choice remembered.
// Portable: the file system is read only through the OS layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/game_folder.h"

namespace tunecairn {

// ---- The documents folder a player names -------------------------------------

// The game's folders below `documents`, in the system's form.
GameFolder GameFolderAt(const std::string& documents);

// `path` without separators ("/" too) at its end; a lone one stays.
std::string WithoutTrailingDelims(std::string path);

// What a folder the player named (an option, the window's chooser) stands
// for. Trailing separators are dropped. The game's folder itself (named
// "The Lord of the Rings Online", with no such folder inside) stands for
// the folder above it. Whether the result holds the game is not checked.
struct NamedDocuments {
  std::string documents;
  bool was_game_folder = false;  // the folder above the one named is meant
  std::string named_as;          // set when a folder near the game's was named (DocumentsAround)
};
NamedDocuments DocumentsNamedBy(const std::string& folder);

// A folder inside or around the game's folder that a player may name for
// the documents folder: the game's Music or PluginData folder, an account's
// folder or its AllServers, a Wine prefix or a user's folder in one
// (drive_c/users/NAME). Only these plain shapes, and only when the documents
// folder they stand for holds the game; `documents` "" otherwise.
struct NearGameFolder {
  std::string documents;  // without a trailing separator
  std::string named_as;   // what the named folder is: "the game's Music folder"
};
NearGameFolder DocumentsAround(const std::string& folder);

// ---- Finding it ----------------------------------------------------------------

// What the search depends on, taken from the environment by Current() and
// set freely by tests.
struct FinderEnvironment {
  std::string home;                                            // without a trailing separator
  std::string user;                                            // the login name
  std::string system_documents;                                // ending in the separator, or ""
  std::string xdg_config_home, xdg_data_home, xdg_cache_home;  // "" when unset
  std::string wine_prefix;                                     // WINEPREFIX, or ""
  std::string app_data;          // Windows: where programs keep settings (%APPDATA%), or ""
  bool search_prefixes = false;  // false on Windows: its Documents folder only
  // Set by Current(): SystemDocuments() asks the system when a search or a
  // window first needs it, not before. On Windows that loads the shell,
  // which costs a terminal run given its folder more than listing a large
  // library does.
  bool documents_of_system = false;
  static FinderEnvironment Current();
  std::string SystemDocuments() const;
};

// Who puts the game's documents folder at a place.
enum class GameFolderSource {
  kDocuments,      // the system's or the home's Documents
  kWinePrefixVar,  // $WINEPREFIX
  kSteam,
  kSteamFlatpak,
  kOneLauncher,
  kLotroLauncher,
  kLutris,
  kHeroic,
  kBottles,
  kPlayOnLinux,
  kWine,    // ~/.wine, other wine folders in the home, winetricks' prefixes
  kChosen,  // named by the player (--documents, "Other folder...", remembered)
};

// The name players know the source by: "Steam", "Steam Flatpak", "Lutris"...
const char* SourceName(GameFolderSource source);

// One place that may be the documents folder, and who puts the game there.
struct DocumentsPlace {
  std::string documents;  // ending in the separator
  GameFolderSource source = GameFolderSource::kDocuments;
  bool operator==(const DocumentsPlace&) const = default;
};

// A place that holds the game folder, with what the ranking weighs.
struct GameFolderCandidate {
  DocumentsPlace place;
  std::vector<std::string> accounts;  // account folders under PluginData, in listing order
  int64_t tunes = 0;                  // tune files below Music, counted up to a bound...
  bool tunes_capped = false;          // ...and true when there may be more than `tunes`
  int64_t last_change = 0;            // newest time stamp under PluginData (Unix seconds)
  // No account and no tune: a folder the game made but nobody used, such as
  // the shadow a launcher leaves in the home. Never chosen by itself.
  bool Unused() const { return accounts.empty() && tunes == 0; }
};

// "2 accounts (Anna, Bob), 120 tune files", or "no account, no tune files";
// for counted tunes (see CountCandidateTunes).
std::string CandidateSummary(const GameFolderCandidate& candidate);

// True when both name one documents folder: the same path (with or without
// its separator), or the same real game folder reached another way.
bool SameDocuments(const std::string& a, const std::string& b);

// The candidate at `documents` (as SameDocuments tells), or nullptr.
const GameFolderCandidate* FindCandidate(const std::vector<GameFolderCandidate>& candidates,
                                         const std::string& documents);

// A settings file's folder value as a path to use: "~" is the home, only
// absolute paths count, a path through a prefix's "dosdevices" is refused,
// trailing separators are dropped. "" when refused.
std::string SettingsPath(const std::string& value, const std::string& home);

// Every place searched, in search order, without repeats. Bounded: reads at
// most 64 KiB of each settings file and a bounded number of settings files
// per folder, lists only the folders named by the launchers and the users of
// each prefix ("Documents", and "My Documents" where an older Wine made it),
// and never follows "dosdevices".
std::vector<DocumentsPlace> SearchPlaces(const FinderEnvironment& env);

// The places of `places` that hold the game folder, once per real folder,
// best first: one with accounts beats one without, then one with tunes,
// then the most recent change under PluginData; ties keep the search order.
std::vector<GameFolderCandidate> RankCandidates(const std::vector<DocumentsPlace>& places);

// What the ranking weighs of the game folder at `place`. Without
// `count_tunes` the tunes are only looked for (0, or 1 and capped); with
// it they are counted, up to a bound, for showing.
GameFolderCandidate ExamineGameFolder(const DocumentsPlace& place, bool count_tunes);

// Examines `candidates` again, their tunes counted; their order stays.
void CountCandidateTunes(std::vector<GameFolderCandidate>& candidates);

// The number of tune files below the Music folder of `documents`.
int64_t CountTuneFiles(const std::string& documents);

// The file that remembers the player's choice: $XDG_CONFIG_HOME/tunecairn/
// documents (else ~/.config/...), on Windows %APPDATA%\Tunecairn\documents;
// "" when the folder for it is unknown.
std::string RememberedChoicePath(const FinderEnvironment& env);
// The remembered documents folder, or "" when none is remembered.
std::string RememberedDocuments(const FinderEnvironment& env);
// Remembers `documents` as the player's choice. Throws EInOutError.
void RememberDocuments(const FinderEnvironment& env, const std::string& documents);

// The search's answer.
struct GameFolderChoice {
  std::string documents;  // the folder to use, or "" when none holds the game
  bool remembered = false;
  std::vector<GameFolderCandidate> candidates;  // ranked, best first
  std::vector<DocumentsPlace> searched;         // every place looked at
};

// The remembered choice while its folder still holds the game (added to the
// candidates when the search did not reach it), else the best candidate
// unless it is unused: an unused folder is listed, never chosen.
GameFolderChoice FindGameFolder(const FinderEnvironment& env);

// True when `documents` holds the game folder.
bool HoldsGameFolder(const std::string& documents);

}  // namespace tunecairn
