#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/os.h"
#include "platform/watch_common.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

constexpr DWORD kRenewPauseMs = 500;
constexpr int64_t kReopenAfterMs = 3000;

// Names the folders its records tell of. Two habits of Wine's notifications
// shape it. A folder is watched only from when a program opens it after the
// watch began: the watcher opens every folder when it starts, and a folder
// made or moved in is walked, and so opened, before its changes count. And the
// records below a folder renamed or moved out keep its old name while the
// handle lives: once folders moved, the watch starts anew (Renew).
class DirectoryWatcher : public FolderWatcher {
 public:
  ~DirectoryWatcher() override { Close(); }

  bool Start(const std::string& root) {
    root_ = root;
    if (!ov_.hEvent) ov_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    dir_ = CreateFileA(root.c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    everything_ = true;
    if (dir_ == INVALID_HANDLE_VALUE || !ov_.hEvent || !Arm()) return false;
    OpenTree(WideFromAnsi(root));
    return true;
  }

  // One wait on the folder's notification, an interrupt and a wake-up, so
  // that an idle watch takes no processor time at all.
  bool Wait(int timeout_ms) override {
    if (fallback_) return fallback_->Wait(timeout_ms);
    if (InterruptPending()) return false;
    if (reopen_at_ != 0) {
      const int64_t left = reopen_at_ - MonotonicMs();
      if (left <= 0) {
        // Once more, for a server slower than the pause: the folders again,
        // and a whole listing for what changed in one left unwatched.
        reopen_at_ = 0;
        OpenTree(WideFromAnsi(root_));
        everything_ = true;
        return true;
      }
      if (timeout_ms < 0 || left < timeout_ms) timeout_ms = static_cast<int>(left);
    }
    const HANDLE events[] = {ov_.hEvent, InterruptEvent(), WakeEvent()};
    const DWORD r = WaitForMultipleObjects(3, events, FALSE,
                                           timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms));
    if (r == WAIT_OBJECT_0) {
      DWORD got = 0;
      // No bytes: more changed than the buffer holds.
      if (!GetOverlappedResult(dir_, &ov_, &got, FALSE) || got == 0)
        everything_ = true;
      else
        Note(got);
      ResetEvent(ov_.hEvent);
      if (!Arm()) everything_ = true;
      return true;
    }
    return r == WAIT_OBJECT_0 + 2;
  }

  std::string Note() const override { return std::string(); }
  bool NamesChanges() const override { return !fallback_; }

  FolderChanges TakeChanges() override {
    if (fallback_) return fallback_->TakeChanges();
    FolderChanges c;
    c.everything = everything_;
    if (!c.everything) {
      c.listed.assign(listed_.begin(), listed_.end());
      c.walked.assign(walked_.begin(), walked_.end());
    }
    everything_ = false;
    listed_.clear();
    walked_.clear();
    return c;
  }

  bool Renew() override {
    if (fallback_) return false;
    Close();
    // Wine's server lets the old handle's folder watches go a moment after
    // the close; a folder opened again before then stays unwatched. (With 12
    // test programs at once, each missed an edit after starting anew at once;
    // none did after 300 ms.)
    Sleep(kRenewPauseMs);
    // A watch that cannot start again leaves the looking to polling.
    if (!Start(root_))
      fallback_ = PollFolder(root_, std::string());
    else
      reopen_at_ = MonotonicMs() + kReopenAfterMs;
    return true;
  }

 private:
  bool Arm() {
    // Attributes too: a folder or file hidden leaves the scan.
    return ReadDirectoryChangesW(dir_, buffer_, sizeof buffer_, TRUE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                     FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                     FILE_NOTIFY_CHANGE_ATTRIBUTES,
                                 nullptr, &ov_, nullptr) != 0;
  }

  // Opens every folder below `folder` that the scan walks, so that Wine
  // watches it: a folder there before the watch began goes unwatched until a
  // program opens it, and the watch's first change may come from deep down.
  static void OpenTree(const std::wstring& folder) {
    WIN32_FIND_DATAW e;
    const HANDLE find =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &e,
                         FindExSearchLimitToDirectories, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      const DWORD skip =
          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
      if ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(e.dwFileAttributes & skip) &&
          wcscmp(e.cFileName, L".") != 0 && wcscmp(e.cFileName, L"..") != 0)
        OpenTree(folder + L"\\" + e.cFileName);
    } while (FindNextFileW(find, &e));
    FindClose(find);
  }

  void Close() noexcept {
    if (dir_ != INVALID_HANDLE_VALUE) {
      CancelIo(dir_);
      // The cancelled read ends before its buffer may be used again.
      DWORD got = 0;
      GetOverlappedResult(dir_, &ov_, &got, TRUE);
      CloseHandle(dir_);
      dir_ = INVALID_HANDLE_VALUE;
    }
    ResetEvent(ov_.hEvent);
  }

  // The records in the buffer: the folder of each is to be listed; each
  // entry made, removed or renamed may be a folder, to be walked.
  void Note(DWORD got) {
    constexpr DWORD kHead = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    for (DWORD at = 0; at + kHead <= got;) {
      const auto* r = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
      if (at + kHead + r->FileNameLength > got) {
        everything_ = true;
        return;
      }
      const std::wstring_view name(r->FileName, r->FileNameLength / sizeof(wchar_t));
      // A scan's FilePath ("/A/B/"), one name at a time: a double-byte
      // code page may put "\" inside a character.
      std::string parent = "/", self;
      bool exact = !name.empty();
      for (size_t from = 0; exact && from <= name.size();) {
        size_t to = name.find(L'\\', from);
        if (to == std::wstring_view::npos) to = name.size();
        std::string part;
        exact = to > from && ExactAnsi(name.substr(from, to - from), part);
        if (to == name.size())
          self = parent + part + "/";
        else
          parent += part + "/";
        from = to + 1;
      }
      // A name the code page cannot hold: the scan knows it by its short
      // name, which the record does not give.
      if (!exact) {
        everything_ = true;
        return;
      }
      listed_.insert(parent);
      if (r->Action != FILE_ACTION_MODIFIED) walked_.insert(self);
      if (r->NextEntryOffset == 0) break;
      at += r->NextEntryOffset;
    }
  }

  std::string root_;
  HANDLE dir_ = INVALID_HANDLE_VALUE;
  OVERLAPPED ov_{};
  bool everything_ = true;
  int64_t reopen_at_ = 0;  // when to open the folders once more, or 0
  std::unique_ptr<FolderWatcher> fallback_;
  std::set<std::string> listed_, walked_;
  alignas(DWORD) char buffer_[65536];
};

}  // namespace

std::unique_ptr<FolderWatcher> WatchFolder(const std::string& root) {
  auto w = std::make_unique<DirectoryWatcher>();
  if (w->Start(root)) return w;
  return PollFolder(root, std::string("Folder notifications are not available; ") + kPollingNote);
}

}  // namespace tunecairn::os
