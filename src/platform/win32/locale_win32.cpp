#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

struct Upper {
  unsigned char table[256];
  Upper() {
    for (int i = 0; i < 256; ++i) {
      char c = static_cast<char>(i);
      if (i != 0) CharUpperBuffA(&c, 1);
      table[i] = static_cast<unsigned char>(c);
    }
  }
};

}  // namespace

int CompareTextLocale(const std::string& a, const std::string& b) noexcept {
  const int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                               static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()));
  return r == 0 ? 0 : r - CSTR_EQUAL;
}

const unsigned char* UpperTable() noexcept {
  static const Upper upper;
  return upper.table;
}

char TimeSeparator() noexcept {
  // Asked each time: the user may change the setting while the program runs.
  char buf[8] = {};
  // The database reader takes its numbers from fixed positions, so only a
  // one-character separator keeps a line readable.
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, buf, sizeof buf) == 2) return buf[0];
  return ':';
}

const bool kCaseSensitiveNames = false;
const bool kCodePageNames = true;

}  // namespace tunecairn::os
