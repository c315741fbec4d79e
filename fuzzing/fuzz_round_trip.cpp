// Records made from the input bytes, saved as a local database and loaded
// again, come back as the same songs (times to the whole second; names and
// titles as the loader trims them).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/tunecairn_song_list.h"
#include "common/text.h"
#include "common/tunecairn_utils.h"
#include "database/data_files.h"
#include "scratch.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // A text without the bytes a file system or a title line cannot carry.
  std::string Text(bool title) {
    std::string s;
    const size_t len = Byte() % 24;
    for (size_t i = 0; i < len; ++i) {
      const char c = static_cast<char>(Byte());
      if (c == '"' || c == '\n' || c == '\r' || c == '\0' || (!title && c == '\\')) continue;
      s += c;
    }
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tunecairn;
  Input in{data, size};
  TSongList list;
  const int songs = in.Byte() % 8;
  for (int i = 0; i < songs; ++i) {
    auto s = std::make_unique<TSong>();
    s->FilePath = "/" + Trim(in.Text(false)) + "/";
    s->FileName = Trim(in.Text(false)) + ".abc";
    DateTimeParts p;
    p.year = 1980 + in.Byte() % 128;
    p.month = 1 + in.Byte() % 12;
    p.day = 1 + in.Byte() % 28;
    p.hour = in.Byte() % 24;
    p.minute = in.Byte() % 60;
    p.second = in.Byte() % 60;
    s->FileTime = EncodeDateTime(p);
    s->FileSize =
        static_cast<int32_t>(in.Byte() << 24 | in.Byte() << 16 | in.Byte() << 8 | in.Byte());
    const int tracks = in.Byte() % 5;
    for (int t = 0; t < tracks; ++t)
      s->Tracks.Add(static_cast<int32_t>(in.Byte() << 8 | in.Byte()) - 30000)
          .SetName(in.Text(true));
    list.Add(std::move(s));
  }
  static const std::string path = FuzzScratch("rt") + ".csv";
  static const std::string plugin = FuzzScratch("rt") + ".plugindata";
  WriteDataFiles(
      ListTable(list), path, plugin, [] {}, [] {});
  auto back = TSongList::CreateFromDatabase(path);
  if (back->Count() != list.Count()) std::abort();
  for (int i = 0; i < list.Count(); ++i) {
    const TSong& a = list[i];
    const TSong& b = (*back)[i];
    if (b.FilePath != Trim(a.FilePath.str()) || b.FileName != Trim(a.FileName) ||
        b.FileTime != a.FileTime || b.FileSize != a.FileSize || b.TrackCount() != a.TrackCount())
      std::abort();
    for (int t = 0; t < a.TrackCount(); ++t)
      if (b.Tracks[t].Id != a.Tracks[t].Id || b.Tracks[t].Name != a.Tracks[t].Name) std::abort();
  }
  return 0;
}
