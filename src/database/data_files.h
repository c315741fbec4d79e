// Writing an account's two data files as one step.
#pragma once

#include <functional>
#include <string>

namespace tunecairn {

class TSongList;

// Writes `songs` as the local database and as the plug-in data file. Both
// are written out in full (side by side) before either replaces its old
// version, so a failure at any point leaves both as they were; errors are
// raised in step order (database first). `database_written` is called once
// the database is written, while the larger data file may still be; `pump`
// keeps a window responsive meanwhile.
void WriteDataFiles(const TSongList& songs, const std::string& database_path,
                    const std::string& plugin_path, const std::function<void()>& database_written,
                    const std::function<void()>& pump);

}  // namespace tunecairn
