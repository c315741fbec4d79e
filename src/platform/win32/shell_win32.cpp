// windows.h must come before the shell headers.
#include "platform/win32/win32_common.h"

#include <shellapi.h>
#include <shlobj.h>

#include "platform/os.h"

namespace tunecairn::os {

std::string PersonalFolderPath() {
  IMalloc* malloc = nullptr;
  if (SHGetMalloc(&malloc) != S_OK || !malloc) return std::string();
  char buffer[MAX_PATH + 1] = {};
  LPITEMIDLIST pidl = nullptr;
  std::string result;
  if (SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &pidl) == S_OK && pidl) {
    const BOOL ok = SHGetPathFromIDListA(pidl, buffer);
    malloc->Free(pidl);
    if (ok) {
      result.assign(buffer, strnlen(buffer, sizeof buffer));
      if (result.empty() || result.back() != '\\') result += '\\';
    }
  }
  malloc->Release();
  return result;
}

const bool kGameRunsInPrefixes = false;

std::string EnvironmentVariable(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string HomeFolder() { return EnvironmentVariable("USERPROFILE"); }

std::string UserName() {
  char buffer[257];
  DWORD n = sizeof buffer;
  return GetUserNameA(buffer, &n) && n > 0 ? std::string(buffer, n - 1) : std::string();
}

void Beep() noexcept { MessageBeep(0); }

bool OpenUrl(const std::string& url) noexcept {
  if (url.rfind("https://", 0) != 0) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;
  const auto r = reinterpret_cast<intptr_t>(
      ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}

}  // namespace tunecairn::os
