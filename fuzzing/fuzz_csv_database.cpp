// Arbitrary bytes as a local database: the reader and the loader must give
// some list of songs, never crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "database/csv.h"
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
  tunecairn::TCSV reader(path, ';');
  while (!reader.Eof()) reader.ReadNext();
  return 0;
}
