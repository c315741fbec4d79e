// Path helpers the game-folder files share; not for use outside gamefolders/.
#pragma once

#include <string>

namespace tunecairn::detail {

// `p` with the system's separator at its end (unless empty).
std::string WithDelim(std::string p);
// `a` and `b` joined by one separator.
std::string Join(const std::string& a, const std::string& b);
// The first 64 KiB of a settings file; "" when it cannot be read.
std::string ReadHead(const std::string& path);
// The folder above `path`; "" at the top.
std::string Parent(std::string path);

}  // namespace tunecairn::detail
