#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <unordered_map>

#include "platform/os.h"
#include "platform/watch_common.h"

namespace tunecairn::os {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

class InotifyWatcher : public FolderWatcher {
 public:
  ~InotifyWatcher() override {
    if (fd_ >= 0) close(fd_);
  }

  // False when the system's watch limit stopped it.
  bool Start(const std::string& root) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0 && AddTree(root);
  }

  bool Wait(int timeout_ms) override {
    return WaitInSlices(timeout_ms, [this](int slice) {
      pollfd p{fd_, POLLIN, 0};
      return poll(&p, 1, slice) > 0 && Drain();
    });
  }

  std::string Note() const override { return std::string(); }
  bool LimitReached() const { return limit_reached_; }

 private:
  bool AddTree(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    if (!seen_.insert({st.st_dev, st.st_ino}).second) return true;  // a link back up
    const int wd = inotify_add_watch(fd_, folder.c_str(), kMask);
    if (wd < 0) {
      if (errno == ENOSPC) {
        limit_reached_ = true;
        return false;
      }
      return true;  // a folder that went away or cannot be read
    }
    folders_[wd] = folder;
    DIR* d = opendir(folder.c_str());
    if (!d) return true;
    bool ok = true;
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      if (!AddTree(folder + "/" + e->d_name)) {
        ok = false;
        break;
      }
    }
    closedir(d);
    return ok;
  }

  // Reads the pending events; watches new folders. True when any came.
  bool Drain() {
    alignas(inotify_event) char buf[16384];
    bool any = false;
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return any;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        any = true;
        if (ev->mask & IN_IGNORED) {
          folders_.erase(ev->wd);
          continue;
        }
        if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0 &&
            ev->name[0] != '.') {
          const auto it = folders_.find(ev->wd);
          if (it != folders_.end()) AddTree(it->second + "/" + ev->name);
        }
      }
    }
  }

  int fd_ = -1;
  bool limit_reached_ = false;
  std::unordered_map<int, std::string> folders_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace

std::unique_ptr<FolderWatcher> WatchFolder(const std::string& root) {
  auto w = std::make_unique<InotifyWatcher>();
  if (w->Start(root)) return w;
  const bool limit = w->LimitReached();
  w.reset();
  return PollFolder(
      root, limit
                ? std::string("The system's limit of folder watches is reached; ") + kPollingNote +
                      " To have changes seen at once, raise the limit: sudo sysctl "
                      "fs.inotify.max_user_watches=524288 (and put that line in "
                      "/etc/sysctl.d/ to keep it)."
                : std::string("Folder notifications are not available; ") + kPollingNote);
}

}  // namespace tunecairn::os
