// The two data files' text, written from a song table.
#include "catalogue/tunecairn_song_list.h"

#include <set>

#include "catalogue/songbook_fit.h"

namespace tunecairn {

namespace {

// Writes the buffered text once it is large, so that memory stays flat
// however many songs there are.
void Drain(os::AtomicFile& file, std::string& text, bool force) {
  if (force || text.size() >= (1u << 16)) {
    file.Write(text);
    text.clear();
  }
}

}  // namespace

std::vector<std::string> TSongList::PluginFolders(int32_t songs) const {
  return tunecairn::PluginFolders(ListTable(*this), songs);
}

size_t AppendDatabaseRow(std::string& text, const SongTable& songs, int32_t i, char separator) {
  TSong::AppendDatabaseHead(text, songs.Path(i), songs.Name(i), songs.Time(i), songs.Size(i),
                            separator);
  const size_t head_end = text.size();
  const std::string_view kept = songs.KeptTracks(i);
  const bool tracks = !kept.empty() || songs.Tracks(i).Count() > 0;
  if (!kept.empty()) {
    text += ';';
    text += kept;
  } else if (tracks) {
    text += ';';
    songs.Tracks(i).AppendDatabaseText(text);
  }
  // The credits follow the tracks as one quoted field where a number
  // would begin the next track: a reader that does not know them finds
  // the line not as it writes one (and reads the file again), and a
  // record reader counting pairs leaves the odd field out. A song without
  // tracks is read again anyway.
  if (tracks) AppendDatabaseCredits(text, songs.Credits(i));
  return head_end;
}

void AppendDatabaseCredits(std::string& text, std::string_view credits) {
  if (credits.empty()) return;
  text += ";\"";
  text += credits;
  text += '"';
}

void WriteDatabaseRows(const SongTable& songs, os::AtomicFile& file) {
  std::string text;
  const char separator = os::TimeSeparator();
  const int32_t n = songs.Count();
  for (int32_t i = 0; i < n; ++i) {
    AppendDatabaseRow(text, songs, i, separator);
    text += "\r\n";
    Drain(file, text, false);
  }
  Drain(file, text, true);
}

std::vector<std::string> PluginFolders(const SongTable& songs, int32_t count) {
  std::set<std::string, PluginFolderLess> folders;
  std::string_view previous;
  const int32_t n = count < 0 ? songs.Count() : std::min(songs.Count(), count);
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view path = songs.Path(i);
    // Songs of one folder stand together; their folder chain is added once.
    if (i > 0 && previous == path) continue;
    previous = path;
    std::string p(path);
    for (;;) {
      folders.insert(p);
      if (p == "/" || p.empty()) break;
      const size_t slash = p.size() >= 2 ? p.find_last_of('/', p.size() - 2) : std::string::npos;
      if (slash == std::string::npos) break;
      p.resize(slash + 1);
    }
  }
  return std::vector<std::string>(folders.begin(), folders.end());
}

void WritePluginRows(const SongTable& songs, os::AtomicFile& file, int32_t count) {
  const int32_t n = count < 0 ? songs.Count() : std::min(songs.Count(), count);
  const std::vector<std::string> folders = PluginFolders(songs, n);
  std::string text = "return\r\n{\r\n\t[\"Directories\"] =\r\n\t{\r\n";
  for (size_t i = 0; i < folders.size(); ++i) {
    text += "\t\t[" + std::to_string(i + 1) + "] = \"";
    AppendLuaText(text, folders[i]);
    text += '"';
    text += i + 1 < folders.size() ? ",\r\n" : "\r\n";
    Drain(file, text, false);
  }
  text += "\t},\r\n\t[\"Songs\"] =\r\n\t{\r\n";
  for (int32_t i = 0; i < n; ++i) {
    text += "\t\t[" + std::to_string(i + 1) + "] =\r\n";
    TSong::AppendPluginEntry(text, songs.Path(i), songs.Name(i), songs.KeptTracks(i),
                             songs.Tracks(i), i + 1 < n, songs.Credits(i));
    Drain(file, text, false);
  }
  text += "\t}\r\n}\r\n";
  Drain(file, text, true);
}

bool SongTable::FirstNumberNegative(int32_t i) const {
  const std::string_view kept = KeptTracks(i);
  if (kept.empty()) return Tracks(i).Count() > 0 && Tracks(i)[0].Id < 0;
  return TracksBeginNegative(kept);
}

int32_t ListTable::Count() const { return songs_.Count(); }
std::string_view ListTable::Path(int32_t i) const { return songs_[i].FilePath.str(); }
std::string_view ListTable::Name(int32_t i) const { return songs_[i].FileName; }
TDateTime ListTable::Time(int32_t i) const { return songs_[i].FileTime; }
int32_t ListTable::Size(int32_t i) const { return songs_[i].FileSize; }
const TTrackList& ListTable::Tracks(int32_t i) const { return songs_[i].Tracks; }
std::string_view ListTable::Credits(int32_t i) const {
  return band_fields_ ? std::string_view(songs_[i].Credits) : std::string_view();
}

}  // namespace tunecairn
