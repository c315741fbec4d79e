#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "platform/os.h"
#include "platform/raw_files.h"

namespace tunecairn::os {

namespace raw {
bool g_no_hard_links = false;
HeldFileWait g_held_file_wait;
}  // namespace raw

namespace {

constexpr size_t kWriteBuffer = 1 << 16;

// Backups this process could not remove: on Windows a second name of a file
// that another program holds without delete sharing stays until it lets go.
// The sweep spares this process's files, so they are tried again there.
std::mutex g_stuck_mutex;
std::vector<std::string> g_stuck_backups;

void RemoveBackup(const std::string& backup) noexcept {
  if (RemoveFile(backup) || !FileExists(backup)) return;
  try {
    const std::lock_guard<std::mutex> lock(g_stuck_mutex);
    g_stuck_backups.push_back(backup);
  } catch (...) {
    // Left to the sweep of a later run.
  }
}

void RemoveStuckBackups() noexcept {
  try {
    const std::lock_guard<std::mutex> lock(g_stuck_mutex);
    std::erase_if(g_stuck_backups,
                  [](const std::string& b) { return RemoveFile(b) || !FileExists(b); });
  } catch (...) {
  }
}

// Removes the temporary files named after `target` in its folder, which only
// a process killed while writing leaves behind. Failures are ignored.
void RemoveLeftoverTemporaries(const std::string& target) noexcept {
  RemoveStuckBackups();
  const size_t cut = FindLastChar(target, kPathDelim);
  const std::string folder = cut == std::string::npos ? "." : target.substr(0, cut);
  const std::string prefix = (cut == std::string::npos ? target : target.substr(cut + 1)) + ".tmp";
  RawEntry entry;
  ListingPtr listing;
  if (ListOpen(folder + kPathDelim + "*", listing, entry) != 0) return;
  do {
    // Only our own names: the prefix, then the process number and a counter.
    if (entry.name.size() <= prefix.size() || entry.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    if (entry.name.find_first_not_of("0123456789-.old", prefix.size()) != std::string::npos)
      continue;
    // Another run's file while that run lives (ours too): it is still needed.
    const unsigned long pid = std::strtoul(entry.name.c_str() + prefix.size(), nullptr, 10);
    if (pid != 0 && ProcessAlive(pid)) continue;
    if (!(entry.attributes & kAttrDirectory)) RemoveFile(folder + kPathDelim + entry.name);
  } while (ListNext(*listing, entry) == 0);
}

constexpr int kStopPollMs = 50;

// Renames `from` over `to`, waiting out another program that holds one of
// them open for a moment. On failure sets `error`, and `held` when the files
// were still held once the wait ran out; `waited_ms` is the time waited.
// `stop` is polled between pauses of at most kStopPollMs: true ends the
// wait with EStopped.
bool RenameWaiting(const std::string& from, const std::string& to, int& error, bool& held,
                   int& waited_ms, const std::function<bool()>& stop = {}) {
  const raw::HeldFileWait& wait = raw::g_held_file_wait;
  waited_ms = 0;
  for (int pause = std::max(wait.first_pause_ms, 1);;
       pause = std::min(pause * 2, std::max(wait.longest_pause_ms, 1))) {
    if (wait.rename(from, to, error)) return true;
    held = raw::HeldByAnother(to, error);
    if (!held || waited_ms >= wait.budget_ms) return false;
    for (int left = std::min(pause, wait.budget_ms - waited_ms); left > 0;) {
      if (stop && stop()) throw EStopped();
      const int now = stop ? std::min(left, kStopPollMs) : left;
      if (wait.pause)
        wait.pause(now);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(now));
      waited_ms += now;
      left -= now;
    }
  }
}

// The error of a file still held once the wait ran out: the file, the
// likely holder, the system's reason.
std::string HeldText(const std::string& path, int code, int waited_ms) {
  std::string reason = ErrorText(code);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  std::string waited = std::to_string(waited_ms / 1000);
  if (waited_ms % 1000 != 0) waited += "." + std::to_string(waited_ms % 1000 / 100);
  return "Cannot replace file \"" + path + "\": another program has it open: the game or a " +
         "virus scanner (" + reason + ", still after " + waited + " s)";
}

// Copies `from` to the new file `to`, flushed; throws EInOutError naming
// `from` and leaves no `to` behind.
void CopyForBackup(const std::string& from, const std::string& to) {
  const auto fail = [&from](int code) {
    throw EInOutError(from, code, FileErrorText("Cannot copy file", from, code));
  };
  InputFile in(from, false);
  int code = 0;
  bool taken = false;
  const intptr_t out = raw::CreateNew(to, code, taken);
  if (out == raw::kNoHandle) fail(code);
  std::unique_ptr<char[]> chunk(new char[kWriteBuffer]);
  try {
    for (size_t n; (n = in.Read(chunk.get(), kWriteBuffer)) > 0;)
      if (!raw::WriteAll(out, chunk.get(), n, code)) fail(code);
    if (!raw::FlushToDisk(out, code)) fail(code);
  } catch (...) {
    raw::CloseQuietly(out);
    raw::RemoveQuietly(to);
    throw;
  }
  if (!raw::Close(out, code)) {
    raw::RemoveQuietly(to);
    fail(code);
  }
}

}  // namespace

const char* const kNotAFile =
    "it is not a regular file but a pipe, a socket or a device, which is not read";

void CreateEmptyFile(const std::string& path) {
  if (raw::IsPlainEmptyFile(path)) return;
  AtomicFile file(path);
  file.Commit();
}

std::string FileErrorText(const char* what, const std::string& path, int code) {
  return std::string(what) + " \"" + path + "\": " + ErrorText(code);
}

AtomicFile::AtomicFile(std::string target, bool keep_when_same)
    : target_(std::move(target)), handle_(raw::kNoHandle), buffer_(new char[kWriteBuffer]) {
  int code = 0;
  // Windows would refuse the final rename, and Wine silently drops the mark:
  // the player's read-only file is left as it is, and nothing is begun.
  if (raw::MarkedReadOnly(target_, code))
    throw EInOutError(target_, code,
                      "Cannot replace file \"" + target_ + "\": the file is marked read-only");
  if (keep_when_same && FileExists(target_)) {
    try {
      old_ = std::make_unique<InputFile>(target_, false);
    } catch (const EInOutError&) {
      // Unreadable: it is simply replaced.
    }
  }
  // While the bytes agree with the old file, nothing is made in its folder:
  // a run that changes nothing leaves the folder as it was.
  if (!old_) CreateTemporary();
}

void AtomicFile::CreateTemporary() {
  static std::atomic<unsigned> counter{0};
  // A name of our own in the target's folder, so the final rename stays on
  // one file system; an existing file of that name is never reused.
  int code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target_ + ".tmp" + std::to_string(raw::ProcessId()) + "-" + std::to_string(counter++);
    bool taken = false;
    handle_ = raw::CreateNew(temp_, code, taken);
    if (handle_ != raw::kNoHandle) return;
    if (!taken) break;
  }
  temp_.clear();
  throw EInOutError(target_, code, FileErrorText("Cannot create file", target_, code));
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (handle_ != raw::kNoHandle) {
    raw::CloseQuietly(handle_);
    handle_ = raw::kNoHandle;
  }
  if (!temp_.empty()) {
    raw::RemoveQuietly(temp_);
    temp_.clear();
  }
}

