#include "run/refresh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "catalogue/tunecairn_song_list.h"
#include "common/background_task.h"
#include "common/errors.h"
#include "common/text.h"
#include "database/database_lines.h"
#include "platform/os.h"

namespace tunecairn {

bool TimesMatchRule(TDateTime cached_time, TDateTime scanned_time, bool forgive_hour) noexcept {
  const double diff = std::fabs(cached_time - scanned_time);
  if (diff < 1.0 / kMsPerDay) return true;
  if (!forgive_hour) return false;
  return std::nearbyint(diff * 86400.0) == 3600.0;
}

bool CanReuseTracks(const DatabaseLines::Line& cached, TDateTime scanned_time, int32_t scanned_size,
                    bool forgive_hour, bool band_fields) noexcept {
  return TimesMatchRule(cached.time, scanned_time, forgive_hour) && cached.size == scanned_size &&
         !cached.tracks.empty() && (!band_fields || !cached.credits.empty());
}

TuneReader DirectReader(const std::string& music_dir, bool credits) {
  return [music_dir, credits](TSong& song) { song.ReadTuneHeaders(music_dir, credits); };
}

int ProgressPercent(int32_t index, int32_t total) noexcept {
  return static_cast<int>(std::nearbyint((index + 1) * 100.0 / total));
}

bool EachFileUntilStopped(int32_t total, const RunHooks& hooks,
                          const std::function<void(int32_t index)>& work) {
  // A Stop given before a pass with nothing to do still stops the run.
  if (total == 0) return hooks.stop && hooks.stop();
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

// Reads the listed songs on worker threads, in list order, while the
// pass takes them one by one; a file's error is kept for the pass to raise
// when it comes to that file.
class Readers {
 public:
  Readers(std::function<TSong&(int32_t)> song, const TuneReader& read, std::vector<int32_t> to_read,
          int threads)
      : song_(std::move(song)), read_(read), to_read_(std::move(to_read)), slots_(to_read_.size()) {
    // Threads the system will not start leave the reading to fewer, down to
    // none: then Take reads each file itself.
    for (int t = 0; t < threads; ++t) {
      try {
        workers_.push_back(StartThread([this] { Work(); }));
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Readers() {
    cancel_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
    for (std::thread& w : workers_) w.join();
  }
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;

  // Waits for the `nth` file to be read, calling `pump` meanwhile; raises
  // what reading it raised.
  void Take(size_t nth, const std::function<void()>& pump) {
    if (workers_.empty()) return read_(song_(to_read_[nth]));
    std::unique_lock<std::mutex> lock(mutex_);
    taken_ = nth;
    // A reader held back may be the one this file waits for.
    if (held_back_ > 0 && (nth % (kAhead / 4) == 0 || !slots_[nth].done)) room_.notify_all();
    awaited_ = nth;
    while (!slots_[nth].done) {
      ready_.wait_for(lock, std::chrono::milliseconds(kPumpMs));
      if (!slots_[nth].done && pump) {
        lock.unlock();
        pump();
        lock.lock();
      }
    }
    awaited_ = kNobody;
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
      if (nth >= taken_.load() + kAhead) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (nth >= taken_.load() + kAhead && !cancel_) {
          ++held_back_;
          room_.wait_for(lock, std::chrono::milliseconds(kPumpMs));
          --held_back_;
        }
        if (cancel_) return;
      }
      std::exception_ptr error;
      try {
        read_(song_(to_read_[nth]));
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[nth].done = true;
      slots_[nth].error = error;
      // Only the file the pass waits for wakes it: under Wine each wake-up
      // is a round trip to its server, and the files after it are mostly
      // read by the time the pass comes to them.
      if (awaited_ == nth) ready_.notify_one();
    }
  }

  const std::function<TSong&(int32_t)> song_;  // made as it is read
  const TuneReader& read_;
  const std::vector<int32_t> to_read_;
  std::vector<Slot> slots_;
  static constexpr size_t kNobody = static_cast<size_t>(-1);
  size_t awaited_ = kNobody;  // the file the pass waits for
  // A song read waits for the pass whole; the readers keep at most this
  // many ahead of it, so that a run's memory does not grow with how far
  // they outrun it.
  static constexpr size_t kAhead = 4096;
  std::atomic<size_t> taken_{0};  // the file the pass took last
  int held_back_ = 0;             // readers waiting for room
  std::condition_variable room_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::thread> workers_;
};

// A file the pass could not read: counted, named in the left-out list, and
// kept with its last known tracks (`known`, taken by the caller) or marked
// in `drop` (sized for `count` files) to leave the list. The old cache time
// and size make the next run try it again.
void TakeUnreadable(int32_t count, int32_t i, std::string where, const EInOutError& e, bool known,
                    PassResult& r, std::vector<uint8_t>& drop,
                    std::vector<LeftOutEntry>& left_out) {
  r.reread[static_cast<size_t>(i)] = 0;
  if (!known) {
    drop.resize(static_cast<size_t>(count), 0);
    drop[static_cast<size_t>(i)] = 1;
  }
  left_out.push_back({std::move(where), UnreadableReason(e, known)});
}

}  // namespace

int32_t ScanTable::Count() const {
  return every_file_ ? files_.Count() : static_cast<int32_t>(rows_.size());
}
const TSong* ScanTable::Held(int32_t at) const {
  const int32_t song = read_[static_cast<size_t>(at)];
  return song >= 0 ? songs_.Held(song) : nullptr;
}
TSong& ScanTable::Made(int32_t song) {
  if (TSong* held = songs_.Held(song)) return *held;
  songs_.Put(song, files_.Song(file_of_[static_cast<size_t>(song)]));
  return *songs_.Held(song);
}
const TSong* ScanTable::ReadSong(int32_t i) const { return Held(Row(i)); }
std::string_view ScanTable::Path(int32_t i) const { return files_.Path(Row(i)); }
std::string_view ScanTable::Name(int32_t i) const { return files_.Name(Row(i)); }
// A song read keeps the scan's time and size unless it fell back on its
// line's; one held as text was read, so it has the scan's.
TDateTime ScanTable::Time(int32_t i) const {
  const int32_t at = Row(i);
  const TSong* song = Held(at);
  return song ? song->FileTime : files_.Time(at);
}
int32_t ScanTable::Size(int32_t i) const {
  const int32_t at = Row(i);
  const TSong* song = Held(at);
  return song ? song->FileSize : files_.Size(at);
}
std::string_view ScanTable::KeptTracks(int32_t i) const {
  const int32_t at = Row(i);
  const int32_t line = kept_[static_cast<size_t>(at)];
  if (line >= 0) return lines_[line].tracks;
  const int32_t song = read_[static_cast<size_t>(at)];
  if (!HeldAsText(song)) return std::string_view();
  const TextAt& t = text_at_[static_cast<size_t>(song)];
  return std::string_view(text_blocks_[t.block]).substr(t.offset, t.size);
}
bool ScanTable::FirstNumberNegative(int32_t i) const {
  const int32_t line = kept_[static_cast<size_t>(Row(i))];
  return line >= 0 ? lines_.FirstNumberNegative(line) : SongTable::FirstNumberNegative(i);
}
const TTrackList& ScanTable::Tracks(int32_t i) const {
  const TSong* song = Held(Row(i));
  return song ? song->Tracks : none_;
}

void ScanTable::TakeAsText(int32_t song) {
  constexpr size_t kBlock = size_t{4} << 20;
  const TSong& s = Made(song);
  if (s.TrackCount() == 0) return;  // no text to stand for it: it stays a song
  std::string text;
  s.Tracks.AppendDatabaseText(text);
  const size_t tracks = text.size();
  if (band_fields_) text += s.Credits;
  if (text_blocks_.empty() || text_blocks_.back().size() + text.size() > kBlock) {
    text_blocks_.emplace_back();
    text_blocks_.back().reserve(std::max(kBlock, text.size()));
  }
  std::string& block = text_blocks_.back();
  text_at_.resize(static_cast<size_t>(songs_.Count()));
  text_at_[static_cast<size_t>(song)] = {
      static_cast<uint32_t>(text_blocks_.size() - 1), static_cast<uint32_t>(block.size()),
      static_cast<uint32_t>(tracks), static_cast<uint32_t>(text.size() - tracks)};
  block += text;
  songs_.Put(song, nullptr);
}
std::string_view ScanTable::Credits(int32_t i) const {
  if (!band_fields_) return std::string_view();
  const size_t at = static_cast<size_t>(Row(i));
  // A file that could not be read keeps its line's tracks, and its credits
  // when the line has them.
  if (kept_[at] >= 0) return lines_[kept_[at]].credits;
  const int32_t song = read_[at];
  if (HeldAsText(song)) {
    const TextAt& t = text_at_[static_cast<size_t>(song)];
    return std::string_view(text_blocks_[t.block]).substr(t.offset + t.size, t.credits);
  }
  const TSong* held = Held(Row(i));
  return held ? std::string_view(held->Credits) : std::string_view();
}

void ScanTable::Plan(bool forgive_hour, PassResult& r, std::vector<int32_t>& to_read) {
  const int32_t n = files_.Count();
  r.reread.assign(static_cast<size_t>(n), 0);
  found_.assign(static_cast<size_t>(n), -1);
  kept_.assign(static_cast<size_t>(n), -1);
  read_.assign(static_cast<size_t>(n), -1);
  rows_.clear();
  every_file_ = true;
  songs_.Clear();
  file_of_.clear();
  text_blocks_.clear();
  text_at_.clear();
  int32_t last = -1;
  for (int32_t i = 0; i < n; ++i) {
    const size_t at = static_cast<size_t>(i);
    // Songs met in the database's order sit at the line after the last one.
    const int32_t k = lines_.IndexOfLocation(files_.Path(i), files_.Name(i), last + 1);
    if (k >= 0) last = k;
    found_[at] = k;
    if (k >= 0 &&
        CanReuseTracks(lines_[k], files_.Time(i), files_.Size(i), forgive_hour, band_fields_)) {
      kept_[at] = k;
      continue;
    }
    // Only the files that are read get a song, for their tracks.
    r.reread[at] = 1;
    read_[at] = songs_.Add(nullptr);  // made as it is read: see Made
    file_of_.push_back(i);
    to_read.push_back(read_[at]);
  }
}

void ScanTable::Drop(const std::vector<uint8_t>& drop, PassResult& r) {
  if (drop.empty()) return;
  every_file_ = false;
  size_t left = 0;
  for (size_t i = 0; i < drop.size(); ++i)
    if (!drop[i]) {
      rows_.push_back(static_cast<int32_t>(i));
      r.reread[left++] = r.reread[i];
    }
  r.reread.resize(left);
}

PassResult RefreshPass(ScanTable& table, const TuneReader& read, bool forgive_hour,
                       const RunHooks& hooks, std::vector<LeftOutEntry>& left_out) {
  PassResult r;
  std::vector<int32_t> to_read;
  table.Plan(forgive_hour, r, to_read);
  const DatabaseLines& cached = table.lines_;
  const int32_t n = table.files_.Count();
  // The files are read on all cores, ahead of the pass, which takes them in
  // order: progress, Stop and the first error behave as with one reader.
  if (hooks.pass_begin) hooks.pass_begin(n);
  const int threads = WorkerThreads();
  std::unique_ptr<Readers> readers;
  if (threads > 1 && to_read.size() > 1)
    readers = std::make_unique<Readers>(
        [&table](int32_t song) -> TSong& { return table.Made(song); }, read, to_read, threads);
  size_t nth = 0;
  std::vector<uint8_t> drop;
  r.stopped = EachFileUntilStopped(n, hooks, [&](int32_t i) {
    const size_t at = static_cast<size_t>(i);
    const int32_t k = table.found_[at];
    if (k >= 0) ++r.matched;
    if (!r.reread[at]) {
      ++r.reused;
      return;
    }
    // A reader makes the song as it reads it; its error comes after that.
    const int32_t j = table.read_[at];
    try {
      if (readers)
        readers->Take(nth++, hooks.pump);
      else
        read(table.Made(j));
    } catch (const EInOutError& e) {
      TSong& song = table.Made(j);
      // One file held open elsewhere, or left root-only by a copy, must not
      // hold back every other tune; the line's old time and size make the
      // next run try it again.
      const bool known = k >= 0 && !cached[k].tracks.empty();
      if (known) {
        table.kept_[at] = k;
        song.FileTime = cached[k].time;
        song.FileSize = cached[k].size;
      }
      TakeUnreadable(n, i, song.FilePath + song.FileName, e, known, r, drop, left_out);
      return;
    }
    ++(k >= 0 ? r.changed : r.added);
    if (table.as_text_) table.TakeAsText(j);
  });
  table.Drop(drop, r);
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

bool LinesMatchScan(const DatabaseLines& lines, const ScannedFiles& files, bool band_fields) {
  const int32_t n = files.Count();
  if (!lines.Exists() || !lines.AsWritten() || lines.Count() != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const DatabaseLines::Line line = lines[i];
    if (line.tracks.empty() || line.credits.empty() == band_fields || line.size != files.Size(i) ||
        line.time != files.Time(i) || line.name != files.Name(i) || line.path != files.Path(i))
      return false;
  }
  return true;
}

PassResult UnchangedPass(int32_t total, const RunHooks& hooks) {
  PassResult r;
  r.reread.assign(static_cast<size_t>(total), 0);
  if (hooks.pass_begin) hooks.pass_begin(total);
  r.stopped = EachFileUntilStopped(total, hooks, [](int32_t) {});
  r.reused = r.matched = total;
  if (hooks.pass_end) hooks.pass_end();
  return r;
}

}  // namespace tunecairn
