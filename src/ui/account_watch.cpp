#include "ui/account_watch.h"

#include <chrono>
#include <string>

#include "platform/os.h"

namespace tunecairn {

namespace {

// Where an account folder would appear, else the game's folder while it
// is there; "" when neither is. Never the documents folder itself: a whole
// Documents tree would be watched, or listed again and again.
std::string WatchRoot(const GameFolder& folder) {
  for (const std::string* p : {&folder.plugin_data, &folder.game})
    if (!p->empty() && os::DirectoryExists(*p)) return *p;
  return std::string();
}

constexpr int kLookMs = 1000;  // how often the end, the folder and its place are looked at

}  // namespace

AccountWatch::AccountWatch(std::function<void()> changed, int settle_ms)
    : changed_(std::move(changed)), settle_ms_(settle_ms) {}

AccountWatch::~AccountWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = true;
  }
  wake_.notify_all();
  os::WakeWatchers();  // a Wait in progress returns at once
  if (thread_.joinable()) thread_.join();
}

void AccountWatch::Follow(const GameFolder& folder) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_ == folder && thread_.joinable()) return;
    folder_ = folder;
    moved_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  }
  wake_.notify_all();
}

void AccountWatch::Work() {
  GameFolder folder;
  std::string root;
  std::unique_ptr<os::FolderWatcher> watcher;
  bool fresh = false;  // the folder was just given: its accounts were just listed
  const auto ended = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return end_;
  };
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (end_) return;
      if (moved_) {
        folder = folder_;
        moved_ = false;
        root.clear();
        watcher.reset();
        fresh = true;
      }
    }
    const std::string want = WatchRoot(folder);
    if (want != root) {
      // The plug-in data folder made, or a folder above it gone: what was
      // missed meanwhile is looked at once.
      root = want;
      watcher = root.empty() ? nullptr : os::WatchFolder(root);
      if (!fresh) changed_();
    }
    fresh = false;
    if (!watcher) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(kLookMs), [this] { return end_ || moved_; });
      continue;
    }
    if (!watcher->Wait(kLookMs)) continue;
    // A run writes many files below the folder: one call for them all.
    while (!ended() && watcher->Wait(settle_ms_)) {
    }
    if (ended()) return;
    changed_();
  }
}

}  // namespace tunecairn
