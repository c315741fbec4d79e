// Watching by comparing a digest of each folder's own entries (names, kinds,
// times and sizes) with the one the listing before took. Costs one listing
// every few seconds; the folders whose digest changed are named, so that a
// kept scan lists only those again.
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/os.h"
#include "platform/watch_common.h"

namespace tunecairn::os {

namespace {

constexpr int64_t kPollEveryMs = 3000;

void Mix(uint64_t& h, uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; }

// Folder path relative to the root, as a scan's FilePath ("/", "/A/B/") ->
// the digest of its own entries.
using Digests = std::unordered_map<std::string, uint64_t>;

// Folders the scan leaves out are not gone into: a change there would name
// a folder a kept scan never saw, and so cost a whole listing.
bool Skipped(const RawEntry& e) {
  return e.name[0] == '.' || !e.unusable.empty() ||
         (e.attributes & (kAttrHidden | kAttrSystem | kAttrVolumeId)) != 0;
}

// False when `folder` itself cannot be listed.
bool Digest(const std::string& folder, const std::string& relative, Digests& out, int depth) {
  if (depth > 400) return true;
  RawEntry e;
  ListingPtr l;
  if (ListOpen(folder + kPathDelim + "*", l, e) != 0) return false;
  uint64_t h = 0xcbf29ce484222325ULL;
  std::vector<std::string> subs;
  do {
    if (e.name == "." || e.name == "..") continue;
    for (char c : e.name) Mix(h, static_cast<unsigned char>(c));
    Mix(h, static_cast<uint64_t>(e.mtime_unix));
    Mix(h, e.size);
    Mix(h, e.attributes);
    if ((e.attributes & kAttrDirectory) && !Skipped(e)) subs.push_back(e.name);
  } while (ListNext(*l, e) == 0);
  l.reset();  // one open folder at a time, however deep the tree
  out[relative] = h;
  for (const std::string& s : subs) {
    // An unlistable folder still has a digest, so that it is named when it
    // becomes listable again.
    if (!Digest(folder + kPathDelim + s, relative + s + "/", out, depth + 1))
      out[relative + s + "/"] = 0;
  }
  return true;
}

// Processor time of the calling thread, where the system can tell it, else
// the time that passed.
class Cost {
 public:
  Cost() : wall_(MonotonicMs()), cpu_(ThreadCpuMs()) {}
  int64_t Ms() const {
    const int64_t wall = MonotonicMs() - wall_;
    const int64_t cpu = ThreadCpuMs();
    if (cpu < 0 || cpu_ < 0) return wall;
    // One thread takes no more of the processor than the time that passed:
    // a clock that counts in ticks (10 ms under Wine) can say more.
    return std::max(std::min(cpu - cpu_, wall), wall / kWallShare);
  }
  // A listing that mostly waits for the disk counts a part of its wait, so
  // that a tree not in the system's cache is not read from disk every few
  // seconds.
  static constexpr int64_t kWallShare = 3;

 private:
  int64_t wall_, cpu_;
};

class PollWatcher : public FolderWatcher {
 public:
  PollWatcher(std::string root, std::string note, int64_t fixed_pause_ms)
      : root_(std::move(root)), note_(std::move(note)), fixed_pause_ms_(fixed_pause_ms) {
    listed_ = Digest(root_, "/", last_, 0);
  }

  bool Wait(int timeout_ms) override {
    const int64_t end = MonotonicMs() + timeout_ms;
    for (;;) {
      if (InterruptPending()) return false;
      if (TakeWakeRequest()) return true;
      const int64_t now = MonotonicMs();
      if (now >= next_poll_) {
        const Cost cost;
        const bool changed = Poll();
        next_poll_ =
            MonotonicMs() + (fixed_pause_ms_ >= 0 ? fixed_pause_ms_ : PollPauseMs(cost.Ms()));
        if (changed) return true;
      }
      if (now >= end) return false;
      const int64_t left = std::min(end, next_poll_) - now;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<int64_t>(left, 1, 100)));
    }
  }
  std::string Note() const override { return note_; }

  bool NamesChanges() const override { return true; }

  FolderChanges TakeChanges() override {
    FolderChanges c;
    c.everything = everything_;
    if (!c.everything) c.listed = std::vector<std::string>(changed_.begin(), changed_.end());
    everything_ = false;
    changed_.clear();
    return c;
  }

 private:
  // Compares a new digest with the last; true when anything changed.
  bool Poll() {
    Digests now;
    const bool listed = Digest(root_, "/", now, 0);
    bool changed = listed != listed_;
    if (!listed) {
      everything_ = true;  // the root cannot be listed: nothing can be told below it
    } else {
      for (const auto& [folder, h] : now) {
        const auto was = last_.find(folder);
        if (was == last_.end() || was->second != h) {
          changed_.insert(folder);
          changed = true;
        }
      }
      for (const auto& [folder, h] : last_)
        if (!now.count(folder)) {
          changed_.insert(folder);  // gone: a kept scan lets it go through its parent
          changed = true;
        }
    }
    listed_ = listed;
    last_ = std::move(now);
    return changed;
  }

  std::string root_;
  std::string note_;
  int64_t fixed_pause_ms_;
  Digests last_;
  bool listed_ = false;
  bool everything_ = true;         // the first changes name everything
  std::set<std::string> changed_;  // since the changes were last taken
  int64_t next_poll_ = 0;
};

}  // namespace

int64_t PollPauseMs(int64_t cost_ms) noexcept {
  // A listing of cost c followed by a pause of 31c keeps its share at 1/32,
  // under a thirtieth of a core with the waking and the run around it; a
  // change in a tree that takes long to list is seen within 32 listings' time.
  return std::max<int64_t>(kPollEveryMs, 31 * cost_ms);
}

std::unique_ptr<FolderWatcher> PollFolder(const std::string& root, std::string note,
                                          int fixed_pause_ms) {
  return std::make_unique<PollWatcher>(root, std::move(note), fixed_pause_ms);
}

}  // namespace tunecairn::os
