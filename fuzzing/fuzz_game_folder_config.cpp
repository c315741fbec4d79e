// The game-folder search's settings readers on arbitrary bytes: Steam's
// library list, OneLauncher's TOML and the JSON of another launcher. They
// must never fail, and what they return must come from the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gamefolders/launcher_config.h"
#include "gamefolders/steam_library.h"

namespace {

// Every byte of `value` appears in `text` (escapes only ever shorten).
bool FromText(std::string_view text, const std::string& value) {
  if (value.size() > text.size()) return false;
  for (char c : value)
    if (c != '\n' && c != '\t' && text.find(c) == std::string_view::npos) return false;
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
  for (const char* key : {"settingsDirectory", "x"}) {
    const std::string v = tunecairn::JsonString(text, key);
    if (!FromText(text, v)) std::abort();
  }
  return 0;
}
