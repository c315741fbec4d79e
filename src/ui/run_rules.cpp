#include "ui/run_rules.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "catalogue/tunecairn_song_list.h"
#include "platform/os.h"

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

void TuneReadCache::Fill(TSong& song) {
  const std::string key = song.FilePath + song.FileName;
  auto it = read_.find(key);
  if (it == read_.end()) {
    Entry e;
    try {
      ++reads_;
      song.ReadTuneHeaders();
      e.tracks.CopyFrom(song.Tracks);
    } catch (...) {
      e.error = std::current_exception();
    }
    it = read_.emplace(key, std::move(e)).first;
  } else if (!it->second.error) {
    song.Tracks.CopyFrom(it->second.tracks);
  }
  if (it->second.error) std::rethrow_exception(it->second.error);
}

bool RefreshPass(TSongList& cached, TSongList& scanned, bool forgive_hour, TuneReadCache* cache,
                 const RunHooks& hooks, std::vector<bool>* reread) {
  const int32_t n = scanned.Count();
  if (reread) reread->assign(static_cast<size_t>(n), false);
  if (hooks.stop && hooks.stop() && n == 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (hooks.progress) hooks.progress(i, n);
    const bool stop = hooks.stop && hooks.stop();
    TSong& song = scanned[i];
    const int32_t k = cached.IndexOfLocation(song);
    if (CanReuseTracks(k >= 0 ? &cached[k] : nullptr, song, forgive_hour)) {
      song.TakeTracksFrom(cached[k]);  // a scan holds each location once
    } else {
      if (reread) (*reread)[static_cast<size_t>(i)] = true;
      if (cache)
        cache->Fill(song);
      else
        song.ReadTuneHeaders();
    }
    if (stop) return false;
  }
  return true;
}

BackgroundTask::BackgroundTask(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        std::exception_ptr error;
        try {
          work();
        } catch (...) {
          error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        done_ = true;
        done_cv_.notify_all();
      }) {}

void BackgroundTask::Await(const std::function<void()>& pump) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      lock.unlock();
      pump();
      lock.lock();
    }
  }
  thread_.join();
  if (error_) std::rethrow_exception(error_);
}

void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump) {
  BackgroundTask task(work);
  task.Await(pump);
}

void WriteDataFiles(const TSongList& songs, const std::string& database_path,
                    const std::string& plugin_path,
                    const std::function<void(const std::string&)>& status,
                    const std::function<void()>& meanwhile, const std::function<void()>& pump) {
  status("Writing local database...");
  os::AtomicFile database(database_path);
  std::unique_ptr<os::AtomicFile> plugin;
  // Should the database fail, the tasks' destructors wait for the plug-in
  // writer before `plugin` goes, which then removes its temporary file.
  BackgroundTask plugin_writer([&] {
    plugin = std::make_unique<os::AtomicFile>(plugin_path);
    songs.WritePluginDataTo(*plugin);
    plugin->Finish();
  });
  BackgroundTask database_writer([&] {
    songs.WriteDatabaseTo(database);
    database.Finish();
  });
  database_writer.Await(pump);
  status("Writing Songbook data file...");
  meanwhile();
  plugin_writer.Await(pump);
  os::AtomicFile::CommitBoth(database, *plugin);
}

}  // namespace tunecairn
