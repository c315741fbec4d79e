#include "common/game_folder.h"

namespace tunecairn {

GameFolder GameFolder::In(const std::string& documents, char delim) {
  GameFolder f;
  f.documents = documents;
  // "/" is accepted as a separator on Windows too, as the system does.
  if (!f.documents.empty() && f.documents.back() != delim && f.documents.back() != '/')
    f.documents += delim;
  f.game = f.documents + kGameFolderName;
  f.music = f.game + delim + kMusicFolderName;
  f.plugin_data = f.game + delim + kPluginDataFolderName;
  return f;
}

}  // namespace tunecairn
