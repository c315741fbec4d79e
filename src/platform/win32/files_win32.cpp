#include <cstring>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

const char kPathDelim = '\\';

namespace {

int LastError() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE;
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

}  // namespace

std::string ErrorText(int code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string s = n && text ? std::string(text, n) : "System error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

bool FileExists(const std::string& path) noexcept {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) noexcept {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& path) noexcept {
  std::string p = path;
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  const size_t cut = p.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = p.substr(0, cut);
    if (parent.size() > 2 || (parent.size() == 2 && parent[1] != ':'))
      if (!ForceDirectories(parent)) return false;
  }
  return CreateDirectoryA(p.c_str(), nullptr) || DirectoryExists(p);
}

bool RemoveFile(const std::string& path) noexcept { return DeleteFileA(path.c_str()) != 0; }

int32_t FileSizeOf(const std::string& path) noexcept {
  WIN32_FIND_DATAA d;
  const HANDLE h = FindFirstFileA(path.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return -1;
  FindClose(h);
  return static_cast<int32_t>(d.nFileSizeLow);
}

void CreateEmptyFile(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    throw EInOutError(path, code, FileErrorText("Cannot create file", path, code));
  }
  if (!CloseHandle(h)) {
    const int code = LastError();
    throw EInOutError(path, code, FileErrorText("Cannot close file", path, code));
  }
}

InputFile::InputFile(const std::string& path, bool open_error) : path_(path) {
  // Readers may share the file; a program that has it open for writing
  // makes the open fail, as it should.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    const std::string msg = FileErrorText("Cannot open file", path, code);
    if (open_error) throw EFOpenError(path, code, msg);
    throw EInOutError(path, code, msg);
  }
  handle_ = FromHandle(h);
}

InputFile::~InputFile() { CloseHandle(AsHandle(handle_)); }

size_t InputFile::Read(char* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    const int code = LastError();
    throw EInOutError(path_, code, FileErrorText("Cannot read file", path_, code));
  }
  return got;
}

namespace raw {

const int kBadHandleError = ERROR_INVALID_HANDLE;

intptr_t CreateNew(const std::string& path, int& error, bool& taken) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = LastError();
    taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return kNoHandle;
  }
  return FromHandle(h);
}

bool WriteAll(intptr_t handle, const char* data, size_t size, int& error) {
  size_t done = 0;
  while (done < size) {
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle), data + done, static_cast<DWORD>(size - done), &wrote,
                   nullptr)) {
      error = LastError();
      return false;
    }
    done += wrote;
  }
  return true;
}

bool Close(intptr_t handle, int& error) {
  if (CloseHandle(AsHandle(handle))) return true;
  error = LastError();
  return false;
}

void CloseQuietly(intptr_t handle) noexcept { CloseHandle(AsHandle(handle)); }

bool RenameOver(const std::string& from, const std::string& to, int& error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = LastError();
  return false;
}

bool HardLink(const std::string& existing, const std::string& link) noexcept {
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

void RemoveQuietly(const std::string& path) noexcept { DeleteFileA(path.c_str()); }

unsigned long ProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace raw

}  // namespace tunecairn::os
