#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "platform/leftovers.h"
#include "platform/os.h"

namespace tunecairn::os {

const char kPathDelim = '/';

namespace {

constexpr size_t kWriteBuffer = 1 << 16;

std::string Message(const char* what, const std::string& path, int code) {
  return std::string(what) + " \"" + path + "\": " + ErrorText(code);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string ErrorText(int code) { return std::strerror(code); }

bool FileExists(const std::string& path) noexcept {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) noexcept {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) noexcept {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::string parent = ParentOf(p);
  if (parent != p && !ForceDirectories(parent)) return false;
  return mkdir(p.c_str(), 0777) == 0 || DirectoryExists(p);
}

bool RemoveFile(const std::string& path) noexcept { return unlink(path.c_str()) == 0; }

int32_t FileSizeOf(const std::string& path) noexcept {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
}

void CreateEmptyFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    throw EInOutError(path, code, Message("Cannot create file", path, code));
  }
  if (close(fd) != 0) {
    const int code = errno;
    throw EInOutError(path, code, Message("Cannot close file", path, code));
  }
}

InputFile::InputFile(const std::string& path, bool open_error) : path_(path) {
  // O_NONBLOCK keeps a FIFO that slipped in from blocking the open.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int code = errno;
    const std::string msg = Message("Cannot open file", path, code);
    if (open_error) throw EFOpenError(path, code, msg);
    throw EInOutError(path, code, msg);
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    const std::string msg = Message("Cannot open file", path, EISDIR);
    if (open_error) throw EFOpenError(path, EISDIR, msg);
    throw EInOutError(path, EISDIR, msg);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
}

InputFile::~InputFile() { close(static_cast<int>(handle_)); }

size_t InputFile::Read(char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    const int code = errno;
    throw EInOutError(path_, code, Message("Cannot read file", path_, code));
  }
}

AtomicFile::AtomicFile(std::string target)
    : target_(std::move(target)), handle_(-1), buffer_(new char[kWriteBuffer]) {
  static std::atomic<unsigned> counter{0};
  // A name of our own in the target's folder, so the final rename stays on
  // one file system; O_EXCL refuses to reuse anything that already exists.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target_ + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return;
    }
    if (errno != EEXIST) break;
  }
  const int code = errno;
  temp_.clear();
  throw EInOutError(target_, code, Message("Cannot create file", target_, code));
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (handle_ >= 0) {
    close(static_cast<int>(handle_));
    handle_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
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
    const ssize_t n = write(static_cast<int>(handle_), buffer_.get() + done, used_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "Cannot write file");
    }
    done += static_cast<size_t>(n);
  }
  used_ = 0;
}

void AtomicFile::Write(const char* data, size_t size) {
  if (handle_ < 0) Fail(EBADF, "Cannot write file");  // finished or failed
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
  if (handle_ < 0) {
    if (temp_.empty()) Fail(EBADF, "Cannot write file");
    return;  // already finished
  }
  FlushBuffer();
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (close(fd) != 0) Fail(errno, "Cannot write file");
}

void AtomicFile::Commit() {
  Rename();
  RemoveLeftoverTemporaries(target_);
}

void AtomicFile::Rename() {
  Finish();
  if (rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno, "Cannot replace file");
  temp_.clear();
}

void AtomicFile::CommitBoth(AtomicFile& first, AtomicFile& second) {
  first.Finish();
  second.Finish();
  // Keep the first target's old contents under a second name (a hard link
  // costs no copy) until the second file is in place too.
  std::string backup;
  if (FileExists(first.target_)) {
    backup = first.temp_ + ".old";
    if (link(first.target_.c_str(), backup.c_str()) != 0) backup.clear();
  }
  try {
    first.Rename();
  } catch (...) {
    if (!backup.empty()) unlink(backup.c_str());
    second.Discard();
    throw;
  }
  try {
    second.Rename();
  } catch (...) {
    if (!backup.empty())
      rename(backup.c_str(), first.target_.c_str());
    else
      unlink(first.target_.c_str());
    throw;
  }
  if (!backup.empty()) unlink(backup.c_str());
  RemoveLeftoverTemporaries(first.target_);
  RemoveLeftoverTemporaries(second.target_);
}

}  // namespace tunecairn::os
