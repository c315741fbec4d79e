#include <set>
#include <string>

#include "platform/os.h"
#include "platform/watch_common.h"
#include "platform/win32/win32_common.h"

namespace tunecairn::os {

namespace {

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
      // Nothing handed over: more changed than the buffer holds.
      if (!GetOverlappedResult(dir_, &ov_, &got, FALSE) || got == 0)
        everything_ = true;
      else
        Gather(got);
      ResetEvent(ov_.hEvent);
      if (!Arm()) everything_ = lost_ = true;
      return true;
    }
    return r == WAIT_OBJECT_0 + 2;
  }

  std::string Note() const override { return std::string(); }

  FolderChanges TakeChanges() override {
    FolderChanges c;
    c.everything = everything_;
    if (!c.everything) {
      c.listed.assign(listed_.begin(), listed_.end());
      c.walked.assign(walked_.begin(), walked_.end());
    }
    everything_ = lost_;
    listed_.clear();
    walked_.clear();
    return c;
  }

 private:
  // Notes the folders the notifications in the buffer name. A name that is
  // not plain ASCII may go by another form in the listing (a short name):
  // then everything.
  void Gather(DWORD got) {
    for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= got;) {
      const auto* n = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
      std::string name = "/";
      for (DWORD i = 0; i < n->FileNameLength / sizeof(WCHAR); ++i) {
        const WCHAR c = n->FileName[i];
        if (c == 0 || c >= 0x80) {
          everything_ = true;
          return;
        }
        name += c == L'\\' ? '/' : static_cast<char>(c);
      }
      const size_t slash = name.rfind('/');
      listed_.insert(name.substr(0, slash + 1));
      // Attributes and times change in place; anything else may be a
      // folder made, removed or renamed.
      if (n->Action != FILE_ACTION_MODIFIED && name.size() > 1) walked_.insert(name + "/");
      if (n->NextEntryOffset == 0) break;
      at += n->NextEntryOffset;
    }
  }

  bool Arm() {
    return ReadDirectoryChangesW(dir_, buffer_, sizeof buffer_, TRUE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                     FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                     FILE_NOTIFY_CHANGE_ATTRIBUTES,
                                 nullptr, &ov_, nullptr) != 0;
  }

  bool everything_ = true;
  bool lost_ = false;  // no longer armed: nothing can be told
  std::set<std::string> listed_, walked_;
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
