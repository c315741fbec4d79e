#include "run/refresh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/tunecairn_song_list.h"
#include "common/errors.h"
#include "common/text.h"
#include "database/database_lines.h"
#include "platform/os.h"
#include "run/several_accounts.h"

namespace tunecairn {

bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept {
  const double diff = std::fabs(cached_time - scanned_time);
  if (diff < 1.0 / kMsPerDay) return true;
  if (!forgive_hour) return false;
  return std::nearbyint(diff * 86400.0) == 3600.0;
}

bool CanReuseTracks(const TSong* cached, const TSong& scanned, bool forgive_hour) noexcept {
  return cached && TimesMatchRule(cached->FileTime, scanned.FileTime, forgive_hour) &&
         cached->FileSize == scanned.FileSize && cached->TrackCount() != 0;
}

int ProgressPercent(int32_t index, int32_t total) noexcept {
  return static_cast<int>(std::nearbyint((index + 1) * 100.0 / total));
}

bool EachFileUntilStopped(int32_t total, const RunHooks& hooks,
                          const std::function<void(int32_t index)>& work) {
  for (int32_t i = 0; i < total; ++i) {
    if (hooks.progress) hooks.progress(i, total);
    const bool stop = hooks.stop && hooks.stop();
    work(i);
    if (stop) return true;
  }
  return false;
}

int WorkerThreads() {
  const int asked = StrToIntDef(os::EnvironmentVariable("TUNECAIRN_THREADS"), 0);
  if (asked > 0) return std::min(asked, 64);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, 8);
}

std::string UnreadableReason(const EInOutError& error, bool kept) {
  return (dynamic_cast<const ENotAFile*>(&error)
              ? std::string(os::kNotAFile)
              : "the file cannot be read: " + os::ErrorText(error.Code())) +
         (kept ? " (its last known tunes are kept)" : "");
}

namespace {

constexpr int kPumpMs = 20;

// Reads the listed songs' files on worker threads, in list order, while the
// pass takes them one by one; a file's error is kept for the pass to raise
// when it comes to that file.
class Readers {
 public:
  Readers(TSongList& songs, const std::string& music_dir, std::vector<int32_t> to_read, int threads)
      : songs_(songs),
        music_dir_(music_dir),
        to_read_(std::move(to_read)),
        slots_(to_read_.size()) {
    for (int t = 0; t < threads; ++t) workers_.emplace_back([this] { Work(); });
  }
  ~Readers() {
    cancel_ = true;
    for (std::thread& w : workers_) w.join();
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // Waits for the `nth` file to be read, calling `pump` meanwhile; raises
  // what reading it raised.
  void Take(size_t nth, const std::function<void()>& pump) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_[nth].done) {
      ready_.wait_for(lock, std::chrono::milliseconds(kPumpMs));
      if (!slots_[nth].done && pump) {
        lock.unlock();
        pump();
        lock.lock();
      }
    }
    if (slots_[nth].error) std::rethrow_exception(slots_[nth].error);
  }

 private:
  struct Slot {
    bool done = false;
    std::exception_ptr error;
  };
  void Work() {
    for (;;) {
      const size_t nth = next_.fetch_add(1);
      if (nth >= to_read_.size() || cancel_) return;
      std::exception_ptr error;
      try {
        songs_[to_read_[nth]].ReadTuneHeaders(music_dir_);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[nth].done = true;
      slots_[nth].error = error;
      ready_.notify_all();
    }
  }

  TSongList& songs_;
  const std::string music_dir_;
  const std::vector<int32_t> to_read_;
  std::vector<Slot> slots_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::thread> workers_;
};

// A file the pass could not read: counted, named in the left-out list, and
// kept with its last known tracks (`known`, taken by the caller) or marked
// in `drop` to leave the list. The old cache time and size make the next
// run try it again.
void TakeUnreadable(TSongList& scanned, int32_t i, const EInOutError& e, bool known, PassResult& r,
                    std::vector<uint8_t>& drop) {
  ++r.unreadable;
  r.reread[static_cast<size_t>(i)] = 0;
  if (!known) {
    drop.resize(static_cast<size_t>(scanned.Count()), 0);
    drop[static_cast<size_t>(i)] = 1;
  }
  const TSong& song = scanned[i];
  scanned.LeftOut.push_back({song.FilePath + song.FileName, UnreadableReason(e, known)});
}

// The songs marked in `drop` leave the list; what the pass keeps per song
// (`r.reread`, and `kept` when given) moves up with the others.
void RemoveDropped(TSongList& scanned, const std::vector<uint8_t>& drop, PassResult& r,
                   std::vector<std::string_view>* kept) {
  if (drop.empty()) return;
  scanned.RemoveFlagged(drop);
  size_t left = 0;
  for (size_t i = 0; i < drop.size(); ++i)
    if (!drop[i]) {
      r.reread[left] = r.reread[i];
      if (kept) (*kept)[left] = (*kept)[i];
      ++left;
    }
  r.reread.resize(left);
  if (kept) kept->resize(left);
}

}  // namespace

