// Arbitrary bytes as a local database: the reader and the loader must give
// some list of songs, never crash, hang or leak. Where the lines are taken
// as they are (DatabaseLines), they must be exactly what the songs loaded
// from them write, in both files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "database/database_lines.h"
#include "platform/os.h"
#include "records/csv.h"
#include "scratch.h"

namespace {

std::string TempPath() {
  static const std::string path = FuzzScratch("db") + ".csv";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  auto list = tunecairn::TSongList::CreateFromDatabase(path);
  for (int32_t i = 0; i < list->Count(); ++i) {
    const tunecairn::TSong& s = (*list)[i];
    // Whatever was loaded can be written again as a line of the database.
    (void)s.DatabaseLine();
  }
  tunecairn::DatabaseLines lines;
  const char separator = tunecairn::os::TimeSeparator();
  if (lines.Load(path, separator)) {
    if (lines.Count() != list->Count()) std::abort();
    for (int32_t i = 0; i < list->Count(); ++i) {
      const tunecairn::TSong& s = (*list)[i];
      const tunecairn::DatabaseLines::Line& l = lines[i];
      std::string line;
      tunecairn::TSong::AppendDatabaseHead(line, l.path, l.name, l.time, l.size, separator);
      if (!l.tracks.empty()) (line += ';') += l.tracks;
      if (line != s.DatabaseLine()) std::abort();
      if (l.tracks.empty() != (s.TrackCount() == 0)) std::abort();
      std::string ours, theirs;
      if (!l.tracks.empty()) tunecairn::WritePluginTracksFromDatabase(ours, l.tracks);
      if (!l.tracks.empty()) s.Tracks.WritePluginTracks(theirs);
      if (ours != theirs || lines.IndexOfLocation(s) > i) std::abort();
    }
  }
  tunecairn::TCSV reader(path, ';');
  while (!reader.Eof()) reader.ReadNext();
  return 0;
}