void AtomicFile::Fail(int code, const char* what) {
  FailWith(code, FileErrorText(what, target_, code));
}

void AtomicFile::FailWith(int code, const std::string& text) {
  Discard();
  throw EInOutError(target_, code, text);
}

namespace {

// Reads up to `size` bytes, fewer only at the end.
size_t ReadFull(InputFile& in, char* into, size_t size) {
  size_t got = 0;
  while (got < size) {
    const size_t n = in.Read(into + got, size - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

bool AtomicFile::StillSame(const char* data, size_t size) {
  if (!old_) return false;
  if (!theirs_) theirs_.reset(new char[kWriteBuffer]);
  bool same = false;
  try {
    same =
        ReadFull(*old_, theirs_.get(), size) == size && std::memcmp(theirs_.get(), data, size) == 0;
  } catch (const EInOutError&) {
    same = false;
  }
  if (same) {
    agreed_ += size;
    return true;
  }
  Diverge();
  return false;
}

void AtomicFile::Diverge() {
  // What agreed so far goes into the new file, copied from the old one: it
  // holds those very bytes.
  old_.reset();
  CreateTemporary();
  std::unique_ptr<char[]> chunk(new char[kWriteBuffer]);
  int code = 0;
  try {
    InputFile again(target_, false);
    while (agreed_ > 0) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(agreed_, kWriteBuffer));
      if (ReadFull(again, chunk.get(), take) != take) Fail(EIO, "Cannot write file");
      if (!raw::WriteAll(handle_, chunk.get(), take, code)) Fail(code, "Cannot write file");
      agreed_ -= take;
    }
  } catch (const EInOutError& e) {
    Fail(e.Code(), "Cannot write file");
  }
}

void AtomicFile::FlushBuffer() {
  int code = 0;
  if (used_ > 0 && StillSame(buffer_.get(), used_)) {
    used_ = 0;
    return;
  }
  if (used_ > 0 && !raw::WriteAll(handle_, buffer_.get(), used_, code))
    Fail(code, "Cannot write file");
  used_ = 0;
}

void AtomicFile::Write(const char* data, size_t size) {
  if (handle_ == raw::kNoHandle && !old_) Fail(raw::kBadHandleError, "Cannot write file");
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
  if (unchanged_) return;
  if (handle_ == raw::kNoHandle && !old_) {
    if (temp_.empty()) Fail(raw::kBadHandleError, "Cannot write file");
    return;  // already finished
  }
  FlushBuffer();
  if (old_) {
    // Every byte agreed: the same file when the old one ends here too.
    char extra = 0;
    bool longer = true;
    try {
      longer = ReadFull(*old_, &extra, 1) != 0;
    } catch (const EInOutError&) {
    }
    if (!longer) {
      old_.reset();
      unchanged_ = true;
      Discard();
      return;
    }
    Diverge();  // the old file is longer: write out what agreed
  }
  const intptr_t h = handle_;
  handle_ = raw::kNoHandle;
  int code = 0;
  // On the disk before it can replace anything: after a power loss the
  // target is then either the old file or the whole new one.
  if (!raw::FlushToDisk(h, code)) {
    raw::CloseQuietly(h);
    Fail(code, "Cannot write file");
  }
  if (!raw::Close(h, code)) Fail(code, "Cannot write file");
}

void AtomicFile::Commit(const std::function<bool()>& stop) {
  Finish();
  // A killed run's leftovers go even when this run had nothing to replace.
  if (!unchanged_) Rename(stop);
  RemoveLeftoverTemporaries(target_);
}

void AtomicFile::RemoveLeftovers(const std::string& target) noexcept {
  RemoveLeftoverTemporaries(target);
}

void AtomicFile::Rename(const std::function<bool()>& stop) {
  Finish();
  int code = 0, waited_ms = 0;
  bool held = false;
  bool renamed = false;
  try {
    renamed = RenameWaiting(temp_, target_, code, held, waited_ms, stop);
  } catch (const EStopped&) {
    Discard();
    throw;
  }
  if (!renamed) {
    if (held) FailWith(code, HeldText(target_, code, waited_ms));
    Fail(code, "Cannot replace file");
  }
  temp_.clear();
  const size_t cut = FindLastChar(target_, kPathDelim);
  raw::FlushFolder(cut == std::string::npos ? "." : target_.substr(0, cut));
}

void AtomicFile::CommitBoth(AtomicFile& first, AtomicFile& second,
                            const std::function<bool()>& stop) {
  first.Finish();
  second.Finish();
  // A file that stays as it was needs no step of its own.
  if (first.unchanged_ || second.unchanged_) {
    if (!first.unchanged_) first.Rename(stop);
    if (!second.unchanged_) second.Rename(stop);
    RemoveLeftoverTemporaries(first.target_);
    if (second.target_ != first.target_) RemoveLeftoverTemporaries(second.target_);
    return;
  }
  // Keep the first target's old contents under a second name (a hard link
  // costs no copy; without hard links, a copy) until the second file is in
  // place too. Without either nothing is replaced.
  std::string backup;
  if (FileExists(first.target_)) {
    backup = first.temp_ + ".old";
    if (raw::g_no_hard_links || !raw::HardLink(first.target_, backup)) {
      try {
        CopyForBackup(first.target_, backup);
      } catch (...) {
        first.Discard();
        second.Discard();
        throw;
      }
    }
  }
  try {
    first.Rename(stop);
  } catch (...) {
    if (!backup.empty()) RemoveBackup(backup);
    second.Discard();
    throw;
  }
  try {
    second.Rename(stop);
  } catch (...) {
    // The first file goes back even past a program that holds it a moment,
    // and after a Stop too.
    int ignored = 0, waited_ms = 0;
    bool held = false;
    if (!backup.empty())
      RenameWaiting(backup, first.target_, ignored, held, waited_ms);
    else
      raw::RemoveQuietly(first.target_);
    throw;
  }
  if (!backup.empty()) RemoveBackup(backup);
  RemoveLeftoverTemporaries(first.target_);
  RemoveLeftoverTemporaries(second.target_);
}

}  // namespace tunecairn::os
