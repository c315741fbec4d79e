#include "catalogue/tunecairn_track_list.h"

#include "common/text.h"

namespace tunecairn {

void TTrackList::CopyFrom(const TTrackList& source) {
  if (&source == this) return;
  Clear();
  items_.reserve(source.items_.size());
  for (const auto& t : source.items_) {
    auto copy = std::make_unique<TTrack>(t->Id);
    copy->SetName(t->Name);
    Add(std::move(copy));
  }
}

std::string TTrackList::DatabaseText() const {
  std::string s;
  for (const auto& t : items_) {
    if (!s.empty()) s += ';';
    s += IntToStr(t->Id);
    s += ";\"";
    s += t->Name;
    s += '"';
  }
  return s;
}

void TTrackList::WritePluginTracks(std::string& out) const {
  out += "\t\t\t[\"Tracks\"] =\r\n\t\t\t{\r\n";
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    out += "\t\t\t\t[";
    out += IntToStr(i + 1);
    out += "] =\r\n";
    items_[static_cast<size_t>(i)]->WritePluginEntry(out, i + 1 < n);
  }
  out += "\t\t\t}\r\n";
}

}  // namespace tunecairn
