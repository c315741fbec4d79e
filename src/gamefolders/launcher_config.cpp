#include "gamefolders/launcher_config.h"

#include <algorithm>
#include <cstdint>

namespace tunecairn {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number written by the `digits` hex digits at s[at], any number past
// U+10FFFF as 0x110000 (no character); -1 when they are not all there.
int32_t HexAt(std::string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return -1;
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(s[at + i]);
    if (d < 0) return -1;
    v = std::min<uint64_t>(v * 16 + static_cast<uint64_t>(d), 0x110000);
  }
  return static_cast<int32_t>(v);
}

// Settings files are UTF-8; a code point that is no character (a lone
// surrogate, beyond U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string& out, int32_t cp) {
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The escape whose letter is s[i] (after a backslash): appends what it
// stands for and returns the index of its last byte. Shared by JSON, TOML
// and YAML's double quotes; "\u" takes a following "\uDC00" as the low half
// of a pair. An escape that is not known stands for its letter.
size_t Unescape(std::string_view s, size_t i, std::string& out) {
  const char c = s[i];
  switch (c) {
    case 'n':
      out += '\n';
      return i;
    case 't':
      out += '\t';
      return i;
    case 'r':
      out += '\r';
      return i;
    case 'b':
      out += '\b';
      return i;
    case 'f':
      out += '\f';
      return i;
    case '0':
      out += '\0';
      return i;
    case 'e':
      out += '\x1b';
      return i;
    case 'x':
    case 'u':
    case 'U': {
      const size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      int32_t cp = HexAt(s, i + 1, digits);
      if (cp < 0) break;
      i += digits;
      if (c == 'u' && cp >= 0xD800 && cp <= 0xDBFF && i + 2 < s.size() && s[i + 1] == '\\' &&
          s[i + 2] == 'u') {
        const int32_t low = HexAt(s, i + 3, 4);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
      }
      AppendUtf8(out, cp);
      return i;
    }
    default:
      break;
  }
  out += c;
  return i;
}

// Reads a quoted string at s[0] (a '"' or '\''); false when unterminated.
// Backslash escapes only inside double quotes.
bool ReadString(std::string_view s, std::string& out, bool& closed) {
  out.clear();
  closed = false;
  if (s.empty() || (s[0] != '"' && s[0] != '\'')) return false;
  const char quote = s[0];
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == quote) {
      closed = true;
      return true;
    }
    if (c == '\\' && quote == '"' && i + 1 < s.size()) {
      i = Unescape(s, i + 1, out);
      continue;
    }
    out += c;
  }
  return false;
}

// The key of a TOML line "key = value", unquoted.
std::string_view TomlKey(std::string_view line, std::string_view& value) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  value = TrimSpaces(line.substr(eq + 1));
  std::string_view key = TrimSpaces(line.substr(0, eq));
  if (key.size() >= 2 && (key.front() == '"' || key.front() == '\'') && key.back() == key.front())
    key = key.substr(1, key.size() - 2);
  return key;
}

// ---- YAML ----------------------------------------------------------------------

struct YamlLine {
  int indent = 0;         // leading blanks
  std::string_view text;  // without them and without the line end
  bool blank = false;     // empty or only a comment
};

YamlLine SplitYamlLine(std::string_view raw) {
  YamlLine l;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  l.indent = static_cast<int>(i);
  l.text = raw.substr(i);
  const std::string_view t = TrimSpaces(l.text);
  l.blank = t.empty() || t[0] == '#';
  return l;
}

// A mapping entry "key: rest": the key (quotes taken off) and what follows
// the colon. False for anything else (list items, document markers, text).
bool YamlEntry(std::string_view text, std::string& key, std::string_view& rest) {
  if (text.empty() || text[0] == '-' || text[0] == '#') return false;
  size_t colon;
  if (text[0] == '"' || text[0] == '\'') {
    bool closed = false;
    ReadString(text, key, closed);
    if (!closed) return false;
    colon = text.find(text[0], 1);
    while (colon != std::string_view::npos && text[0] == '"' && text[colon - 1] == '\\')
      colon = text.find('"', colon + 1);
    if (colon == std::string_view::npos) return false;
    ++colon;
    while (colon < text.size() && IsSpace(text[colon])) ++colon;
    if (colon >= text.size() || text[colon] != ':') return false;
  } else {
    colon = 0;
    for (;; ++colon) {
      colon = text.find(':', colon);
      if (colon == std::string_view::npos) return false;
      if (colon + 1 == text.size() || IsSpace(text[colon + 1])) break;
    }
    key = std::string(TrimSpaces(text.substr(0, colon)));
  }
  rest = TrimSpaces(text.substr(colon + 1));
  return true;
}

