#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/watch_common.h"

namespace tunecairn::os {

namespace {

std::string LimitNote() {
  return std::string("The system's limit of folder watches is reached; ") + kPollingNote +
         " To have changes seen at once, raise the limit: sudo sysctl "
         "fs.inotify.max_user_watches=524288 (and put that line in /etc/sysctl.d/ to keep it).";
}

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

class InotifyWatcher : public FolderWatcher {
 public:
  ~InotifyWatcher() override {
    if (fd_ >= 0) close(fd_);
  }

  // False when the system's watch limit stopped it.
  bool Start(const std::string& root) {
    root_ = root;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd_ >= 0 && AddTree(root);
  }

  bool Wait(int timeout_ms) override {
    if (polling_) return polling_->Wait(timeout_ms);
    const bool changed = WaitInSlices(timeout_ms, [this](int slice) {
      pollfd p{fd_, POLLIN, 0};
      return poll(&p, 1, slice) > 0 && Drain();
    });
    // A folder made since the start went past the system's limit: it could
    // not be watched, so from now on the tree is compared instead, and the
    // watches are given back. Nothing of the time between is known.
    if (limit_reached_ && !polling_) {
      polling_ = PollFolder(root_, LimitNote());
      close(fd_);
      fd_ = -1;
      folders_.clear();
      seen_.clear();
      return true;
    }
    return changed;
  }

  // Once it turned to comparing the tree, that is said as at the start.
  std::string Note() const override { return polling_ ? polling_->Note() : std::string(); }
  bool LimitReached() const { return limit_reached_; }

  bool NamesChanges() const override { return true; }

  FolderChanges TakeChanges() override {
    if (polling_) return polling_->TakeChanges();  // names everything at first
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

 private:
  using Identity = std::pair<dev_t, ino_t>;
  struct Watched {
    std::string path;
    Identity id;
  };

  // With `walked`, folders watched already are walked through too (once
  // each): a folder made or moved in is watched only when its notice is
  // read, and folders may have been made in it, or moved in with it, before
  // then, their own notices going to no watch. `via_link`: `folder` is
  // reached through a link.
  bool AddTree(const std::string& folder, std::set<Identity>* walked = nullptr,
               bool via_link = false) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    const Identity id{st.st_dev, st.st_ino};
    if (walked && !walked->insert(id).second) return true;
    const bool watched = seen_.count(id) != 0;
    if (watched && !walked) return true;  // a link back up, or watched already
    const int wd = watched ? seen_[id] : inotify_add_watch(fd_, folder.c_str(), kMask);
    // A folder watched already, met where it stands now: it may have moved
    // here before the notice of its move is read (into a folder made just
    // before, or out and back in). Its path follows, so that notices name it
    // where it is and its leaving the old place does not end its watch. (A
    // link is a second way to it, not its place.)
    if (watched && !via_link) {
      const auto it = folders_.find(wd);
      if (it != folders_.end()) it->second.path = folder;
      leaving_.erase(wd);
    }
    if (wd < 0) {
      if (errno == ENOSPC) {
        limit_reached_ = true;
        return false;
      }
      return true;  // a folder that went away or cannot be read
    }
    // The system hands back the same watch for a folder it watches already
    // (reached again through a link): its first path stays.
    if (!folders_.count(wd)) {
      folders_[wd] = Watched{folder, id};
      seen_[id] = wd;
    }
    DIR* d = opendir(folder.c_str());
    if (!d) return true;
    bool ok = true;
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
      const std::string sub = folder + "/" + e->d_name;
      struct stat link;
      const bool is_link =
          e->d_type == DT_LNK ||
          (e->d_type == DT_UNKNOWN && lstat(sub.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
      if (!AddTree(sub, walked, via_link || is_link)) {
        ok = false;
        break;
      }
    }
    closedir(d);
    return ok;
  }

  static bool AtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
  }

  // The watches of the folder at `path` and of those below it, as they are
  // when it moves: by the time its move is settled another folder may
  // stand at that path. (Those of a folder that left from there before are
  // not its own.)
  std::vector<int> WatchesAt(const std::string& path) const {
    std::vector<int> wds;
    for (const auto& [wd, w] : folders_)
      if (AtOrBelow(w.path, path) && !leaving_.count(wd)) wds.push_back(wd);
    return wds;
  }

  // A watched folder moved from `from` to `to` inside the tree: its watches
  // `wds` stay, their paths follow, so folders made in it later are found.
  void Repath(const std::vector<int>& wds, const std::string& from, const std::string& to) {
    for (const int wd : wds) {
      const auto it = folders_.find(wd);
      if (it != folders_.end() && AtOrBelow(it->second.path, from))
        it->second.path = to + it->second.path.substr(from.size());
    }
  }

