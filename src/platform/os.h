// The one interface to the operating system. Implemented once per system
// under platform/posix and platform/win32; everything else is portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tunecairn::os {

// The separator of paths on disk: "\" on Windows, "/" on POSIX systems.
extern const char kPathDelim;
// The longest path the system opens, in bytes, and why a longer one is left
// out (for the player).
extern const size_t kLongestPath;
extern const char* const kPathTooLong;
// Why an entry that is neither a file nor a folder (a pipe, a socket, a
// device) is left out, for the player.
extern const char* const kNotAFile;

// ---- Texts of the system's code page ---------------------------------------

// Which bytes begin a two-byte character of the system's code page (932,
// 936, 949, 950), one entry per byte; nullptr where every character is one
// byte, always so on POSIX systems. The second byte of such a character may
// be "\\" (0x5C), so paths are split, joined and compared by characters.
const bool* LeadBytes() noexcept;
// Length of the character at `at` of `text`: 2 for a lead byte followed by
// a byte that can be a second byte (0x40 or above), else 1.
size_t CharSize(std::string_view text, size_t at) noexcept;
// Position of the last one-byte character `c` before `end`, or npos.
size_t FindLastChar(std::string_view text, char c, size_t end = std::string_view::npos) noexcept;
// True when the last character of `text` is the one-byte character `c`.
bool EndsWithChar(std::string_view text, char c) noexcept;
// Replaces every one-byte character `from` by `to`.
void ReplaceChar(std::string& text, char from, char to) noexcept;
// The file system's own comparison of two names in one folder: 0 when the
// system holds them as one entry (letter case aside on Windows; byte for
// byte on POSIX systems). Gives an order, not a locale's.
int CompareFileNames(const std::string& a, const std::string& b) noexcept;

// ---- Folder listing ------------------------------------------------------

// Attribute bits as the folder listing reports them.
constexpr uint32_t kAttrReadOnly = 1;
constexpr uint32_t kAttrHidden = 2;
constexpr uint32_t kAttrSystem = 4;
constexpr uint32_t kAttrVolumeId = 8;
constexpr uint32_t kAttrDirectory = 16;
constexpr uint32_t kAttrArchive = 32;
constexpr uint32_t kAttrLink = 0x400;  // a symbolic link or junction (a reparse point)

// Identity of a folder (device/volume and index), following links.
struct FolderId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FolderId&) const = default;
};

struct RawEntry {
  std::string name;
  // Not empty when the entry cannot be used (a name the data files cannot
  // hold, or one the system cannot open again): why, for the player.
  std::string unusable;
  uint32_t attributes = 0;
  int64_t mtime_unix = 0;  // last write, UTC seconds since 1970 (floor)
  uint64_t size = 0;
  // A walking listing's folder entry: its identity, when the listing knew
  // it (else GetFolderId tells).
  FolderId id;
  bool id_known = false;
};

class Listing;  // one open system enumeration
struct ListingCloser {
  void operator()(Listing* listing) const noexcept;
};
using ListingPtr = std::unique_ptr<Listing, ListingCloser>;

// True when the entry at `path`, as the listing gave it, goes by its short
// name (or lies below a folder that does): its own name has characters the
// code page lacks. Only the folders after the first `root_length` bytes of
// `path` count: a documents folder under such a name is not the entry's.
// Always false where names are bytes.
bool GoesByShortName(const std::string& path, size_t root_length = 0);
// The part of `path` after its first `root_length` bytes under its long
// names, "/"-separated, for the player to recognise when it goes by a short
// name there: in the code page, with look-alike letters for those it lacks
// ("Dvorák" for "Dvořák", "?" where there is none). "" when it goes by no
// short name, and always where names are bytes.
std::string LongNameForPlayer(const std::string& path, size_t root_length);

// Opens an enumeration of `pattern` (a folder, the separator and "*" or
// "*.*", both meaning every entry) and gives its first entry. Returns 0, or
// the system's error code with `out` left empty.
int ListOpen(const std::string& pattern, ListingPtr& out, RawEntry& entry);
// The listing a walk through a tree needs, of every entry of `folder`: a
// folder entry's time and size are not asked (they stay 0), nor a file's
// unless `wants_details(name)` (null: every file); "." and ".." may be left
// out. Where the system tells it without a further call, a folder entry
// carries its identity; `self` is the listed folder's own, or null.
int ListOpenWalk(const std::string& folder, const FolderId* self,
                 bool (*wants_details)(const std::string& name), ListingPtr& out, RawEntry& entry);
