// What a run would change, without writing anything.
#pragma once

#include <string>
#include <vector>

#include "run/refresh.h"

namespace tunecairn {

// What a run for `account_dir` would change, in song order: "+ path" added,
// "- path" gone, "~ path: old titles -> new titles" read again. Writes
// nothing. Empty with `stopped` set when stopped. Raises what the run's
// steps raise.
std::vector<std::string> DryRun(const std::string& account_dir, bool forgive_hour,
                                const RunHooks& hooks, bool& stopped);

}  // namespace tunecairn
