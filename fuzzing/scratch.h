// Where a fuzz target keeps its files: $TMPDIR (./fuzz gives each session
// its own), else /tmp; the process number keeps parallel targets apart.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string FuzzScratch(const char* what) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/tunecairn-fuzz-" + what + "-" +
         std::to_string(getpid());
}