// A quoted scalar (its quote at raw[0]) that may run over several lines,
// folded as YAML folds them: a line break with the blanks around it is one
// space, each empty line a line feed; in double quotes a backslash at the
// line end joins the lines.
bool YamlQuoted(std::string_view raw, std::string& out) {
  const char quote = raw[0];
  for (size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == quote) {
      if (quote == '\'' && i + 1 < raw.size() && raw[i + 1] == '\'') {
        out += '\'';
        ++i;
        continue;
      }
      return true;
    }
    if (c == '\\' && quote == '"' && i + 1 < raw.size() && raw[i + 1] != '\n') {
      i = Unescape(raw, i + 1, out);
      continue;
    }
    if (c == '\n' || (c == '\\' && quote == '"')) {
      const bool joined = c == '\\';
      if (joined) ++i;  // onto the line break
      while (!joined && !out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      size_t breaks = 0;
      while (i + 1 < raw.size() && (IsSpace(raw[i + 1]) || raw[i + 1] == '\n'))
        if (raw[++i] == '\n') ++breaks;
      if (!joined) out += breaks ? std::string(breaks, '\n') : std::string(" ");
      continue;
    }
    out += c;
  }
  return false;
}

// A plain scalar over its lines: each line trimmed, a comment ends it.
std::string YamlPlain(std::string_view raw) {
  std::string out;
  long breaks = -1;  // line breaks since the last text; -1 before the first
  while (!raw.empty()) {
    const size_t nl = raw.find('\n');
    std::string_view line = TrimSpaces(raw.substr(0, nl));
    raw = nl == std::string_view::npos ? std::string_view() : raw.substr(nl + 1);
    if (!line.empty() && line[0] == '#') break;
    const size_t comment = line.find(" #");
    const bool ends = comment != std::string_view::npos;
    if (ends) line = TrimSpaces(line.substr(0, comment));
    if (line.empty()) {
      if (breaks >= 0) ++breaks;
    } else {
      if (breaks == 0) out += ' ';
      if (breaks > 0) out += std::string(static_cast<size_t>(breaks), '\n');
      out += line;
      breaks = 0;
    }
    if (ends) break;
  }
  return out;
}

}  // namespace

std::string TomlString(std::string_view text, std::string_view table, std::string_view key) {
  std::string_view current;  // the table the lines belong to; "" at the top
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = TrimSpaces(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      current = close == std::string_view::npos ? std::string_view("\x01")
                                                : TrimSpaces(line.substr(1, close - 1));
      if (current.size() >= 2 && current.front() == '[') current = "\x01";  // an array of tables
      continue;
    }
    std::string_view value;
    if (current != table || TomlKey(line, value) != key) continue;
    std::string out;
    bool closed = false;
    if (ReadString(value, out, closed) && closed) return out;
    return std::string();
  }
  return std::string();
}

std::string JsonString(std::string_view text, std::string_view key) {
  std::string token;
  bool closed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    ReadString(text.substr(i), token, closed);
    if (!closed) return std::string();
    // Skip the token: its raw length is found again by scanning for the
    // closing quote past escapes.
    size_t j = i + 1;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2u : 1u;
    i = j;
    if (token != key) continue;
    size_t k = j + 1;
    while (k < text.size() && (IsSpace(text[k]) || text[k] == '\n')) ++k;
    if (k >= text.size() || text[k] != ':') continue;  // a value, not a member name
    ++k;
    while (k < text.size() && (IsSpace(text[k]) || text[k] == '\n')) ++k;
    std::string value;
    if (k < text.size() && text[k] == '"' && ReadString(text.substr(k), value, closed) && closed)
      return value;
    return std::string();
  }
  return std::string();
}

std::string YamlString(std::string_view text, std::string_view section, std::string_view key) {
  bool in_section = section.empty();
  int child_indent = section.empty() ? 0 : -1;  // the indent of the section's keys, once seen
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const YamlLine line = SplitYamlLine(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.blank) continue;
    std::string name;
    std::string_view rest;
    const bool entry = YamlEntry(line.text, name, rest);
    if (!section.empty() && line.indent == 0) {
      // A top-level line opens the section or leaves it.
      in_section = entry && name == section && (rest.empty() || rest[0] == '#');
      child_indent = -1;
      continue;
    }
    if (!in_section) continue;
    if (child_indent < 0) child_indent = line.indent;
    if (line.indent != child_indent || !entry || name != key) continue;
    if (rest.empty() || rest[0] == '#') return std::string();  // a mapping or nothing
    // The value with the lines that continue it (those indented deeper).
    const size_t start = static_cast<size_t>(rest.data() - line.text.data());
    std::string raw(line.text.substr(start));
    while (!text.empty()) {
      const size_t end = text.find('\n');
      const YamlLine next = SplitYamlLine(text.substr(0, end));
      if (!next.text.empty() && next.indent <= line.indent) break;
      raw += '\n';
      raw += next.text;
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    std::string out;
    if (raw[0] == '"' || raw[0] == '\'') return YamlQuoted(raw, out) ? out : std::string();
    // Block scalars, flow collections, anchors, aliases and tags are no
    // plain text: not taken.
    if (std::string_view("|>[{&*!@`%").find(raw[0]) != std::string_view::npos) return std::string();
    return YamlPlain(raw);
  }
  return std::string();
}

}  // namespace tunecairn
