#include "gamefolders/launcher_config.h"

#include <gtest/gtest.h>

namespace tunecairn {
namespace {

TEST(LauncherConfig, TomlKeysAtTheTopAndInATable) {
  struct Case {
    const char* what;
    std::string toml;
    const char* table;
    const char* key;
    std::string value;
  } cases[] = {
      {"top level", "a = 1\ngame_settings_directory = \"/x/y\"\n", "", "game_settings_directory",
       "/x/y"},
      {"literal string", "k = '/a\\b'\n", "", "k", "/a\\b"},
      {"escapes", "k = \"/a\\\\b \\\"q\\\"\"\n", "", "k", "/a\\b \"q\""},
      {"in its table only", "k = \"top\"\n[wine]\nk = \"in wine\"\n", "wine", "k", "in wine"},
      {"not in another table", "[other]\nk = \"/no\"\n", "", "k", ""},
      {"not a string", "k = 5\n", "", "k", ""},
      {"unterminated", "k = \"/half\n", "", "k", ""},
      {"comments and blanks", "# k = \"/no\"\n\n  k   =   \"/yes\"  # note\n", "", "k", "/yes"},
      {"array of tables is no table", "[[wine]]\nk = \"/no\"\n", "wine", "k", ""},
      {"CRLF lines", "k = \"/v\"\r\n", "", "k", "/v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TomlString(c.toml, c.table, c.key), c.value);
  }
}

TEST(LauncherConfig, JsonStringMembers) {
  struct Case {
    const char* what;
    std::string json;
    std::string value;
  } cases[] = {
      {"flat", "{\"settingsDirectory\": \"/s\"}", "/s"},
      {"nested, spaced", "{\"g\": {\n \"settingsDirectory\"\n :\n \"/n\" }}", "/n"},
      {"escaped slash and quote", "{\"settingsDirectory\":\"\\/a\\\"b\"}", "/a\"b"},
      {"a value that equals the key is no member", "{\"x\": \"settingsDirectory\"}", ""},
      {"not a string", "{\"settingsDirectory\": null}", ""},
      {"escaped quote in an earlier string",
       "{\"a\": \"q\\\" \\\"settingsDirectory\\\": \", \"settingsDirectory\": \"/r\"}", "/r"},
      {"garbage", std::string("\"\x00\xff", 3), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.json, "settingsDirectory"), c.value);
  }
}

}  // namespace
}  // namespace tunecairn
