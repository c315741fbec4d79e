// Readers for the few keys Tunecairn takes from Linux launchers' settings
// files. Tolerant: anything unexpected gives "", never an error.
#pragma once

#include <string>
#include <string_view>

namespace tunecairn {

// The string value of `key` in TOML `text`: at the top level when `table`
// is empty, else in the table "[table]". Basic ("...") and literal ('...')
// strings; "" when the key is absent or not a string.
std::string TomlString(std::string_view text, std::string_view table, std::string_view key);

// The string value of the first member named `key` at any depth of JSON
// `text`, escapes resolved; "" when absent or not a string.
std::string JsonString(std::string_view text, std::string_view key);

}  // namespace tunecairn
