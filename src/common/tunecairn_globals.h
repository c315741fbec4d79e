// Process-wide folder strings. None ends in a path separator. Set by the
// window logic's start-up and account change; read by the scan, the header
// reader and the update run.
#pragma once

#include <string>

namespace tunecairn {

extern std::string MusicDir;
extern std::string PluginDataDir;
extern std::string AccountDir;

}  // namespace tunecairn
