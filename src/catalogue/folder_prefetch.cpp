#include "catalogue/folder_prefetch.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "catalogue/find_utc.h"
#include "catalogue/tunecairn_song_list.h"
#include "common/background_task.h"

namespace tunecairn {

namespace {

bool WorthEntering(const os::RawEntry& e) {
  return (e.attributes & faDirectory) && e.unusable.empty() && !e.name.empty() && e.name[0] != '.';
}

}  // namespace

ListingSeams listing_seams;

// The listing of `folder` (whose identity is `self`, when known), with the
// identity of each folder worth entering. Only tune files' times and sizes
// are asked of the system.
FolderEntries ListFolder(const std::string& folder, const os::FolderId* self) {
  if (listing_seams.before_folder) listing_seams.before_folder(folder);
  FolderEntries f;
  os::RawEntry e;
  os::ListingPtr listing;
  const auto failed = [&folder](size_t entries) {
    return listing_seams.fail ? listing_seams.fail(folder, entries) : 0;
  };
  f.open_rc = os::ListOpenWalk(folder, self, &TSongList::IsTuneFile, listing, e);
  if (f.open_rc == 0) f.open_rc = failed(0);
  if (f.open_rc != 0) return f;
  do {
    if (WorthEntering(e)) {
      os::FolderId id;
      if (e.id_known)
        f.ids.emplace_back(f.entries.size(), e.id);
      else if (os::GetFolderId(folder + os::kPathDelim + e.name, id))
        f.ids.emplace_back(f.entries.size(), id);
    }
    f.Add(e);
  } while ((f.end_rc = failed(f.entries.size())) == 0 &&
           (f.end_rc = os::ListNext(*listing, e)) == 0);
  f.entries.shrink_to_fit();
  f.names.shrink_to_fit();
  return f;
}

Prefetch::Prefetch(const std::string& root, const os::FolderId& id, int threads,
                   const std::atomic<bool>* stop)
    : stop_(stop) {
  threads = os::ListingThreads(threads);
  Push(root, id);
  workers_.reserve(static_cast<size_t>(std::max(threads, 0)));
  for (int t = 0; t < threads; ++t) {
    // A thread the system will not start (too many threads, or no memory
    // for its stack) leaves the listing to those that started.
    try {
      workers_.push_back(StartThread([this] { Work(); }));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
}

Prefetch::~Prefetch() { JoinAll(); }

void Prefetch::JoinAll() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = true;
    wake_.notify_all();
  }
  for (std::thread& w : workers_)
    if (w.joinable()) w.join();
}

bool Prefetch::Take(const os::FolderId& id, FolderEntries& out) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A folder is queued before its parent's listing can be taken, so one
  // not queued now never will be.
  const auto it = done_.find(KeyOf(id));
  if (it == done_.end()) return false;
  if (it->second.state == kQueued && !cancel_) {
    it->second.state = kListing;
    ListInto(it->second, lock);
  }
  awaited_ = &it->second;
  while (it->second.state == kListing && !cancel_) taken_.wait(lock);
  awaited_ = nullptr;
  if (error_) {
    lock.unlock();
    JoinAll();
    std::rethrow_exception(error_);
  }
  if (it->second.state != kListed) return false;
  out = std::move(*it->second.entries);
  it->second.entries.reset();
  it->second.state = kTaken;
  return true;
}

bool Prefetch::Push(const std::string& path, const os::FolderId& id) {
  // Called with the lock held, or before the workers start.
  const auto [it, fresh] = done_.emplace(KeyOf(id), Slot());
  if (!fresh) return false;
  it->second.path = path;
  it->second.id = id;
  queue_.push_back(&it->second);
  ++pending_;
  return true;
}

void Prefetch::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    Listing(lock);
  } catch (...) {
    // Raised in the walk's thread instead, where the run can report it; the
    // other threads end, as nothing more will be taken.
    if (!lock.owns_lock()) lock.lock();
    if (!error_) error_ = std::current_exception();
    cancel_ = true;
    wake_.notify_all();
    taken_.notify_all();
  }
}

void Prefetch::Listing(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stop_ && stop_->load(std::memory_order_relaxed) && !cancel_) {
      cancel_ = true;
      wake_.notify_all();
      taken_.notify_all();
    }
    while (queue_.empty() && pending_ > 0 && !cancel_) {
      ++idle_;
      wake_.wait(lock);
      --idle_;
    }
    if (queue_.empty() || cancel_) return;
    Slot& slot = *queue_.back();
    queue_.pop_back();
    if (slot.state != kQueued) continue;  // the walk took it
    slot.state = kListing;
    ListInto(slot, lock);
    if (awaited_ == &slot) taken_.notify_one();
  }
}

void Prefetch::ListInto(Slot& slot, std::unique_lock<std::mutex>& lock) {
  const std::string path = std::move(slot.path);
  lock.unlock();
  auto entries = std::make_unique<FolderEntries>(ListFolder(path, &slot.id));
  lock.lock();
  // Pushed last to first, so that the first is listed next, as the walk
  // will want it.
  os::RawEntry e;
  size_t pushed = 0;
  for (auto sub = entries->ids.rbegin(); sub != entries->ids.rend(); ++sub) {
    entries->Get(sub->first, e);
    pushed += Push(path + os::kPathDelim + e.name, sub->second);
  }
  slot.entries = std::move(entries);
  slot.state = kListed;
  --pending_;
  // Wake only whom there is something for: under a virtual machine each
  // needless wake-up costs more than listing a small folder.
  if (pending_ == 0)
    wake_.notify_all();
  else
    for (size_t k = std::min(pushed, idle_); k > 0; --k) wake_.notify_one();
}

}  // namespace tunecairn
