// One tune of a tune file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunecairn {

// Appends `text` as the inside of a double-quoted string of the plug-in
// data file (Lua). Texts hold no quote and no backslash of their own, but
// the second byte of a two-byte character may be 0x5C, which Lua would take
// for an escape: it is written escaped, and Lua reads the very bytes back.
void AppendLuaText(std::string& out, std::string_view text);

// `text` as a title is stored: backslashes removed, double quotes turned
// into apostrophes, carriage returns removed, then trimmed. Two-byte
// characters of the code page stay whole, with their second byte.
std::string NormalisedTitle(std::string_view text);

class TTrack {
 public:
  explicit TTrack(int32_t id) : Id(id) {}

  // Stores the title normalised (NormalisedTitle), replacing the previous
  // name.
  void SetName(std::string_view text) { Name = NormalisedTitle(text); }

  // The track's block of the plug-in data file, from its opening brace to
  // its closing brace, appended to `out`.
  void WritePluginEntry(std::string& out, bool not_last) const;

  const int32_t Id;
  std::string Name;
};

}  // namespace tunecairn