PassResult RefreshPass(TSongList& cached, TSongList& scanned, const std::string& music_dir,
                       bool forgive_hour, TuneReadCache* cache, const RunHooks& hooks) {
  PassResult r;
  const int32_t n = scanned.Count();
  r.reread.assign(static_cast<size_t>(n), 0);
  // Which files are read is known before the pass: each scanned song meets
  // its own cached entry (a scan holds each location once).
  std::vector<int32_t> found(static_cast<size_t>(n));
  std::vector<int32_t> to_read;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = cached.IndexOfLocation(scanned[i]);
    found[static_cast<size_t>(i)] = k;
    if (!CanReuseTracks(k >= 0 ? &cached[k] : nullptr, scanned[i], forgive_hour)) {
      r.reread[static_cast<size_t>(i)] = 1;
      to_read.push_back(i);
    }
  }
  // The files are read on all cores, ahead of the pass, which takes them in
  // order: progress, Stop and the first error behave as with one reader.
  if (hooks.pass_begin) hooks.pass_begin(n);
  const int threads = WorkerThreads();
  std::unique_ptr<Readers> readers;
  if (!cache && threads > 1 && to_read.size() > 1)
    readers = std::make_unique<Readers>(scanned, music_dir, to_read, threads);
  size_t nth = 0;
  std::vector<uint8_t> drop;
  r.stopped = EachFileUntilStopped(n, hooks, [&](int32_t i) {
    TSong& song = scanned[i];
    const int32_t k = found[static_cast<size_t>(i)];
    if (k >= 0) ++r.matched;
    if (!r.reread[static_cast<size_t>(i)]) {
      song.TakeTracksFrom(cached[k]);
      ++r.reused;
      return;
    }
    try {
      if (readers)
        readers->Take(nth++, hooks.pump);
      else if (cache)
        cache->Fill(song, music_dir);
      else
        song.ReadTuneHeaders(music_dir);
    } catch (const EInOutError& e) {
      // One file held open elsewhere, or left root-only by a copy, must not
      // hold back every other tune.
      const bool known = k >= 0 && cached[k].TrackCount() > 0;
      if (known) {
        song.CopyTracksFrom(cached[k]);
        song.FileTime = cached[k].FileTime;
        song.FileSize = cached[k].FileSize;
      }
      TakeUnreadable(scanned, i, e, known, r, drop);
      return;
    }
    ++(k >= 0 ? r.changed : r.added);
  });
  if (n == 0 && hooks.stop && hooks.stop()) r.stopped = true;
  RemoveDropped(scanned, drop, r, nullptr);
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

PassResult RefreshPassLines(const DatabaseLines& cached, TSongList& scanned,
                            const std::string& music_dir, bool forgive_hour, const RunHooks& hooks,
                            std::vector<std::string_view>& kept) {
  PassResult r;
  const int32_t n = scanned.Count();
  r.reread.assign(static_cast<size_t>(n), 0);
  kept.assign(static_cast<size_t>(n), std::string_view());
  std::vector<int32_t> found(static_cast<size_t>(n));
  std::vector<int32_t> to_read;
  int32_t last = -1;
  for (int32_t i = 0; i < n; ++i) {
    const TSong& song = scanned[i];
    const int32_t k = cached.IndexOfLocation(song, last + 1);
    if (k >= 0) last = k;
    found[static_cast<size_t>(i)] = k;
    const DatabaseLines::Line line = k >= 0 ? cached[k] : DatabaseLines::Line();
    if (k >= 0 && TimesMatchRule(line.time, song.FileTime, forgive_hour) &&
        line.size == song.FileSize && !line.tracks.empty()) {
      kept[static_cast<size_t>(i)] = line.tracks;
    } else {
      r.reread[static_cast<size_t>(i)] = 1;
      to_read.push_back(i);
    }
  }
  if (hooks.pass_begin) hooks.pass_begin(n);
  const int threads = WorkerThreads();
  std::unique_ptr<Readers> readers;
  if (threads > 1 && to_read.size() > 1)
    readers = std::make_unique<Readers>(scanned, music_dir, to_read, threads);
  size_t nth = 0;
  std::vector<uint8_t> drop;
  r.stopped = EachFileUntilStopped(n, hooks, [&](int32_t i) {
    TSong& song = scanned[i];
    const int32_t k = found[static_cast<size_t>(i)];
    if (k >= 0) ++r.matched;
    if (!r.reread[static_cast<size_t>(i)]) {
      ++r.reused;
      return;
    }
    try {
      if (readers)
        readers->Take(nth++, hooks.pump);
      else
        song.ReadTuneHeaders(music_dir);
    } catch (const EInOutError& e) {
      // As RefreshPass: the file keeps its line's tracks, time and size.
      const bool known = k >= 0 && !cached[k].tracks.empty();
      if (known) {
        kept[static_cast<size_t>(i)] = cached[k].tracks;
        song.FileTime = cached[k].time;
        song.FileSize = cached[k].size;
      }
      TakeUnreadable(scanned, i, e, known, r, drop);
      return;
    }
    ++(k >= 0 ? r.changed : r.added);
  });
  if (n == 0 && hooks.stop && hooks.stop()) r.stopped = true;
  RemoveDropped(scanned, drop, r, &kept);
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

bool LinesMatchScan(const DatabaseLines& lines, const ScannedFiles& files) {
  const int32_t n = files.Count();
  if (!lines.Exists() || lines.Count() != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const DatabaseLines::Line line = lines[i];
    if (line.tracks.empty() || line.size != files.Size(i) || line.time != files.Time(i) ||
        line.name != files.Name(i) || line.path != files.Path(i))
      return false;
  }
  return true;
}

PassResult UnchangedPass(int32_t total, const RunHooks& hooks) {
  PassResult r;
  r.reread.assign(static_cast<size_t>(total), 0);
  if (hooks.pass_begin) hooks.pass_begin(total);
  r.stopped = EachFileUntilStopped(total, hooks, [](int32_t) {});
  if (total == 0 && hooks.stop && hooks.stop()) r.stopped = true;
  r.reused = r.matched = total;
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

}  // namespace tunecairn
