// A tree's folder listings, packed, and made ahead of the walk on several
// threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace tunecairn {

using IdKey = std::pair<uint64_t, uint64_t>;

inline IdKey KeyOf(const os::FolderId& id) { return {id.volume, id.index}; }

// A folder's entries as one listing gave them, packed: a whole tree's
// listings are held at once while it is walked.
struct FolderEntries {
  struct Packed {
    uint32_t name_at, name_length, attributes, unusable;  // unusable: 1 + index, or 0
    int64_t mtime_unix;
    uint64_t size;
  };
  int open_rc = 0;  // ListOpen's answer
  int end_rc = 0;   // what ended the listing
  std::string names;
  std::vector<Packed> entries;
  std::vector<std::string> reasons;                  // of the unusable entries
  std::vector<std::pair<size_t, os::FolderId>> ids;  // of the folders among them, when known

  void Add(const os::RawEntry& e) {
    Packed p{static_cast<uint32_t>(names.size()),
             static_cast<uint32_t>(e.name.size()),
             e.attributes,
             0,
             e.mtime_unix,
             e.size};
    if (!e.unusable.empty()) {
      reasons.push_back(e.unusable);
      p.unusable = static_cast<uint32_t>(reasons.size());
    }
    names += e.name;
    entries.push_back(p);
  }
  void Get(size_t at, os::RawEntry& e) const {
    const Packed& p = entries[at];
    e.name.assign(names, p.name_at, p.name_length);
    e.attributes = p.attributes;
    e.mtime_unix = p.mtime_unix;
    e.size = p.size;
    if (p.unusable)
      e.unusable = reasons[p.unusable - 1];
    else
      e.unusable.clear();
  }
};

// A seam through which tests make a listing run out of memory, which the
// machine itself does only now and then (thread starts fail through
// thread_start_seam). Empty in the product; set it only while no scan runs.
struct ListingSeams {
  // Called with each folder just before it is listed, on the listing thread.
  std::function<void(const std::string& folder)> before_folder;
  // Called as a folder's listing opens (0 entries) and after each entry: a
  // system error code ends the listing with it there, as a flaky card's
  // does; 0 lets it go on.
  std::function<int(const std::string& folder, size_t entries)> fail;
};
extern ListingSeams listing_seams;

// The listing of `folder` (whose identity is `self`, when known), with the
// identity of each folder worth entering. Only tune files' times and sizes
// are asked of the system.
FolderEntries ListFolder(const std::string& folder, const os::FolderId* self);

// Lists every real folder below the root once, on several threads, a
// little ahead of the walk that takes the listings in the order one walker
// meets them: folders are listed depth first in that order, so a listing
// waits only briefly to be taken and few are held at once.
// Every thread started is joined before the Prefetch is gone, whatever ends
// it. Once `stop` is set, each thread ends after the folder in hand.
class Prefetch {
 public:
  // Starts up to `threads` listing threads: fewer where more would list
  // nothing sooner (os::ListingThreads), or when the system starts no more
  // (a limit on threads or memory), perhaps none; Workers() tells.
  Prefetch(const std::string& root, const os::FolderId& id, int threads,
           const std::atomic<bool>* stop = nullptr);
  ~Prefetch();
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;

  // The listing threads that started; with none, nothing is listed here.
  int Workers() const noexcept { return static_cast<int>(workers_.size()); }

  // The listing of folder `id`, taken out, once it is made; false for a
  // folder not listed here or taken already (a second way to it lists again),
  // and once stopped. A folder no thread has begun yet is listed here and
  // now rather than waited for: under Wine each wait and wake-up is a round
  // trip to its server. What a listing thread raised (std::bad_alloc, say)
  // is raised here, once every thread is joined.
  bool Take(const os::FolderId& id, FolderEntries& out);

 private:
  enum State { kQueued, kListing, kListed, kTaken };
  struct Slot {
    State state = kQueued;
    std::unique_ptr<FolderEntries> entries;
    std::string path;  // until it is listed
    os::FolderId id;
  };

  // True when the folder is queued now (it was not met before).
  bool Push(const std::string& path, const os::FolderId& id);
  void Work();
  void Listing(std::unique_lock<std::mutex>& lock);
  // Lists the folder of `slot` (its state kListing) with the lock let go,
  // and queues its subfolders; the listing stays in the slot.
  void ListInto(Slot& slot, std::unique_lock<std::mutex>& lock);
  // Ends the listing threads and waits for them; called by the walk's thread.
  void JoinAll() noexcept;

  std::mutex mutex_;
  std::condition_variable wake_;   // work queued, or all done
  std::condition_variable taken_;  // a listing is ready for the walk
  // Folders to list, the next at the back; one the walk took meanwhile
  // (no longer kQueued) is passed over.
  std::vector<Slot*> queue_;
  size_t pending_ = 0;
  size_t idle_ = 0;                // workers waiting for work
  const Slot* awaited_ = nullptr;  // the listing the walk waits for
  bool cancel_ = false;            // stopped, failed or no longer needed
  std::exception_ptr error_;       // the first a listing thread raised
  const std::atomic<bool>* stop_;
  std::map<IdKey, Slot> done_;
  std::vector<std::thread> workers_;
};

}  // namespace tunecairn
