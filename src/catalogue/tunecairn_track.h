// One tune of a tune file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunecairn {

class TTrack {
 public:
  explicit TTrack(int32_t id) : Id(id) {}

  // Stores the title normalised: backslashes removed, double quotes turned
  // into apostrophes, carriage returns removed, then trimmed. Replaces the
  // previous name.
  void SetName(std::string_view text);

  // The track's block of the plug-in data file, from its opening brace to
  // its closing brace, appended to `out`.
  void WritePluginEntry(std::string& out, bool not_last) const;

  const int32_t Id;
  std::string Name;
};

}  // namespace tunecairn
