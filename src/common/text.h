// Byte-string helpers shared by every module. Texts are bytes; nothing here
// knows about character sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tunecairn {

// True for the bytes that trimming removes: every value of 32 or less.
constexpr bool IsBlankByte(char c) noexcept { return static_cast<unsigned char>(c) <= 32; }

// Removes all leading and trailing bytes of value 32 or less; inner bytes stay.
std::string_view TrimView(std::string_view text) noexcept;
std::string Trim(std::string_view text);

// The integer conversion with a default. After blanks (byte 32 only) at the
// start, the text must be one whole integer: optional sign, then decimal
// digits, or a hexadecimal number after "$", "x", "X", "0x" or "0X" (at most
// 32 bits, two's complement). Anything else, and a decimal value outside the
// signed 32-bit range, gives `fallback`. Never fails.
int32_t StrToIntDef(std::string_view text, int32_t fallback) noexcept;

// Decimal text of a signed 32-bit number, "-" for negatives.
std::string IntToStr(int32_t value);

// True when both hold the same bytes; views of the very same bytes (rows of
// one folder, tracks kept from one line) are told without comparing them.
constexpr bool SameBytes(std::string_view a, std::string_view b) noexcept {
  return (a.data() == b.data() && a.size() == b.size()) || a == b;
}

}  // namespace tunecairn