// The next entry; 0, or the system's error code (also at the end).
int ListNext(Listing& listing, RawEntry& entry);
// True for the codes ListOpen and ListNext give when there is simply nothing
// (more) to list, as opposed to a folder that cannot be listed.
bool ListingEnded(int code) noexcept;
void ListClose(ListingPtr& listing) noexcept;
// How many of `wanted` threads are worth listing folders beside a walk:
// fewer, or none, where the system takes one listing at a time whatever
// the threads.
int ListingThreads(int wanted) noexcept;

// The identity of the folder at `path`, following links.
bool GetFolderId(const std::string& path, FolderId& id) noexcept;

// ---- Files ---------------------------------------------------------------

bool FileExists(const std::string& path) noexcept;  // a file, not a folder
bool DirectoryExists(const std::string& path) noexcept;
// Creates the folder and every missing folder above it; true when it exists
// afterwards.
bool ForceDirectories(const std::string& path) noexcept;
// Creates the folder when its parent exists (never the parent); true when
// the folder exists afterwards.
bool CreateFolder(const std::string& path) noexcept;
bool RemoveFile(const std::string& path) noexcept;
// Size of the entry at `path` (low 32 bits, signed), or -1 when none.
int32_t FileSizeOf(const std::string& path) noexcept;
// What tells one version of a file from another without reading it. Any
// write, rename over or replace gives a different one.
struct FileVersion {
  uint64_t size = 0;
  int64_t written = 0;  // last write, in the system's finest unit
  int64_t changed = 0;  // last change of the file's data or attributes
  uint64_t volume = 0, index = 0;
  bool operator==(const FileVersion&) const = default;
};
// The version of the file at `path`; false when there is no file there.
bool VersionOf(const std::string& path, FileVersion& out) noexcept;
// Makes `path` an empty file: a plain empty file of its own there already
// is left as it is (time stamp included); anything else is replaced by a new
// file renamed into place, so an entry there is never opened: a link of
// either kind or a pipe is replaced, and what it leads to stays as it is.
// Throws EInOutError.
void CreateEmptyFile(const std::string& path);

// The system's text for an error code.
std::string ErrorText(int code);
// The text of a file error: `what` "path": the system's reason.
std::string FileErrorText(const char* what, const std::string& path, int code);

// A regular file opened for reading; other writers are denied where the
// system can.
class InputFile {
 public:
  // Throws EInOutError (EFOpenError when `open_error` says so) naming the
  // path; ENotAFile, without blocking, for anything but a regular file.
  InputFile(const std::string& path, bool open_error);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  // Up to `size` bytes; 0 at the end. Throws EInOutError on a read error.
  size_t Read(char* buffer, size_t size);
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
  intptr_t handle_;
};

// Writes a whole file so that the target is replaced only when everything
// was written: the bytes go to a temporary file beside the target, which
// Commit flushes and renames over it. Destroying an uncommitted writer, or
// any failure, removes the temporary file and leaves the target as it was.
class AtomicFile {
 public:
  // With `keep_when_same`, a target that already holds exactly the bytes
  // written is left as it is, time stamp included: nothing is written out,
  // and no temporary file made, while the bytes agree with it. Throws
  // EInOutError (with `keep_when_same`, possibly only once a byte differs).
  explicit AtomicFile(std::string target, bool keep_when_same = false);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  void Write(const char* data, size_t size);  // throws EInOutError
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Writes out what is buffered and closes the temporary file, so that every
  // write error is known before anything is replaced. Throws EInOutError.
  void Finish();
  // Finishes when needed, then renames the temporary file over the target.
  // Another program that holds either file open for a moment (a virus
  // scanner, the game) is waited out for a few seconds; the error then names
  // it. A lasting error fails at once. `stop`, when given, is called at
  // least every 50 ms of that wait: true ends it, the target as it was,
  // with EStopped.
  void Commit(const std::function<bool()>& stop = {});  // throws EInOutError
  const std::string& Target() const noexcept { return target_; }
  // After Finish: the target held these bytes already and stays as it is.
  bool Unchanged() const noexcept { return unchanged_; }

