// windows.h must come before the shell headers.
#include "platform/win32/win32_common.h"

#include <shellapi.h>
#include <shlobj.h>

#include "platform/os.h"

namespace tunecairn::os {

namespace {

// The user's Documents among the shell's known folders.
const GUID kDocumentsFolder = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
// The roaming application data folder (%APPDATA%).
const GUID kRoamingAppDataFolder = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

// A known folder's path, ending in "\", or "".
std::string KnownFolderPath(const GUID& id) {
  // Asked wide: the ANSI call gives a look-alike path ("Lukasz" for
  // "Łukasz") that does not exist. A path the code page cannot hold
  // goes by its short form.
  PWSTR wide = nullptr;
  std::string result;
  if (SHGetKnownFolderPath(id, 0, nullptr, &wide) == S_OK && wide) {
    if (!ExactPath(wide, result)) result.clear();
  }
  CoTaskMemFree(wide);
  if (!result.empty() && !EndsWithChar(result, '\\')) result += '\\';
  return result;
}

}  // namespace

std::string PersonalFolderPath() { return KnownFolderPath(kDocumentsFolder); }

std::string AppDataFolderPath() { return KnownFolderPath(kRoamingAppDataFolder); }

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return args;
  if (n == argc) {
    for (int i = 0; i < n; ++i) {
      std::string exact;
      const std::wstring_view a(wide[i]);
      const size_t eq = a.rfind(L"--", 0) == 0 ? a.find(L'=') : std::wstring_view::npos;
      if (ExactAnsi(a, exact)) {
        args[static_cast<size_t>(i)] = exact;
      } else if (eq != std::wstring_view::npos && ExactPath(a.substr(eq + 1), exact)) {
        std::string option;
        if (ExactAnsi(a.substr(0, eq + 1), option)) args[static_cast<size_t>(i)] = option + exact;
      } else if (ExactPath(a, exact)) {
        args[static_cast<size_t>(i)] = exact;
      }
    }
  }
  LocalFree(wide);
  return args;
}

const bool kGameRunsInPrefixes = false;

std::string EnvironmentVariable(const char* name) {
  // Wide, as the ANSI call gives a look-alike of a value the code page
  // cannot hold; a path among such values goes by its short form.
  const std::wstring wide_name = WideFromAnsi(name);
  wchar_t buffer[1024];
  const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer, 1024);
  if (n == 0 || n >= 1024) return std::string();
  std::string value;
  return ExactPath(std::wstring_view(buffer, n), value) ? value : std::string();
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
