#include "gamefolders/launcher_config.h"

namespace tunecairn {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Reads a quoted string at s[0] (a '"' or '\''); false when unterminated.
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
      const char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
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

}  // namespace tunecairn
