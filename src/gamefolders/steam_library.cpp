#include "gamefolders/steam_library.h"

namespace tunecairn {

namespace {

// Reads a quoted token starting at text[i] == '"'; false when unterminated.
bool ReadQuoted(std::string_view text, size_t& i, std::string& out) {
  out.clear();
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
      continue;
    }
    out += c;
  }
  return false;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The old format lists libraries as numbered keys with the path as value;
// the new one has numbered keys with app sizes, which are no paths.
bool IsOldStyleLibrary(std::string_view key, std::string_view value) {
  if (key.empty() || key.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (!value.empty() && value[0] == '/') return true;
  return value.size() >= 3 && value[1] == ':' && (value[2] == '\\' || value[2] == '/');
}

}  // namespace

std::vector<std::string> ParseLibraryFolderPaths(std::string_view vdf) {
  std::vector<std::string> paths;
  std::string token, value;
  bool have_key = false;
  size_t i = 0;
  while (i < vdf.size()) {
    const char c = vdf[i];
    if (c == '"') {
      std::string& target = have_key ? value : token;
      if (!ReadQuoted(vdf, i, target)) break;
      if (have_key) {
        if ((EqualsNoCase(token, "path") && !value.empty()) || IsOldStyleLibrary(token, value))
          paths.push_back(value);
        have_key = false;
      } else {
        have_key = true;
      }
    } else if (c == '{' || c == '}') {
      have_key = false;  // a key followed by a block, or a stray brace
      ++i;
    } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
      while (i < vdf.size() && vdf[i] != '\n') ++i;
    } else {
      ++i;
    }
  }
  return paths;
}

}  // namespace tunecairn
