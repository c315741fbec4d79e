#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"

namespace tunecairn::os {

const char kPathDelim = '/';
const size_t kLongestPath = 4095;  // PATH_MAX less its terminating zero
const char* const kPathTooLong = "its path is longer than the system allows (4096 bytes)";

namespace {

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

bool CreateFolder(const std::string& path) noexcept {
  return mkdir(path.c_str(), 0777) == 0 || DirectoryExists(path);
}

bool RemoveFile(const std::string& path) noexcept { return unlink(path.c_str()) == 0; }

int32_t FileSizeOf(const std::string& path) noexcept {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
}

bool VersionOf(const std::string& path, FileVersion& out) noexcept {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto ns = [](const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  out.size = static_cast<uint64_t>(st.st_size);
  out.written = ns(st.st_mtim);
  out.changed = ns(st.st_ctim);
  out.volume = static_cast<uint64_t>(st.st_dev);
  out.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

InputFile::InputFile(const std::string& path, bool open_error) : path_(path) {
  // O_NONBLOCK keeps a FIFO that slipped in from blocking the open; only a
  // regular file is read, as a FIFO or a device could block the read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int code = errno;
    const std::string msg = FileErrorText("Cannot open file", path, code);
    if (open_error) throw EFOpenError(path, code, msg);
    throw EInOutError(path, code, msg);
  }
  struct stat st;
  const int code = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (code != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (code == 0) throw ENotAFile(path, EINVAL, "Cannot open file \"" + path + "\": " + kNotAFile);
    const std::string msg = FileErrorText("Cannot open file", path, code);
    if (open_error) throw EFOpenError(path, code, msg);
    throw EInOutError(path, code, msg);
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
    throw EInOutError(path_, code, FileErrorText("Cannot read file", path_, code));
  }
}

namespace raw {

const int kBadHandleError = EBADF;

intptr_t CreateNew(const std::string& path, int& error, bool& taken) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
    taken = errno == EEXIST;
    return kNoHandle;
  }
  return fd;
}

bool WriteAll(intptr_t handle, const char* data, size_t size, int& error) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(static_cast<int>(handle), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FlushToDisk(intptr_t handle, int& error) {
  if (fsync(static_cast<int>(handle)) == 0) return true;
  error = errno;
  return false;
}

void FlushFolder(const std::string& folder) noexcept {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool Close(intptr_t handle, int& error) {
  if (close(static_cast<int>(handle)) == 0) return true;
  error = errno;
  return false;
}

void CloseQuietly(intptr_t handle) noexcept { close(static_cast<int>(handle)); }

bool RenameOver(const std::string& from, const std::string& to, int& error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

// Renaming over an open file is no error here; these come from file systems
// that refuse it while another program uses the file (network shares, some
// FUSE ones). A full disk, a read-only or missing folder stay as they are.
bool HeldByAnother(const std::string&, int error) noexcept {
  return error == EBUSY || error == ETXTBSY;
}

bool IsPlainEmptyFile(const std::string& path) noexcept {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
         st.st_nlink == 1;
}

// Write permission belongs to the folder here: a rename keeps no mark.
bool MarkedReadOnly(const std::string&, int&) noexcept { return false; }

bool HardLink(const std::string& existing, const std::string& link_path) noexcept {
  return link(existing.c_str(), link_path.c_str()) == 0;
}

void RemoveQuietly(const std::string& path) noexcept { unlink(path.c_str()); }

unsigned long ProcessId() noexcept { return static_cast<unsigned long>(getpid()); }

}  // namespace raw

FolderLock::Result FolderLock::TryLock(const std::string& folder, const std::string&,
                                       std::unique_ptr<FolderLock>& out) {
  out.reset();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    close(fd);
    return code == EWOULDBLOCK ? Result::kBusy : Result::kUnavailable;
  }
  out.reset(new FolderLock(fd));
  return Result::kLocked;
}

FolderLock::~FolderLock() { close(static_cast<int>(handle_)); }

bool ProcessAlive(unsigned long pid) noexcept {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tunecairn::os