  // Puts two finished files in place as one step: when the second cannot
  // replace its target, the first target is restored to what it was.
  // Throws EInOutError naming the file that failed; `stop` as for Commit,
  // both targets then as they were.
  static void CommitBoth(AtomicFile& first, AtomicFile& second,
                         const std::function<bool()>& stop = {});
  // Removes the temporary files of writers of `target` that were killed
  // before they finished; a live writer's file stays. Never fails.
  static void RemoveLeftovers(const std::string& target) noexcept;

 private:
  // Finish, then put the temporary file in the target's place.
  void Rename(const std::function<bool()>& stop);
  void FlushBuffer();
  // While the bytes agree with the old target: true when `size` more bytes
  // do too. At the first difference it writes the agreeing part out and
  // gives false; from then on everything is written.
  bool StillSame(const char* data, size_t size);
  void Diverge();
  void CreateTemporary();  // throws EInOutError
  [[noreturn]] void Fail(int code, const char* what);
  [[noreturn]] void FailWith(int code, const std::string& text);  // Discard, then throw
  void Discard() noexcept;

  std::string target_;
  std::string temp_;
  intptr_t handle_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  std::unique_ptr<InputFile> old_;  // the target, while the bytes agree with it
  std::unique_ptr<char[]> theirs_;  // the target's bytes being compared
  uint64_t agreed_ = 0;             // bytes known to agree, not yet written
  bool unchanged_ = false;
};

// ---- Locks ---------------------------------------------------------------

// An exclusive advisory lock of one account folder among processes, held
// while the object lives; the system releases it when the process ends,
// however it ends. On POSIX systems the folder itself is locked (nothing is
// left behind); on Windows a lock file of the given name, which removes
// itself when closed.
class FolderLock {
 public:
  enum class Result { kLocked, kBusy, kUnavailable };
  // One attempt, without waiting. kUnavailable: the folder cannot be locked
  // at all (missing, or not writable); the caller goes on without a lock.
  static Result TryLock(const std::string& folder, const std::string& lock_file_name,
                        std::unique_ptr<FolderLock>& out);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;
};

// True while process `pid` runs (or may run: its existence cannot be told).
bool ProcessAlive(unsigned long pid) noexcept;

// ---- Locale --------------------------------------------------------------

// The user locale's case-insensitive comparison: <0, 0 (same entry), >0.
int CompareTextLocale(const std::string& a, const std::string& b) noexcept;
// True where names that differ only in letter case are different entries
// (every system but Windows).
extern const bool kCaseSensitiveNames;
// True where names are text in the system's code page, made exact by the
// listing (Windows); elsewhere names are bytes, meant as UTF-8.
extern const bool kCodePageNames;
// Upper-case mapping of the system's 8-bit code page, one entry per byte.
const unsigned char* UpperTable() noexcept;
// The user's time separator.
char TimeSeparator() noexcept;

// ---- Shell ---------------------------------------------------------------

// The system's documents folder, ending in kPathDelim, or "" when unknown:
// the shell's personal folder on Windows, the XDG documents folder (else
// ~/Documents) elsewhere.
std::string PersonalFolderPath();
// Where Windows keeps the user's settings of programs (the roaming
// application data folder), ending in kPathDelim; "" when unknown, and
// always elsewhere (settings follow the XDG rules there).
std::string AppDataFolderPath();
// The user's home folder without a trailing separator, or "".
std::string HomeFolder();
// The user's login name, or "".
std::string UserName();
// The value of an environment variable; "" when unset.
std::string EnvironmentVariable(const char* name);
// The program's arguments, the program's own name first. On Windows they
// are taken wide: one the code page cannot hold exactly goes by its short
// form when it names a file or folder that exists (also as the value of
// "--option=value"), else as the system's ANSI form.
std::vector<std::string> Arguments(int argc, char** argv);
// True where the game runs inside Wine prefixes that must be searched for
// its documents folder (every system but Windows).
extern const bool kGameRunsInPrefixes;
void Beep() noexcept;
// Opens an https:// address in the default browser; anything else is refused.
bool OpenUrl(const std::string& url) noexcept;

// ---- Console ---------------------------------------------------------------

// Process-wide settings, before any thread starts. With glibc: at most two
// malloc arenas, as what the worker threads allocate (listings, tracks) is
// freed by the main thread and would otherwise stay in arenas of their own.
void PrepareProcess() noexcept;

