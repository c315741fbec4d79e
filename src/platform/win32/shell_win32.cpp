// windows.h must come before the shell headers.
#include "platform/win32/win32_common.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cwchar>

#include "platform/os.h"

// The C runtime's own wide splitting of the command line, by the rules it
// split the narrow one with (documented with the runtime's start-up
// functions; mingw-w64 declares it only in its internal headers).
extern "C" {
struct TunecairnStartupInfo {
  int newmode;
};
__declspec(dllimport) int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                                 int wildcards, TunecairnStartupInfo* info);
}

namespace tunecairn::os {

FARPROC SystemProc(const wchar_t* dll, const char* name) noexcept {
  // Only from the system folder, by its full path: a DLL of that name beside
  // the program or in the current folder is not the system's (and Vista and
  // Windows 7 as first shipped lack the flag that says so).
  HMODULE module = GetModuleHandleW(dll);
  if (!module) {
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    const size_t length = wcslen(dll);
    if (n == 0 || n + 1 + length >= MAX_PATH) return nullptr;
    path[n] = L'\\';
    wmemcpy(path + n + 1, dll, length + 1);
    module = LoadLibraryW(path);
  }
  return module ? GetProcAddress(module, name) : nullptr;
}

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
  // "Łukasz") that does not exist. A path the code page cannot hold goes by
  // its short form.
  static const auto known_folder =
      SystemFunction<decltype(&SHGetKnownFolderPath)>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto task_free =
      SystemFunction<decltype(&CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
  PWSTR wide = nullptr;
  std::string result;
  if (!known_folder || !task_free) return result;
  if (known_folder(id, 0, nullptr, &wide) == S_OK && wide) {
    if (!ExactPath(wide, result)) result.clear();
  }
  task_free(wide);
  if (!result.empty() && !EndsWithChar(result, '\\')) result += '\\';
  return result;
}

}  // namespace

std::string PersonalFolderPath() { return KnownFolderPath(kDocumentsFolder); }

std::string AppDataFolderPath() {
  // The environment names it for every logged-on user; asking the shell
  // would load the shell and COM into every run.
  std::string path = EnvironmentVariable("APPDATA");
  if (path.empty()) return KnownFolderPath(kRoamingAppDataFolder);
  if (!EndsWithChar(path, '\\')) path += '\\';
  return path;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int n = 0;
  wchar_t** wide = nullptr;
  wchar_t** env = nullptr;
  TunecairnStartupInfo info{0};
  if (__wgetmainargs(&n, &wide, &env, 0, &info) < 0 || !wide) return args;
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

void Beep() noexcept {
  static const auto beep = SystemFunction<decltype(&MessageBeep)>(L"user32.dll", "MessageBeep");
  if (beep) beep(0);
}

bool OpenUrl(const std::string& url) noexcept {
  if (url.rfind("https://", 0) != 0) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;
  static const auto execute =
      SystemFunction<decltype(&ShellExecuteA)>(L"shell32.dll", "ShellExecuteA");
  if (!execute) return false;
  const auto r = reinterpret_cast<intptr_t>(
      execute(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}

}  // namespace tunecairn::os
