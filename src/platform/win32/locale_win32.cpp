#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

// Each byte as CharUpperBuffA gives it (the code page's character, upper
// case in the user's locale, back to the code page; a byte whose upper case
// takes more than one byte stays), from kernel32 alone: user32 costs every
// run's start more than sorting a large library.
struct Upper {
  unsigned char table[256];
  Upper() {
    for (int i = 0; i < 256; ++i) {
      table[i] = static_cast<unsigned char>(i);
      if (i == 0) continue;
      const char c = static_cast<char>(i);
      wchar_t wide[2], upper[2];
      const int n = MultiByteToWideChar(CP_ACP, 0, &c, 1, wide, 2);
      if (n <= 0 || LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, wide, n, upper, 2) != n)
        continue;
      char back = 0;
      if (WideCharToMultiByte(CP_ACP, 0, upper, n, &back, 1, nullptr, nullptr) == 1)
        table[i] = static_cast<unsigned char>(back);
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
