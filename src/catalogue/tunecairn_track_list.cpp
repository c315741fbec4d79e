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
  // Pairs of a number and a quoted title, joined by ";"; neither holds a
  // double quote.
  size_t at = 0;
  for (int32_t i = 1; at < text.size(); ++i) {
    const size_t semi = text.find(';', at);
    const std::string_view id = text.substr(at, semi - at);
    const size_t open = semi + 1;
    const size_t close = text.find('"', open + 1);
    const std::string_view title = text.substr(open + 1, close - open - 1);
    at = close + 2;  // past the closing quote and the ";" after it
    out += "\t\t\t\t[";
    out += IntToStr(i);
    out += "] =\r\n\t\t\t\t{\r\n\t\t\t\t\t[\"Id\"] = \"";
    out += id;
    out += "\",\r\n\t\t\t\t\t[\"Name\"] = \"";
    out += title;
    out += at < text.size() ? "\"\r\n\t\t\t\t},\r\n" : "\"\r\n\t\t\t\t}\r\n";
  }
  out += "\t\t\t}\r\n";
}

}  // namespace tunecairn
