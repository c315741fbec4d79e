#include "platform/os.h"
#include "platform/watch_common.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

// Its changes name everything (FolderWatcher's own TakeChanges), so each
// cycle lists the whole tree. Under Wine the records cannot be taken at their
// word: a folder is watched only from when a program opens it after the watch
// began (one there before, or moved in, reports nothing until then); the
// records below a folder renamed or moved out keep its old name, whatever now
// stands there, until every handle on the tree is closed; and a folder opened
// again soon after a handle's close, or while Wine's server is busy, may stay
// unwatched.
class DirectoryWatcher : public FolderWatcher {
 public:
  ~DirectoryWatcher() override {
    if (dir_ != INVALID_HANDLE_VALUE) {
      CancelIo(dir_);
      CloseHandle(dir_);
    }
    if (ov_.hEvent) CloseHandle(ov_.hEvent);
  }

  bool Start(const std::string& root) {
    dir_ = CreateFileA(root.c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    ov_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return dir_ != INVALID_HANDLE_VALUE && ov_.hEvent && Arm();
  }

  // One wait on the folder's notification, an interrupt and a wake-up, so
  // that an idle watch takes no processor time at all.
  bool Wait(int timeout_ms) override {
    if (InterruptPending()) return false;
    const HANDLE events[] = {ov_.hEvent, InterruptEvent(), WakeEvent()};
    const DWORD r = WaitForMultipleObjects(3, events, FALSE,
                                           timeout_ms < 0 ? 0 : static_cast<DWORD>(timeout_ms));
    if (r == WAIT_OBJECT_0) {
      DWORD got = 0;
      GetOverlappedResult(dir_, &ov_, &got, FALSE);
      ResetEvent(ov_.hEvent);
      Arm();
      return true;
    }
    return r == WAIT_OBJECT_0 + 2;
  }

  std::string Note() const override { return std::string(); }

 private:
  bool Arm() {
    return ReadDirectoryChangesW(dir_, buffer_, sizeof buffer_, TRUE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                     FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE,
                                 nullptr, &ov_, nullptr) != 0;
  }

  HANDLE dir_ = INVALID_HANDLE_VALUE;
  OVERLAPPED ov_{};
  alignas(DWORD) char buffer_[65536];
};

}  // namespace

std::unique_ptr<FolderWatcher> WatchFolder(const std::string& root) {
  auto w = std::make_unique<DirectoryWatcher>();
  if (w->Start(root)) return w;
  return PollFolder(root, std::string("Folder notifications are not available; ") + kPollingNote);
}

}  // namespace tunecairn::os
