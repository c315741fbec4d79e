// Readers for the few keys Tunecairn takes from Linux launchers' settings
// files. Tolerant: anything unexpected gives "", never an error.
#pragma once

#include <string>
#include <string_view>

namespace tunecairn {

// The string value of `key` in TOML `text`: at the top level when `table`
// is empty, else in the table "[table]". Basic ("...") and literal ('...')
// strings, escapes resolved; "" when the key is absent or not a string.
std::string TomlString(std::string_view text, std::string_view table, std::string_view key);

// The string value of the first member named `key` at any depth of JSON
// `text`, escapes resolved (Unicode ones to UTF-8); "" when absent or not
// a string.
std::string JsonString(std::string_view text, std::string_view key);

// The text of `key` in the YAML subset that launchers write: at the top
// level when `section` is empty, else directly in the top-level mapping
// "section:". Plain, single- and double-quoted scalars, also over several
// lines (folded as YAML folds them); "" when the key is absent or its value
// is a mapping, a list, a block scalar, an alias or tagged.
std::string YamlString(std::string_view text, std::string_view section, std::string_view key);

}  // namespace tunecairn
