// Writing an account's two data files as one step.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/songbook_fit.h"

namespace tunecairn {

class SongTable;

// Writes `songs` as the local database and as the plug-in data file, the
// data file with as many songs as the game's Lua can load (the database
// keeps them all); returns how many that was. Both
// are written out in full (side by side) before either replaces its old
// version, so a failure at any point leaves both as they were; errors are
// raised in step order (database first). `database_written` is called once
// the database is written, while the larger data file may still be; `pump`
// keeps a window responsive meanwhile.
// With `database_unchanged`
// the database is known to stay as it is and only the data file is written
// (when its bytes differ). While another program holds a file that is to
// be replaced, `pump` is called and `stop` polled: a Stop then leaves both
// files as they were and raises EStopped.
SongbookFit WriteDataFiles(const SongTable& songs, const std::string& database_path,
                           const std::string& plugin_path,
                           const std::function<void()>& database_written,
                           const std::function<void()>& pump, bool database_unchanged = false,
                           const std::function<bool()>& stop = {});

}  // namespace tunecairn
