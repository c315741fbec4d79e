// The library check: what in the tune files may trouble players in the game.
#pragma once

#include <string>
#include <vector>

#include "run/refresh.h"

namespace tunecairn {

// One line per finding ("path: reason"), in song order; `summary` counts
// them. Reads every tune file below MusicDir; writes nothing. `stopped` set
// when stopped (the findings so far are returned).
std::vector<std::string> CheckLibrary(const RunHooks& hooks, std::string& summary, bool& stopped);

}  // namespace tunecairn
