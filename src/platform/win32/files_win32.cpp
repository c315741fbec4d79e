#include <algorithm>
#include <cstring>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

const char kPathDelim = '\\';
const size_t kLongestPath = MAX_PATH - 1;  // what the ...A functions take
const char* const kPathTooLong = "its path is longer than Windows allows (260 characters)";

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
  while (p.size() > 3 && (EndsWithChar(p, '\\') || EndsWithChar(p, '/'))) p.pop_back();
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  const size_t back = FindLastChar(p, '\\'), slash = FindLastChar(p, '/');
  const size_t cut = back == std::string::npos    ? slash
                     : slash == std::string::npos ? back
                                                  : std::max(back, slash);
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = p.substr(0, cut);
    if (parent.size() > 2 || (parent.size() == 2 && parent[1] != ':'))
      if (!ForceDirectories(parent)) return false;
  }
  return CreateDirectoryA(p.c_str(), nullptr) || DirectoryExists(p);
}

bool CreateFolder(const std::string& path) noexcept {
  return CreateDirectoryA(path.c_str(), nullptr) || DirectoryExists(path);
}

bool RemoveFile(const std::string& path) noexcept { return DeleteFileA(path.c_str()) != 0; }

int32_t FileSizeOf(const std::string& path) noexcept {
  WIN32_FIND_DATAA d;
  const HANDLE h = FindFirstFileA(path.c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return -1;
  FindClose(h);
  return static_cast<int32_t>(d.nFileSizeLow);
}

bool VersionOf(const std::string& path, FileVersion& out) noexcept {
  // An open that asks for attributes alone: no sharing is denied to anyone.
  const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  const bool known = GetFileInformationByHandle(h, &info) &&
                     GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic);
  CloseHandle(h);
  if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const auto high_low = [](DWORD high, DWORD low) {
    return (static_cast<uint64_t>(high) << 32) | low;
  };
  out.size = high_low(info.nFileSizeHigh, info.nFileSizeLow);
  out.written = basic.LastWriteTime.QuadPart;
  out.changed = basic.ChangeTime.QuadPart;
  out.volume = info.dwVolumeSerialNumber;
  out.index = high_low(info.nFileIndexHigh, info.nFileIndexLow);
  return true;
}

InputFile::InputFile(const std::string& path, bool open_error) : path_(path) {
  // Shared in every way: an editor that holds a tune open for writing, or
  // one that saves by renaming, must not fail the run.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    const std::string msg = FileErrorText("Cannot open file", path, code);
    if (open_error) throw EFOpenError(path, code, msg);
    throw EInOutError(path, code, msg);
  }
  // A device name ("con.abc" opens the console) is not a file to read.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw ENotAFile(path, ERROR_BAD_FILE_TYPE, "Cannot open file \"" + path + "\": " + kNotAFile);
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

bool FlushToDisk(intptr_t handle, int& error) {
  if (FlushFileBuffers(AsHandle(handle))) return true;
  error = LastError();
  return false;
}

// MOVEFILE_WRITE_THROUGH already waits for the rename to reach the disk.
void FlushFolder(const std::string&) noexcept {}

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

bool HeldByAnother(const std::string& to, int error) noexcept {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
      error == ERROR_USER_MAPPED_FILE)
    return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  // A handle opened without delete sharing (the game's, a virus scanner's)
  // gives access denied, but so do a folder and a read-only file in the
  // target's place, which no wait changes.
  const DWORD a = GetFileAttributesA(to.c_str());
  return a == INVALID_FILE_ATTRIBUTES ||
         !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

bool IsPlainEmptyFile(const std::string& path) noexcept {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      data.nFileSizeLow != 0 || data.nFileSizeHigh != 0)
    return false;
  // Opened for its attributes only: nothing is read or written.
  const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool alone = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1;
  CloseHandle(h);
  return alone;
}

bool MarkedReadOnly(const std::string& path, int& error) noexcept {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY)) return false;
  error = ERROR_ACCESS_DENIED;
  return true;
}

bool HardLink(const std::string& existing, const std::string& link) noexcept {
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

void RemoveQuietly(const std::string& path) noexcept { DeleteFileA(path.c_str()); }

unsigned long ProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace raw

FolderLock::Result FolderLock::TryLock(const std::string& folder, const std::string& lock_file_name,
                                       std::unique_ptr<FolderLock>& out) {
  out.reset();
  const std::string path = folder + "\\" + lock_file_name;
  const HANDLE h =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    // A lock file whose last holder is closing it is still there, marked
    // for deletion: busy for a moment.
    return GetLastError() == ERROR_ACCESS_DENIED && DirectoryExists(folder) ? Result::kBusy
                                                                            : Result::kUnavailable;
  OVERLAPPED at{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    CloseHandle(h);
    return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? Result::kBusy
                                                                    : Result::kUnavailable;
  }
  out.reset(new FolderLock(FromHandle(h)));
  return Result::kLocked;
}

FolderLock::~FolderLock() { CloseHandle(AsHandle(handle_)); }

bool ProcessAlive(unsigned long pid) noexcept {
  const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

}  // namespace tunecairn::os
