#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/temp_dir.h"

namespace tunecairn::testing {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  char base[MAX_PATH + 1] = {};
  GetTempPathA(sizeof base, base);
  for (;;) {
    path_ = std::string(base) + "tunecairn-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter++);
    if (CreateDirectoryA(path_.c_str(), nullptr)) return;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("no temporary folder");
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::operator/(const std::string& relative) const {
  return path_ + "\\" + NativePath(relative);
}

std::string NativePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

void MakeDirs(const std::string& path) {
  const std::string p = NativePath(path);
  for (size_t i = 0; i <= p.size(); ++i) {
    if (i == p.size() || (p[i] == '\\' && i > 2)) CreateDirectoryA(p.substr(0, i).c_str(), nullptr);
    // The second byte of a two-byte character may be 0x5C: no separator.
    if (i < p.size() && IsDBCSLeadByte(static_cast<BYTE>(p[i]))) ++i;
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  const std::string p = NativePath(path);
  size_t slash = std::string::npos;
  for (size_t i = 0; i < p.size(); i += IsDBCSLeadByte(static_cast<BYTE>(p[i])) ? 2u : 1u)
    if (p[i] == '\\') slash = i;
  if (slash != std::string::npos) MakeDirs(p.substr(0, slash));
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(NativePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetMTime(const std::string& path, int64_t unix_seconds) {
  const HANDLE h = CreateFileA(NativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  const uint64_t ticks = static_cast<uint64_t>(unix_seconds + 11644473600LL) * 10000000u;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  const BOOL ok = SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot set time of " + path);
}

int64_t MTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(NativePath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  const uint64_t ticks = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         data.ftLastWriteTime.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
}

std::string ListFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA d;
  const HANDLE h = FindFirstFileA((NativePath(path) + "\\*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string n = d.cFileName;
      if (n != "." && n != "..") names.push_back(n);
    } while (FindNextFileA(h, &d));
    FindClose(h);
  }
  std::sort(names.begin(), names.end());
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

void RemoveTree(const std::string& path) {
  const std::string p = NativePath(path);
  const DWORD a = GetFileAttributesA(p.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL | (a & FILE_ATTRIBUTE_DIRECTORY));
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAA d;
    const HANDLE h = FindFirstFileA((p + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string n = d.cFileName;
        if (n != "." && n != "..") RemoveTree(p + "\\" + n);
      } while (FindNextFileA(h, &d));
      FindClose(h);
    }
    RemoveDirectoryA(p.c_str());
  } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryA(p.c_str());
  } else {
    DeleteFileA(p.c_str());
  }
}

std::optional<std::string> SetEnv(const char* name, const char* value) {
  const char* old = getenv(name);
  std::optional<std::string> before = old ? std::optional<std::string>(old) : std::nullopt;
  _putenv_s(name, value ? value : "");
  SetEnvironmentVariableA(name, value);
  return before;
}

}  // namespace tunecairn::testing
