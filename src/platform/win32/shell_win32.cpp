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

std::vector<std::string> DocumentsCandidates() {
  std::vector<std::string> out;
  const std::string docs = PersonalFolderPath();
  if (!docs.empty()) out.push_back(docs);
  return out;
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
