#include "platform/os.h"

namespace tunecairn::os {

size_t CharSize(std::string_view text, size_t at) noexcept {
  const bool* lead = LeadBytes();
  // Every second byte of these code pages is 0x40 or above: a lead byte
  // before a quote, a line end or a digit (a broken title) stands alone, so
  // those keep their meaning.
  return lead && lead[static_cast<unsigned char>(text[at])] && at + 1 < text.size() &&
                 static_cast<unsigned char>(text[at + 1]) >= 0x40
             ? 2
             : 1;
}

size_t FindLastChar(std::string_view text, char c, size_t end) noexcept {
  if (end > text.size()) end = text.size();
  const bool* lead = LeadBytes();
  if (!lead) {
    const size_t at = text.substr(0, end).rfind(c);
    return at;
  }
  // A byte's meaning depends on what comes before it: walk from the start.
  size_t found = std::string_view::npos;
  for (size_t i = 0; i < end; i += CharSize(text, i))
    if (text[i] == c) found = i;
  return found;
}

bool EndsWithChar(std::string_view text, char c) noexcept {
  return !text.empty() && FindLastChar(text, c) == text.size() - 1;
}

void ReplaceChar(std::string& text, char from, char to) noexcept {
  for (size_t i = 0; i < text.size(); i += CharSize(text, i))
    if (text[i] == from) text[i] = to;
}

}  // namespace tunecairn::os
