// The game-folder search's settings readers on arbitrary bytes: Steam's
// library list, OneLauncher's TOML, Heroic's and another launcher's JSON,
// Lutris' and Bottles' YAML. They must never fail, and what they return must
// come from the text: escapes and folded lines only ever shorten it, and
// without a backslash every byte is the text's own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gamefolders/game_folders.h"
#include "gamefolders/launcher_config.h"
#include "gamefolders/steam_library.h"

namespace {

// No longer than `text`, and, where no escape can make bytes, every byte of
// `value` appears in `text` (a fold of lines makes blanks and line feeds).
bool FromText(std::string_view text, const std::string& value) {
  if (value.size() > text.size()) return false;
  if (text.find('\\') != std::string_view::npos) return true;
  for (char c : value)
    if (c != '\n' && c != '\t' && c != ' ' && text.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& p : tunecairn::ParseLibraryFolderPaths(text))
    if (p.empty() || !FromText(text, p)) std::abort();
  for (const char* table : {"", "wine"})
    for (const char* key : {"game_settings_directory", "user_prefix_path", "a"}) {
      const std::string v = tunecairn::TomlString(text, table, key);
      if (!FromText(text, v)) std::abort();
    }
  for (const char* key : {"settingsDirectory", "winePrefix", "x"}) {
    const std::string v = tunecairn::JsonString(text, key);
    if (!FromText(text, v)) std::abort();
  }
  for (const char* section : {"", "game"})
    for (const char* key : {"prefix", "custom_bottles_path", "a"}) {
      const std::string v = tunecairn::YamlString(text, section, key);
      if (!FromText(text, v)) std::abort();
    }
  // Whatever a reader returns, turning it into a path to search never fails.
  if (tunecairn::SettingsPath(tunecairn::YamlString(text, "game", "prefix"), "/home/me").size() >
      text.size() + 8)
    std::abort();
  return 0;
}
