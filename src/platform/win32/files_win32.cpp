#include <atomic>
#include <cstring>

#include "common/errors.h"
#include "platform/leftovers.h"
#include "platform/os.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

const char kPathDelim = '\\';

namespace {

constexpr size_t kWriteBuffer = 1 << 16;

std::string Message(const char* what, const std::string& path, int code) {
  return std::string(what) + " \"" + path + "\": " + ErrorText(code);
}

int LastError() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE;
}

HANDLE AsHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
intptr_t FromHandle(HANDLE h) { return reinterpret_cast<intptr_t>(h); }
const intptr_t kNoHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);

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
    throw EInOutError(path, code, Message("Cannot create file", path, code));
  }
  if (!CloseHandle(h)) {
    const int code = LastError();
    throw EInOutError(path, code, Message("Cannot close file", path, code));
  }
}

InputFile::InputFile(const std::string& path, bool open_error) : path_(path) {
  // Readers may share the file; a program that has it open for writing
  // makes the open fail, as it should.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const int code = LastError();
    const std::string msg = Message("Cannot open file", path, code);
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
    throw EInOutError(path_, code, Message("Cannot read file", path_, code));
  }
  return got;
}

AtomicFile::AtomicFile(std::string target)
    : target_(std::move(target)), handle_(kNoHandle), buffer_(new char[kWriteBuffer]) {
  static std::atomic<unsigned> counter{0};
  int code = ERROR_GEN_FAILURE;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ =
        target_ + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    const HANDLE h = CreateFileA(temp_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = FromHandle(h);
      return;
    }
    code = LastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  temp_.clear();
  throw EInOutError(target_, code, Message("Cannot create file", target_, code));
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (handle_ != kNoHandle) {
    CloseHandle(AsHandle(handle_));
    handle_ = kNoHandle;
  }
  if (!temp_.empty()) {
    DeleteFileA(temp_.c_str());
    temp_.clear();
  }
}

void AtomicFile::Fail(int code, const char* what) {
  Discard();
  throw EInOutError(target_, code, Message(what, target_, code));
}

void AtomicFile::FlushBuffer() {
  size_t done = 0;
  while (done < used_) {
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(handle_), buffer_.get() + done, static_cast<DWORD>(used_ - done),
                   &wrote, nullptr))
      Fail(LastError(), "Cannot write file");
    done += wrote;
  }
  used_ = 0;
}

void AtomicFile::Write(const char* data, size_t size) {
  if (handle_ == kNoHandle) Fail(ERROR_INVALID_HANDLE, "Cannot write file");
  while (size > 0) {
    const size_t take = std::min(size, kWriteBuffer - used_);
    std::memcpy(buffer_.get() + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
    if (used_ == kWriteBuffer) FlushBuffer();
  }
}

void AtomicFile::Finish() {
  if (handle_ == kNoHandle) {
    if (temp_.empty()) Fail(ERROR_INVALID_HANDLE, "Cannot write file");
    return;
  }
  FlushBuffer();
  const HANDLE h = AsHandle(handle_);
  handle_ = kNoHandle;
  if (!CloseHandle(h)) Fail(LastError(), "Cannot write file");
}

void AtomicFile::Commit() {
  Rename();
  RemoveLeftoverTemporaries(target_);
}

void AtomicFile::Rename() {
  Finish();
  if (!MoveFileExA(temp_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail(LastError(), "Cannot replace file");
  temp_.clear();
}

void AtomicFile::CommitBoth(AtomicFile& first, AtomicFile& second) {
  first.Finish();
  second.Finish();
  // The first target's old contents stay reachable under a second name (a
  // hard link, no copy) until the second file is in place too.
  std::string backup;
  if (FileExists(first.target_)) {
    backup = first.temp_ + ".old";
    if (!CreateHardLinkA(backup.c_str(), first.target_.c_str(), nullptr)) backup.clear();
  }
  try {
    first.Rename();
  } catch (...) {
    if (!backup.empty()) DeleteFileA(backup.c_str());
    second.Discard();
    throw;
  }
  try {
    second.Rename();
  } catch (...) {
    if (!backup.empty())
      MoveFileExA(backup.c_str(), first.target_.c_str(), MOVEFILE_REPLACE_EXISTING);
    else
      DeleteFileA(first.target_.c_str());
    throw;
  }
  if (!backup.empty()) DeleteFileA(backup.c_str());
  RemoveLeftoverTemporaries(first.target_);
  RemoveLeftoverTemporaries(second.target_);
}

}  // namespace tunecairn::os
