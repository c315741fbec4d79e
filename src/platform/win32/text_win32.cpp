#include <algorithm>
#include <cstring>

#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

struct LeadTable {
  bool lead[256] = {};
  bool any = false;
  LeadTable() {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2) return;
    for (int i = 128; i < 256; ++i) {
      lead[i] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(i)) != 0;
      any = any || lead[i];
    }
  }
};

const LeadTable& Leads() {
  static const LeadTable table;
  return table;
}

}  // namespace

const bool* LeadBytes() noexcept {
  const LeadTable& t = Leads();
  return t.any ? t.lead : nullptr;
}

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

bool ExactAnsi(std::wstring_view wide, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  // Every ANSI code page holds ASCII as itself, and most names are ASCII:
  // they need none of the conversions below, which a listing makes per name.
  if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; })) {
    out.resize(wide.size());
    std::transform(wide.begin(), wide.end(), out.begin(),
                   [](wchar_t c) { return static_cast<char>(c); });
    return true;
  }
  const int length = static_cast<int>(wide.size());
  // UTF-8 as the system's code page takes neither flag, and holds every
  // character; the round trip below still catches a broken surrogate.
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used = utf8 ? nullptr : &used_default;
  const int n = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, used);
  if (n <= 0 || used_default) return false;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, flags, wide.data(), length, out.data(), n, nullptr, used);
  if (used_default) return false;
  // Best fit is off, so what comes back must be the very name.
  const int back = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), n, nullptr, 0);
  if (back != length) return false;
  std::wstring again(static_cast<size_t>(back), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.data(), n, again.data(), back);
  return again == wide;
}

bool ExactPath(std::wstring_view wide, std::string& out) {
  if (ExactAnsi(wide, out)) return true;
  // The short form of each folder whose long name the code page cannot
  // hold; Windows opens both alike.
  const std::wstring path(wide);
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return false;
  std::wstring shorter(n, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), shorter.data(), n);
  if (got == 0 || got >= n) return false;
  shorter.resize(got);
  return ExactAnsi(shorter, out);
}

bool NameIsExact(const std::string& name) {
  const std::wstring wide = WideFromAnsi(name);
  std::string back;
  return ExactAnsi(wide, back) && back == name;
}

int CompareFileNames(const std::string& a, const std::string& b) noexcept {
  try {
    const std::wstring x = WideFromAnsi(a), y = WideFromAnsi(b);
    const int r = CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                       static_cast<int>(y.size()), TRUE);
    if (r != 0) return r - CSTR_EQUAL;
  } catch (...) {
  }
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

}  // namespace tunecairn::os
