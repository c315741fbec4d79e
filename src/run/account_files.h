// The game's account folders and the files Tunecairn keeps in each: every
// path below PluginData is built here.
#pragma once

#include <string>
#include <vector>

#include "common/game_folder.h"

namespace tunecairn {

constexpr const char* kDatabaseFileName = "SongbookData.csv";
constexpr const char* kPluginDataFileName = "SongbookData.plugindata";
constexpr const char* kMarkerFileName = "SongbookData.preferred";
// What the two data files were when a run last left them (see WrittenStamp).
constexpr const char* kStampFileName = "SongbookData.written";
// Where a lock needs a file (Windows), the lock's; it removes itself.
constexpr const char* kLockFileName = "SongbookData.lock";

// The band edition of the Songbook plug-in, as installed in the game's
// folder: Plugins/ChiranBB/SongbookBB.plugin.
constexpr const char* kBandEditionParts[] = {"Plugins", "ChiranBB", "SongbookBB.plugin"};

// True when the band edition is installed in `folder.game`: each part of
// its path found with any letter case (the game, through Wine, finds it
// so, and an unpacked download may spell it otherwise). Never fails.
bool BandEditionInstalled(const GameFolder& folder) noexcept;

// Whether runs write the band edition's fields: as the player chose, or
// (kAuto) where that edition is installed.
enum class BandFieldsChoice { kAuto, kOn, kOff };
bool UseBandFields(const GameFolder& folder, BandFieldsChoice choice) noexcept;

// PluginData + account + "AllServers": where an account's files live.
std::string AccountFolderPath(const GameFolder& folder, const std::string& account);
std::string DatabasePath(const std::string& account_dir);
std::string PluginDataPath(const std::string& account_dir);
std::string MarkerPath(const std::string& account_dir);

// True when `account` names a folder in PluginData: the game made it at the
// account's first log-in. Tunecairn never makes one.
bool AccountExists(const GameFolder& folder, const std::string& account);

// The account folders of PluginData, sorted by the locale's
// case-insensitive order; a name equal to one listed already (in that
// order) is left out, as are names beginning with ".". Empty when there is
// no PluginData folder; raises EInOutError, naming the folder and the
// system's reason, when it is there but cannot be listed.
std::vector<std::string> ListAccounts(const GameFolder& folder);

// The first of `accounts` whose marker exists, else 0.
int PreferredAccount(const GameFolder& folder, const std::vector<std::string>& accounts);

// Writes the marker of account `selected` ("AllServers" made when missing,
// but only in an account folder that exists) and removes every other
// account's marker. Throws EInOutError when the marker cannot be created.
void UpdateMarkers(const GameFolder& folder, const std::vector<std::string>& accounts,
                   const std::string& selected);

}  // namespace tunecairn
