#include "catalogue/tunecairn_track.h"

#include "common/text.h"

namespace tunecairn {

void TTrack::SetName(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '\r') continue;
    s += c == '"' ? '\'' : c;
  }
  Name = Trim(s);
}

void TTrack::WritePluginEntry(std::string& out, bool not_last) const {
  out += "\t\t\t\t{\r\n\t\t\t\t\t[\"Id\"] = \"";
  out += IntToStr(Id);
  out += "\",\r\n\t\t\t\t\t[\"Name\"] = \"";
  out += Name;
  out += not_last ? "\"\r\n\t\t\t\t},\r\n" : "\"\r\n\t\t\t\t}\r\n";
}

}  // namespace tunecairn
