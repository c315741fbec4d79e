// The game's folders as one value: where the tunes are, where the plug-ins
// keep their data. Built once from the documents folder the player uses and
// handed down to every run; nothing below the front ends looks it up again.
#pragma once

#include <string>

namespace tunecairn {

// The game's own folder names: its folder in the documents folder, and in
// it the tunes, the plug-ins' data with one folder per account, and in each
// account's folder the one shared by all servers.
constexpr const char* kGameFolderName = "The Lord of the Rings Online";
constexpr const char* kMusicFolderName = "Music";
constexpr const char* kPluginDataFolderName = "PluginData";
constexpr const char* kAllServersFolder = "AllServers";

struct GameFolder {
  std::string documents;    // holds the game's folder; ends in the separator ("" when unknown)
  std::string game;         // documents + "The Lord of the Rings Online"
  std::string music;        // game + separator + "Music"
  std::string plugin_data;  // game + separator + "PluginData"

  // The folders below `documents`, joined by `delim`; a separator is
  // appended to `documents` when it has none. Never fails.
  static GameFolder In(const std::string& documents, char delim);

  bool operator==(const GameFolder&) const = default;
};

}  // namespace tunecairn