  // Folders moved out of the tree (or to a name the scan skips): their
  // watches end now, so that a folder is watched again should it come back
  // before their IN_IGNORED.
  void Unwatch(const std::vector<int>& wds) {
    for (const int wd : wds) {
      const auto it = folders_.find(wd);
      if (it == folders_.end()) continue;
      inotify_rm_watch(fd_, wd);
      const auto s = seen_.find(it->second.id);
      if (s != seen_.end() && s->second == wd) seen_.erase(s);
      folders_.erase(it);
    }
  }

  // `path` (below root_, or root_ itself) as a scan's FilePath.
  std::string Relative(const std::string& path) const { return path.substr(root_.size()) + "/"; }
  std::string Parent(const std::string& path) const { return path.substr(0, path.rfind('/')); }

  // Reads the pending events; follows folders made, moved and removed, and
  // notes the folders they name. True when any came.
  bool Drain() {
    alignas(inotify_event) char buf[16384];
    bool any = false;
    struct MovedFrom {
      std::string path;
      std::vector<int> wds;
    };
    // Moves not yet paired with their arrival, by cookie: the watches of
    // those never paired (moved out) end once the events read are handled.
    std::unordered_map<uint32_t, MovedFrom> moved_from;
    leaving_.clear();
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        any = true;
        if (ev->mask & IN_Q_OVERFLOW) {
          everything_ = true;
          continue;
        }
        if (ev->mask & IN_IGNORED) {
          // The folder is gone: its identity may come back as a new folder.
          // (One unwatched already is forgotten already.)
          const auto it = folders_.find(ev->wd);
          if (it != folders_.end()) {
            const auto s = seen_.find(it->second.id);
            if (s != seen_.end() && s->second == ev->wd) seen_.erase(s);
            folders_.erase(it);
          }
          continue;
        }
        const auto parent = folders_.find(ev->wd);
        if (parent == folders_.end()) {
          everything_ = true;  // a folder it cannot name
          continue;
        }
        if (ev->len == 0) {
          // The watched folder itself: its parent tells of it too, but the
          // root has none.
          const std::string& self = parent->second.path;
          if (self.size() <= root_.size()) {
            everything_ = true;
          } else {
            listed_.insert(Relative(Parent(self)));
            walked_.insert(Relative(self));
          }
          continue;
        }
        listed_.insert(Relative(parent->second.path));
        if (!(ev->mask & IN_ISDIR)) continue;
        // Folders whose names begin with "." are skipped by the scan and
        // not watched; one renamed to such a name has left the tree.
        const bool skipped = ev->name[0] == '.';
        const std::string path = parent->second.path + "/" + ev->name;
        if (!skipped) walked_.insert(Relative(path));
        if (ev->mask & IN_MOVED_FROM) {
          MovedFrom& from = moved_from[ev->cookie];
          from.path = path;
          from.wds = WatchesAt(path);
          leaving_.insert(from.wds.begin(), from.wds.end());
        } else if (ev->mask & IN_MOVED_TO) {
          const auto from = moved_from.find(ev->cookie);
          if (from != moved_from.end()) {
            for (const int wd : from->second.wds) leaving_.erase(wd);
            if (skipped)
              Unwatch(from->second.wds);
            else
              Repath(from->second.wds, from->second.path, path);
            moved_from.erase(from);
          }
          std::set<Identity> walked;
          if (!skipped) AddTree(path, &walked);  // moved in from outside, or made in it meanwhile
        } else if (ev->mask & IN_CREATE && !skipped) {
          std::set<Identity> walked;
          AddTree(path, &walked);
        }
      }
    }
    Unwatch(std::vector<int>(leaving_.begin(), leaving_.end()));
    leaving_.clear();
    return any;
  }

  std::string root_;
  int fd_ = -1;
  bool limit_reached_ = false;
  std::unique_ptr<FolderWatcher> polling_;  // past the limit
  bool everything_ = true;
  std::set<std::string> listed_, walked_;
  std::unordered_map<int, Watched> folders_;
  std::set<int> leaving_;         // while events are read: watches of folders moved out
  std::map<Identity, int> seen_;  // identity -> its watch
};

}  // namespace

std::unique_ptr<FolderWatcher> WatchFolder(const std::string& root) {
  auto w = std::make_unique<InotifyWatcher>();
  if (w->Start(root)) return w;
  const bool limit = w->LimitReached();
  w.reset();
  return PollFolder(
      root,
      limit ? LimitNote() : std::string("Folder notifications are not available; ") + kPollingNote);
}

}  // namespace tunecairn::os
