#include "common/tunecairn_globals.h"

namespace tunecairn {

std::string MusicDir;
std::string PluginDataDir;
std::string AccountDir;

}  // namespace tunecairn
