#include "ui/run_rules.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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

namespace {

// Something another thread finishes, and its error.
class Completion {
 public:
  void Finish(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    done_ = true;
    cv_.notify_all();
  }
  // Calls `pump` until done, waking at once when it is.
  void Await(const std::function<void()>& pump) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) {
      lock.unlock();
      pump();
      lock.lock();
    }
  }
  std::exception_ptr Error() const { return error_; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::exception_ptr error_;
};

std::jthread Start(Completion& c, const std::function<void()>& work) {
  return std::jthread([&c, work] {
    try {
      work();
      c.Finish(nullptr);
    } catch (...) {
      c.Finish(std::current_exception());
    }
  });
}

}  // namespace

void RunResponsive(const std::function<void()>& work, const std::function<void()>& pump) {
  Completion done;
  std::jthread worker = Start(done, work);
  done.Await(pump);
  worker.join();
  if (done.Error()) std::rethrow_exception(done.Error());
}

void WriteDataFiles(const TSongList& songs, const std::string& database_path,
                    const std::string& plugin_path,
                    const std::function<void(const std::string&)>& status,
                    const std::function<void()>& meanwhile, const std::function<void()>& pump) {
  status("Writing local database...");
  os::AtomicFile database(database_path);
  std::unique_ptr<os::AtomicFile> plugin;
  Completion database_done, plugin_done;
  std::jthread plugin_writer = Start(plugin_done, [&] {
    plugin = std::make_unique<os::AtomicFile>(plugin_path);
    songs.WritePluginDataTo(*plugin);
    plugin->Finish();
  });
  std::jthread database_writer = Start(database_done, [&] {
    songs.WriteDatabaseTo(database);
    database.Finish();
  });
  database_done.Await(pump);
  database_writer.join();
  if (database_done.Error()) {
    plugin_writer.join();
    std::rethrow_exception(database_done.Error());
  }
  status("Writing Songbook data file...");
  meanwhile();
  plugin_done.Await(pump);
  plugin_writer.join();
  if (plugin_done.Error()) std::rethrow_exception(plugin_done.Error());
  os::AtomicFile::CommitBoth(database, *plugin);
}

}  // namespace tunecairn
