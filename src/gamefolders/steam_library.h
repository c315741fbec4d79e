// Reader for Steam's steamapps/libraryfolders.vdf, the list of a Steam
// installation's game libraries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunecairn {

// The value of every "path" key, and in the old format every numbered key
// whose value is a path, in file order, with "\\" unescaped. Tolerant:
// a broken or truncated file gives the paths that could be read, never an
// error.
std::vector<std::string> ParseLibraryFolderPaths(std::string_view vdf);

}  // namespace tunecairn
