#include "catalogue/song_order.h"

#include "platform/os.h"

namespace tunecairn {

int CompareUpper(std::string_view a, std::string_view b, const unsigned char* upper) noexcept {
  const size_t n = std::min(a.size(), b.size());
  const bool* lead = os::LeadBytes();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = upper[static_cast<unsigned char>(a[i])];
    const unsigned char y = upper[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
    // The second byte of a two-byte character is no letter: "\x83\x61" and
    // "\x83\x41" are two different characters of code page 932.
    if (lead && lead[static_cast<unsigned char>(a[i])] && i + 1 < n &&
        static_cast<unsigned char>(a[i + 1]) >= 0x40 &&
        static_cast<unsigned char>(b[i + 1]) >= 0x40) {
      ++i;
      if (a[i] != b[i])
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int CompareFolders(std::string_view a, std::string_view b, const unsigned char* upper) noexcept {
  // Folder by folder while both paths agree byte for byte: where a folder
  // name differs in case only, its bytes decide, before anything deeper;
  // where it differs otherwise, the rest of the paths compare as a whole.
  for (size_t at = 0;;) {
    const size_t end_a = a.find('/', at), end_b = b.find('/', at);
    if (end_a == std::string_view::npos || end_b == std::string_view::npos)
      return CompareUpper(a.substr(at), b.substr(at), upper);
    const std::string_view name_a = a.substr(at, end_a - at), name_b = b.substr(at, end_b - at);
    if (CompareUpper(name_a, name_b, upper) != 0)
      return CompareUpper(a.substr(at), b.substr(at), upper);
    if (const int bytes = name_a.compare(name_b); bytes != 0) return bytes < 0 ? -1 : 1;
    at = end_a + 1;
  }
}

}  // namespace tunecairn
