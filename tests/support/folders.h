// Keeps a test from leaking the process-wide folder strings into the next.
#pragma once

#include <string>

#include "common/tunecairn_globals.h"
#include "gamefolders/game_folders.h"

namespace tunecairn::testing {

// Saves the folder strings and the documents folder; puts them back when it
// goes, however the test ended.
class ScopedFolders {
 public:
  ScopedFolders()
      : music_(MusicDir),
        plugin_data_(PluginDataDir),
        account_(AccountDir),
        documents_(DocumentsFolderOverride()) {}
  ~ScopedFolders() {
    MusicDir = music_;
    PluginDataDir = plugin_data_;
    AccountDir = account_;
    SetDocumentsFolder(documents_);
  }
  ScopedFolders(const ScopedFolders&) = delete;
  ScopedFolders& operator=(const ScopedFolders&) = delete;

 private:
  std::string music_, plugin_data_, account_, documents_;
};

}  // namespace tunecairn::testing
