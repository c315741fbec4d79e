// A song list's two data files, written as a run writes them.
#pragma once

#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "database/data_files.h"
#include "support/temp_dir.h"

namespace tunecairn::testing {

inline void WriteBoth(const TSongList& list, const std::string& database,
                      const std::string& plugin) {
  WriteDataFiles(
      ListTable(list), database, plugin, [] {}, [] {});
}

// The local database alone; the data file goes to a folder of its own.
inline void WriteDatabase(const TSongList& list, const std::string& path) {
  TempDir other;
  WriteBoth(list, path, other / "SongbookData.plugindata");
}

// The plug-in data file alone; the database goes to a folder of its own.
inline void WritePlugin(const TSongList& list, const std::string& path) {
  TempDir other;
  WriteBoth(list, other / "SongbookData.csv", path);
}

}  // namespace tunecairn::testing
