// TSongList::CreateFromDatabase: the songs of a local database file.
#include "catalogue/tunecairn_song_list.h"

#include "common/errors.h"
#include "records/csv.h"

namespace tunecairn {

std::unique_ptr<TSongList> TSongList::CreateFromDatabase(const std::string& path) {
  auto list = std::make_unique<TSongList>();
  if (!os::FileExists(path)) return list;
  // A name's blanks at either end stand inside its quotes and are kept, so
  // such a file is found again; older readers trim them and read it again.
  TCSV reader(path, 0, /*keep_quoted_blanks=*/true);
  while (!reader.Eof()) {
    // A record that cannot be a song only means its file is read again; the
    // next completed run writes a clean file.
    if (reader.FieldCount() >= 3) {
      try {
        auto song = TSong::CreateFromRecord(reader);
        // Lines of one folder stand together: let them share its path.
        const int32_t n = list->Count();
        if (n > 0 && (*list)[n - 1].FilePath == song->FilePath)
          song->FilePath = (*list)[n - 1].FilePath;
        list->Add(std::move(song));
      } catch (const EConvertError&) {
      }
    }
    reader.ReadNext();
  }
  return list;
}

}  // namespace tunecairn
