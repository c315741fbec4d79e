#include "catalogue/tunecairn_track_list.h"

#include "common/text.h"

namespace tunecairn {

void TTrackList::CopyFrom(const TTrackList& source) {
  if (&source == this) return;
  Clear();
  items_.reserve(source.items_.size());
  for (const TTrack& t : source.items_) Add(t.Id).SetName(t.Name);
}

std::string TTrackList::DatabaseText() const {
  std::string s;
  AppendDatabaseText(s);
  return s;
}

void TTrackList::AppendDatabaseText(std::string& out) const {
  bool first = true;
  for (const TTrack& t : items_) {
    if (!first) out += ';';
    first = false;
    out += IntToStr(t.Id);
    out += ";\"";
    out += t.Name;
    out += '"';
  }
}

void TTrackList::WritePluginTracks(std::string& out) const {
  out += "\t\t\t[\"Tracks\"] =\r\n\t\t\t{\r\n";
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    out += "\t\t\t\t[";
    out += IntToStr(i + 1);
    out += "] =\r\n";
    items_[static_cast<size_t>(i)].WritePluginEntry(out, i + 1 < n);
  }
  out += "\t\t\t}\r\n";
}

void WritePluginTracksFromDatabase(std::string& out, std::string_view text) {
  out += "\t\t\t[\"Tracks\"] =\r\n\t\t\t{\r\n";
  int32_t i = 0;
  ForEachDatabaseTrack(text, [&](std::string_view id, std::string_view title) {
    // The previous track's block ends with a comma now that one follows.
    if (i > 0) out += "\"\r\n\t\t\t\t},\r\n";
    out += "\t\t\t\t[";
    out += IntToStr(++i);
    out += "] =\r\n\t\t\t\t{\r\n\t\t\t\t\t[\"Id\"] = \"";
    out += id;
    out += "\",\r\n\t\t\t\t\t[\"Name\"] = \"";
    AppendLuaText(out, title);
  });
  if (i > 0) out += "\"\r\n\t\t\t\t}\r\n";
  out += "\t\t\t}\r\n";
}

}  // namespace tunecairn
