// Watching by comparing a digest of the folder listing: names, times and
// sizes of every entry below the root. Costs one listing every few seconds.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/os.h"
#include "platform/watch_common.h"

namespace tunecairn::os {

namespace {

constexpr int64_t kPollEveryMs = 3000;

void Mix(uint64_t& h, uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; }

void Digest(const std::string& folder, uint64_t& h, int depth) {
  if (depth > 400) return;
  RawEntry e;
  ListingPtr l;
  if (ListOpen(folder + kPathDelim + "*", l, e) != 0) return;
  do {
    if (e.name == "." || e.name == "..") continue;
    for (char c : e.name) Mix(h, static_cast<unsigned char>(c));
    Mix(h, static_cast<uint64_t>(e.mtime_unix));
    Mix(h, e.size);
    if ((e.attributes & kAttrDirectory) && e.name[0] != '.')
      Digest(folder + kPathDelim + e.name, h, depth + 1);
  } while (ListNext(*l, e) == 0);
}

uint64_t Digest(const std::string& root) {
  uint64_t h = 0xcbf29ce484222325ULL;
  Digest(root, h, 0);
  return h;
}

class PollWatcher : public FolderWatcher {
 public:
  PollWatcher(std::string root, std::string note)
      : root_(std::move(root)), note_(std::move(note)), last_(Digest(root_)) {}

  bool Wait(int timeout_ms) override {
    const int64_t end = MonotonicMs() + timeout_ms;
    for (;;) {
      if (InterruptPending()) return false;
      if (TakeWakeRequest()) return true;
      const int64_t now = MonotonicMs();
      if (now >= next_poll_) {
        const uint64_t d = Digest(root_);
        const int64_t done = MonotonicMs();
        next_poll_ = done + PollPauseMs(done - now);
        if (d != last_) {
          last_ = d;
          return true;
        }
      }
      if (now >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(100, end - now)));
    }
  }
  std::string Note() const override { return note_; }

 private:
  std::string root_;
  std::string note_;
  uint64_t last_;
  int64_t next_poll_ = 0;
};

}  // namespace

int64_t PollPauseMs(int64_t cost_ms) noexcept {
  // A listing of cost c followed by a pause of 29c keeps its share at 1/30:
  // well below a twentieth with the waiting around it, and a change in a
  // tree that takes long to list is still seen within 30 listings' time.
  return std::max<int64_t>(kPollEveryMs, 29 * cost_ms);
}

std::unique_ptr<FolderWatcher> PollFolder(const std::string& root, std::string note) {
  return std::make_unique<PollWatcher>(root, std::move(note));
}

}  // namespace tunecairn::os
