#include "platform/os.h"

namespace tunecairn::os {

namespace {

unsigned char FoldLower(unsigned char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

struct Upper {
  unsigned char table[256];
  Upper() {
    for (int i = 0; i < 256; ++i)
      table[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};

}  // namespace

int CompareTextLocale(const std::string& a, const std::string& b) noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldLower(static_cast<unsigned char>(a[i]));
    const unsigned char y = FoldLower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const unsigned char* UpperTable() noexcept {
  static const Upper upper;
  return upper.table;
}

char TimeSeparator() noexcept { return ':'; }

// Names are bytes here, and UTF-8 has no byte that is part of another
// character and also an ASCII one.
const bool* LeadBytes() noexcept { return nullptr; }

int CompareFileNames(const std::string& a, const std::string& b) noexcept {
  const int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

const bool kCaseSensitiveNames = true;
const bool kCodePageNames = false;

}  // namespace tunecairn::os
