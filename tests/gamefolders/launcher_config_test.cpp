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
      {"unicode escapes", "k = \"/\\u00e9/\\U0001F3B5\"\n", "", "k", "/\xc3\xa9/\xf0\x9f\x8e\xb5"},
      {"no escapes in a literal string", "k = '/\\u00e9'\n", "", "k", "/\\u00e9"},
      {"an escape past the last character", "k = \"/\\UD6666666/\\UFFFFFFFF\"\n", "", "k",
       "/\xef\xbf\xbd/\xef\xbf\xbd"},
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
      {"a value that equals the key, then the member",
       "{\"x\": \"settingsDirectory\", \"settingsDirectory\": \"/m\"}", "/m"},
      {"the key in a list, then the member",
       "{\"keys\": [\"settingsDirectory\", \"/no\"], \"settingsDirectory\": \"/m\"}", "/m"},
      {"not a string", "{\"settingsDirectory\": null}", ""},
      {"escaped quote in an earlier string",
       "{\"a\": \"q\\\" \\\"settingsDirectory\\\": \", \"settingsDirectory\": \"/r\"}", "/r"},
      {"garbage", std::string("\"\x00\xff", 3), ""},
      {"unicode escapes as a Python launcher writes them",
       "{\"settingsDirectory\": \"/home/jos\\u00e9/\\u6587/\\ud83c\\udfb5\"}",
       "/home/jos\xc3\xa9/\xe6\x96\x87/\xf0\x9f\x8e\xb5"},
      {"a lone surrogate", "{\"settingsDirectory\": \"/a\\udc00b\"}",
       "/a\xef\xbf\xbd"
       "b"},
      {"a cut escape", "{\"settingsDirectory\": \"/a\\u00\"}", "/au00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JsonString(c.json, "settingsDirectory"), c.value);
  }
}

TEST(LauncherConfig, YamlKeysAtTheTopAndInASection) {
  struct Case {
    const char* what;
    std::string yaml;
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"a Lutris game",
       "game:\n  exe: /home/me/Games/lotro/drive_c/x.exe\n  prefix: /home/me/Games/lotro\n"
       "system: {}\nwine:\n  version: lutris-7.2\n",
       "game", "prefix", "/home/me/Games/lotro"},
      {"Bottles' top-level key", "notifications: true\ncustom_bottles_path: /mnt/big/Bottles\n", "",
       "custom_bottles_path", "/mnt/big/Bottles"},
      {"only in its section", "prefix: /top\nwine:\n  prefix: /wine\ngame:\n  exe: x\n", "game",
       "prefix", ""},
      {"section ends at the next top-level key", "game:\n  exe: x\nother:\n  prefix: /o\n", "game",
       "prefix", ""},
      {"not a deeper key", "game:\n  args:\n    prefix: /deep\n  exe: x\n", "game", "prefix", ""},
      {"a deeper key does not end the section", "game:\n  args:\n    a: b\n  prefix: /p\n", "game",
       "prefix", "/p"},
      {"top level only when no section", "game:\n  prefix: /in\n", "", "prefix", ""},
      {"single quotes", "game:\n  prefix: '/it''s here'\n", "game", "prefix", "/it's here"},
      {"double quotes and escapes", "game:\n  prefix: \"/jos\\xE9/\\u6587 \\\"q\\\"\"\n", "game",
       "prefix", "/jos\xc3\xa9/\xe6\x96\x87 \"q\""},
      {"a long plain value folded onto the next line",
       "game:\n  prefix: /home/me/Games/The Lord of the Rings\n    Online/prefix\n  exe: x\n",
       "game", "prefix", "/home/me/Games/The Lord of the Rings Online/prefix"},
      {"a long double-quoted value folded",
       "game:\n  prefix: \"/home/jos\\xE9/Games/The Lord\n    of the Rings Online\"\n", "game",
       "prefix", "/home/jos\xc3\xa9/Games/The Lord of the Rings Online"},
      {"a double-quoted value joined by a backslash", "k: \"/a/b\\\n   c/d\"\n", "", "k",
       "/a/bc/d"},
      {"an empty line in a folded value is a line feed", "k: a\n\n  b\n", "", "k", "a\nb"},
      {"comments", "# k: /no\nk: /yes # a note\n", "", "k", "/yes"},
      {"a hash inside a value", "k: /a#b\n", "", "k", "/a#b"},
      {"CRLF lines", "game:\r\n  prefix: /crlf\r\n", "game", "prefix", "/crlf"},
      {"a document marker", "---\ngame:\n  prefix: /doc\n", "game", "prefix", "/doc"},
      {"quoted key", "\"k\": /q\n", "", "k", "/q"},
      {"a colon without a blank is no key", "k:/no\n", "", "k", ""},
      {"a mapping is no text", "k:\n  a: b\n", "", "k", ""},
      {"a block scalar is not taken", "k: |\n  /path\n", "", "k", ""},
      {"an alias is not taken", "k: *anchor\n", "", "k", ""},
      {"a list item is no key", "- k: /no\n", "", "k", ""},
      {"an unterminated quote", "k: \"/half\n", "", "k", ""},
      {"garbage", std::string("\x00\xff:\n\t: '", 8), "", "k", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(YamlString(c.yaml, c.section, c.key), c.value);
  }
}

}  // namespace
}  // namespace tunecairn
