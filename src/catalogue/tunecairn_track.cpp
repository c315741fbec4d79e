#include "catalogue/tunecairn_track.h"

#include "common/text.h"
#include "platform/os.h"

namespace tunecairn {

void AppendLuaText(std::string& out, std::string_view text) {
  // A one-byte backslash cannot be in a text, so every 0x5C is a second
  // byte and each is escaped alike.
  for (size_t at; (at = text.find('\\')) != std::string_view::npos; text.remove_prefix(at + 1)) {
    out.append(text.substr(0, at + 1));
    out += '\\';
  }
  out.append(text);
}

std::string NormalisedTitle(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  if (!os::LeadBytes()) {
    for (char c : text) {
      if (c == '\\' || c == '\r') continue;
      s += c == '"' ? '\'' : c;
    }
    return Trim(s);
  }
  for (size_t i = 0; i < text.size();) {
    const size_t n = os::CharSize(text, i);
    const char c = text[i];
    if (n == 2)
      s.append(text.substr(i, 2));
    else if (c != '\\' && c != '\r')
      s += c == '"' ? '\'' : c;
    i += n;
  }
  return Trim(s);
}

void TTrack::WritePluginEntry(std::string& out, bool not_last) const {
  out += "\t\t\t\t{\r\n\t\t\t\t\t[\"Id\"] = \"";
  out += IntToStr(Id);
  out += "\",\r\n\t\t\t\t\t[\"Name\"] = \"";
  AppendLuaText(out, Name);
  out += not_last ? "\"\r\n\t\t\t\t},\r\n" : "\"\r\n\t\t\t\t}\r\n";
}

}  // namespace tunecairn
