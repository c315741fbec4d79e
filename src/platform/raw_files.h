// The few raw file calls that the portable replace-by-rename writer rests
// on; one implementation per system. Each returns false (or the invalid
// handle) and sets `error` to the system's code when it fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tunecairn::os::raw {

constexpr intptr_t kNoHandle = -1;  // also INVALID_HANDLE_VALUE's bits

// Creates a new file for writing; fails when the name is taken (`taken` set).
intptr_t CreateNew(const std::string& path, int& error, bool& taken);
bool WriteAll(intptr_t handle, const char* data, size_t size, int& error);
// Puts what was written on the disk itself, so that it survives a power loss.
bool FlushToDisk(intptr_t handle, int& error);
bool Close(intptr_t handle, int& error);
// Puts a folder's entries (a rename done in it) on the disk; where the
// system does that with the rename, nothing.
void FlushFolder(const std::string& folder) noexcept;
void CloseQuietly(intptr_t handle) noexcept;
// Renames `from` over `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to, int& error);
// True when `error`, from a rename onto `to`, means that another program
// holds one of the files open for a moment (a virus scanner, the game), so
// that the rename may succeed a little later; false for a lasting refusal.
bool HeldByAnother(const std::string& to, int error) noexcept;

// How a replace waits for another program to let go of a file: pauses that
// double from the first to the longest, until they add up to the budget.
// Tests shorten the budget, and replace the rename to hold a file without
// another program and the pause to wait without sleeping.
struct HeldFileWait {
  int first_pause_ms = 50;
  int longest_pause_ms = 500;
  int budget_ms = 5000;
  std::function<bool(const std::string& from, const std::string& to, int& error)> rename =
      RenameOver;
  std::function<void(int ms)> pause;  // empty: sleeps
};
extern HeldFileWait g_held_file_wait;
// True when the system marks the file at `path` read-only, a mark that a
// rename over it must not drop (Windows; never elsewhere). Sets `error`.
bool MarkedReadOnly(const std::string& path, int& error) noexcept;
// A second name for an existing file, without copying it.
bool HardLink(const std::string& existing, const std::string& link) noexcept;
// True when `path` itself (not what a link there leads to) is an empty
// regular file with no other name.
bool IsPlainEmptyFile(const std::string& path) noexcept;
// Tests set it to have the writer behave as on file systems without hard
// links (FAT, exFAT).
extern bool g_no_hard_links;
void RemoveQuietly(const std::string& path) noexcept;
unsigned long ProcessId() noexcept;
extern const int kBadHandleError;

}  // namespace tunecairn::os::raw