// Turns Ctrl+C, Ctrl+Break and termination requests into a pending
// interrupt that the program polls, and makes writes beyond a file size
// limit fail with an error instead of ending the process.
void InstallInterruptHandler() noexcept;
bool InterruptPending() noexcept;
void ClearInterrupt() noexcept;
// True once the process was asked to end (SIGTERM, a console being closed),
// as opposed to a Ctrl+C; never cleared.
bool TerminationRequested() noexcept;
bool StderrIsTerminal() noexcept;
// Asks the process to end, as the system's termination request does: an
// interrupt is pending from then on and TerminationRequested is true, and a
// folder watcher's Wait returns at once. Callable from any thread.
void RequestTermination() noexcept;
// Makes a folder watcher's Wait in progress, or the next one, return true at
// once, as if a change had come (an update the player asked for). Callable
// from any thread.
void WakeWatchers() noexcept;
// Milliseconds from an arbitrary start, never going back.
int64_t MonotonicMs() noexcept;
// Gives the memory a finished run freed back to the system, for a process
// that then waits for a long time.
void ReleaseFreeMemory() noexcept;
// A block of at least `bytes` for a large buffer that is filled soon after,
// given back whole by FreeLarge with the same size. Where the system has
// them it is backed by huge pages, so filling it takes a few page faults
// instead of one per 4 KiB page. Null when there is no memory.
void* AllocateLarge(size_t bytes) noexcept;
void FreeLarge(void* block, size_t bytes) noexcept;

// ---- Watching a folder tree -------------------------------------------------

// What changed below a watched folder since the changes were last taken.
// Folders are named relative to the watched one, as a scan's FilePath ("/",
// "/Band/Live/"); the watcher names a folder as the system tells it, which
// on a system whose names ignore letter case need not be the listing's case.
struct FolderChanges {
  // Nothing can be told (notifications lost, a watch gone, or a watcher
  // that cannot name folders): everything may have changed.
  bool everything = true;
  std::vector<std::string> listed;  // folders whose own entries changed
  // Entries made, removed, renamed or changed in kind below those folders:
  // when folders, each is to be walked anew with everything below it.
  std::vector<std::string> walked;
};

class FolderWatcher {
 public:
  virtual ~FolderWatcher() = default;
  // Waits up to `timeout_ms` for a change anywhere below the folder; true
  // when one came. Returns false at once when an interrupt is pending.
  virtual bool Wait(int timeout_ms) = 0;
  // What to tell the user once, such as a fall-back to polling; often "".
  virtual std::string Note() const = 0;
  // The changes gathered by the waits since the last call, and forgets
  // them. The first call names everything, as does a watcher that cannot
  // tell folders apart.
  virtual FolderChanges TakeChanges() { return FolderChanges(); }
  // True when TakeChanges can name folders at all (after its first call):
  // only then is a scan worth keeping between changes.
  virtual bool NamesChanges() const { return false; }
};

// Watches `root` and every folder below it, folders made later included. Falls
// back to comparing the folder listing every few seconds when the system's
// notifications cannot be had.
std::unique_ptr<FolderWatcher> WatchFolder(const std::string& root);

// The polling watcher that the system watchers fall back to.
std::unique_ptr<FolderWatcher> PollFolder(const std::string& root, std::string note);

// ---- Starting with the session ----------------------------------------------

// What starts by itself when the user logs in. On Windows a shortcut
// `name`.lnk in the user's Startup folder that starts `program` (the
// system's executable suffix added) from the running program's folder with
// `arguments`; elsewhere the service manager's user service `service`.
struct SessionStart {
  std::string name;
  std::string program;
  // Each quoted as the system needs; one that does not start with "-" names
  // a file or folder and is stored absolute, as AbsolutePath gives it.
  std::vector<std::string> arguments;
  std::string description;
  std::string service;
  std::string by_hand;  // the command a session's own autostart would run instead
};

// `path` absolute against the current folder: a session started later has
// another one. An absolute path comes back as it is (on Windows in its
// normal form).
std::string AbsolutePath(const std::string& path);

// True when it is set to start with the session.
bool SessionStartOn(const SessionStart& what) noexcept;
// Sets it to start with the session (`on`, replacing an older entry) or
// not; turning off what is off already is no error. Returns what was done,
// for the user, in lines: set to start with the session but not started now
// (no service manager reachable yet) is done, the note says when it starts.
// Throws std::runtime_error with the reason, on one line, and where no
// service manager runs, how to set it up by hand.
std::string SetSessionStart(const SessionStart& what, bool on);

}  // namespace tunecairn::os
