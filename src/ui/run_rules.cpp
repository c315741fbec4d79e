#include "ui/run_rules.h"

#include <cmath>
#include <exception>
#include <memory>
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

void WriteDataFiles(const TSongList& songs, const std::string& database_path,
                    const std::string& plugin_path,
                    const std::function<void(const std::string&)>& status,
                    const std::function<void()>& meanwhile) {
  status("Writing local database...");
  os::AtomicFile database(database_path);
  std::exception_ptr database_error, plugin_error;
  std::unique_ptr<os::AtomicFile> plugin;
  std::jthread plugin_writer([&] {
    try {
      plugin = std::make_unique<os::AtomicFile>(plugin_path);
      songs.WritePluginDataTo(*plugin);
      plugin->Finish();
    } catch (...) {
      plugin_error = std::current_exception();
    }
  });
  try {
    songs.WriteDatabaseTo(database);
    database.Finish();
  } catch (...) {
    database_error = std::current_exception();
  }
  if (database_error) {
    plugin_writer.join();
    std::rethrow_exception(database_error);
  }
  status("Writing Songbook data file...");
  meanwhile();
  plugin_writer.join();
  if (plugin_error) std::rethrow_exception(plugin_error);
  os::AtomicFile::CommitBoth(database, *plugin);
}

}  // namespace tunecairn
