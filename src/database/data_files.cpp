#include "database/data_files.h"

#include <memory>

#include "catalogue/tunecairn_song_list.h"
#include "common/background_task.h"
#include "platform/os.h"

namespace tunecairn {

SongbookFit WriteDataFiles(const SongTable& songs, const std::string& database_path,
                           const std::string& plugin_path,
                           const std::function<void()>& database_written,
                           const std::function<void()>& pump, bool database_unchanged,
                           const std::function<bool()>& stop) {
  const SongbookFit fit = FitForGameLua(songs, /*exact=*/false);
  const std::function<bool()> waiting = [&] {
    pump();
    return stop && stop();
  };
  if (database_unchanged) {
    os::AtomicFile::RemoveLeftovers(database_path);
    database_written();
    os::AtomicFile plugin(plugin_path, /*keep_when_same=*/true);
    RunResponsive(
        [&] {
          WritePluginRows(songs, plugin, fit.songs);
          plugin.Finish();
        },
        pump);
    // Here, where the Stop is taken, in case another program holds the file.
    plugin.Commit(waiting);
    return fit;
  }
  // A file that would come out byte for byte as it is stays untouched.
  os::AtomicFile database(database_path, /*keep_when_same=*/true);
  std::unique_ptr<os::AtomicFile> plugin;
  // Should the database fail, the tasks' destructors wait for the plug-in
  // writer before `plugin` goes, which then removes its temporary file.
  BackgroundTask plugin_writer([&] {
    plugin = std::make_unique<os::AtomicFile>(plugin_path, /*keep_when_same=*/true);
    WritePluginRows(songs, *plugin, fit.songs);
    plugin->Finish();
  });
  BackgroundTask database_writer([&] {
    WriteDatabaseRows(songs, database);
    database.Finish();
  });
  database_writer.Await(pump);
  database_written();
  plugin_writer.Await(pump);
  os::AtomicFile::CommitBoth(database, *plugin, waiting);
  return fit;
}

}  // namespace tunecairn
