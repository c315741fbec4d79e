// The Startup folder's shortcut. The shell's link object is the one way
// Windows makes a shortcut it will follow at logon; nothing is written to
// the registry.
#include "platform/win32/win32_common.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <stdexcept>

#include "platform/os.h"

namespace tunecairn::os {

namespace {

std::string Narrow(const std::wstring& w) {
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// The shell's and COM's functions, loaded when a shortcut is first asked about.
struct Shell {
  decltype(&SHGetKnownFolderPath) known_folder =
      SystemFunction<decltype(&SHGetKnownFolderPath)>(L"shell32.dll", "SHGetKnownFolderPath");
  decltype(&CoTaskMemFree) task_free =
      SystemFunction<decltype(&CoTaskMemFree)>(L"ole32.dll", "CoTaskMemFree");
  decltype(&CoInitializeEx) initialize =
      SystemFunction<decltype(&CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
  decltype(&CoUninitialize) uninitialize =
      SystemFunction<decltype(&CoUninitialize)>(L"ole32.dll", "CoUninitialize");
  decltype(&CoCreateInstance) create =
      SystemFunction<decltype(&CoCreateInstance)>(L"ole32.dll", "CoCreateInstance");
  bool Complete() const {
    return known_folder && task_free && initialize && uninitialize && create;
  }
};

const Shell& TheShell() {
  static const Shell shell;
  return shell;
}

std::string HresultText(HRESULT hr) {
  return ErrorText(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr)
                                                          : static_cast<int>(hr));
}

// The user's Startup folder (the shell's known folder), without a trailing
// backslash; "" when the shell does not know it.
std::wstring StartupFolder() {
  const Shell& shell = TheShell();
  PWSTR path = nullptr;
  std::wstring result;
  if (!shell.Complete()) return result;
  if (SUCCEEDED(shell.known_folder(FOLDERID_Startup, KF_FLAG_CREATE, nullptr, &path)) && path)
    result = path;
  shell.task_free(path);
  while (!result.empty() && result.back() == L'\\') result.pop_back();
  return result;
}

std::wstring ShortcutPath(const SessionStart& what) {
  const std::wstring folder = StartupFolder();
  return folder.empty() ? folder : folder + L'\\' + WideFromAnsi(what.name) + L".lnk";
}

std::wstring ProgramBesideThis(const SessionStart& what) {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  const size_t cut = self.find_last_of(L'\\');
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : self.substr(0, cut);
  return folder + L'\\' + WideFromAnsi(what.program) + L".exe";
}

// `path` absolute against the current folder, as Windows resolves it; the
// path itself when Windows cannot.
std::wstring FullPath(const std::wstring& path) {
  if (path.empty()) return path;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);
  }
}

// One argument as the C runtime splits a command line: in quotes when it
// holds a blank, with backslashes before a quote doubled.
std::wstring QuotedArgument(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  return q + L'"';
}

// COM on this thread for as long as it lives; a thread that has it already
// keeps its own.
class ComScope {
 public:
  ComScope()
      : hr_(TheShell().Complete() ? TheShell().initialize(nullptr, COINIT_APARTMENTTHREADED)
                                  : E_NOTIMPL) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) TheShell().uninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

void WriteShortcut(const std::wstring& path, const SessionStart& what) {
  ComScope com;
  Released<IShellLinkW> link;
  HRESULT hr = !TheShell().Complete()
                   ? E_NOTIMPL
                   : TheShell().create(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IShellLinkW, reinterpret_cast<void**>(&link.p));
  if (FAILED(hr))
    throw std::runtime_error("cannot make a shortcut: the shell's link object: " + HresultText(hr));
  const std::wstring program = ProgramBesideThis(what);
  std::wstring args;
  // The shortcut starts the program in its own folder, long after this one
  // has gone: a relative folder would be looked for there.
  for (const std::string& a : what.arguments) {
    const std::wstring wide = WideFromAnsi(a);
    args += (args.empty() ? L"" : L" ") +
            QuotedArgument(a.empty() || a[0] == '-' ? wide : FullPath(wide));
  }
  link.p->SetPath(program.c_str());
  link.p->SetArguments(args.c_str());
  link.p->SetWorkingDirectory(program.substr(0, program.find_last_of(L'\\')).c_str());
  link.p->SetDescription(WideFromAnsi(what.description).c_str());
  link.p->SetIconLocation(program.c_str(), 0);
  Released<IPersistFile> file;
  hr = link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
  if (SUCCEEDED(hr)) hr = file.p->Save(path.c_str(), TRUE);
  if (FAILED(hr))
    throw std::runtime_error("cannot write the shortcut \"" + Narrow(path) +
                             "\": " + HresultText(hr));
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  const std::wstring full = FullPath(WideFromAnsi(path));
  std::string out;
  return ExactPath(full, out) ? out : Narrow(full);
}

bool SessionStartOn(const SessionStart& what) noexcept {
  try {
    const std::wstring path = ShortcutPath(what);
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  } catch (...) {
    return false;
  }
}

std::string SetSessionStart(const SessionStart& what, bool on) {
  const std::wstring path = ShortcutPath(what);
  if (path.empty())
    throw std::runtime_error("Windows does not say where this user's Startup folder is");
  const std::string shown = Narrow(path);
  if (on) {
    WriteShortcut(path, what);
    return "Starts with Windows: \"" + shown + "\" starts " + what.program + ".exe";
  }
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      return "Does not start with Windows (there was no \"" + shown + "\")";
    throw std::runtime_error("cannot remove \"" + shown +
                             "\": " + ErrorText(static_cast<int>(code)));
  }
  return "No longer starts with Windows: \"" + shown + "\" removed";
}

}  // namespace tunecairn::os
