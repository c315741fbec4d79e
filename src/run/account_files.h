// The game's account folders and the files Tunecairn keeps in each: every
// path below PluginData is built here.
#pragma once

#include <string>
#include <vector>

#include "gamefolders/game_folders.h"

namespace tunecairn {

constexpr const char* kDatabaseFileName = "SongbookData.csv";
constexpr const char* kPluginDataFileName = "SongbookData.plugindata";
constexpr const char* kMarkerFileName = "SongbookData.preferred";
// Where a lock needs a file (Windows), the lock's; it removes itself.
constexpr const char* kLockFileName = "SongbookData.lock";

// PluginData + account + "AllServers": where an account's files live.
std::string AccountFolderPath(const std::string& plugin_data_dir, const std::string& account);
std::string DatabasePath(const std::string& account_dir);
std::string PluginDataPath(const std::string& account_dir);
std::string MarkerPath(const std::string& account_dir);
// The account's name, as the folder above `account_dir` is called.
std::string AccountNameOf(const std::string& account_dir);

// The account folders of `plugin_data_dir`, sorted by the locale's
// case-insensitive order; a name equal to one listed already (in that
// order) is left out, as are names beginning with ".". Empty when the
// folder cannot be listed.
std::vector<std::string> ListAccounts(const std::string& plugin_data_dir);

// The first of `accounts` whose marker exists, else 0.
int PreferredAccount(const std::string& plugin_data_dir, const std::vector<std::string>& accounts);

// Writes the marker of account `selected` (its folder made when missing) and
// removes every other account's marker. Throws EInOutError when the marker
// cannot be created.
void UpdateMarkers(const std::string& plugin_data_dir, const std::vector<std::string>& accounts,
                   int selected);

}  // namespace tunecairn
