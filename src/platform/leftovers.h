// Temporary files that a killed run left beside a data file.
#pragma once

#include <string>

#include "platform/os.h"

namespace tunecairn::os {

// Removes the temporary files named after `target` in its folder, which only
// a process killed while writing leaves behind. Failures are ignored.
void RemoveLeftoverTemporaries(const std::string& target) noexcept;

}  // namespace tunecairn::os
