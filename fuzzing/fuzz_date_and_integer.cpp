// The time stamp reader and the integer conversion on arbitrary text: they
// answer or raise the conversion error, and a valid time stamp written back
// reads as the same value.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/errors.h"
#include "common/text.h"
#include "common/tunecairn_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t a = tunecairn::StrToIntDef(text, 7);
  const int32_t b = tunecairn::StrToIntDef(text, -7);
  // The default shows only where the text is no integer.
  if (a != b && !(a == 7 && b == -7)) std::abort();
  if (a != 7 || b != -7) {
    // A decimal result prints back to a text that converts to the same value.
    if (tunecairn::StrToIntDef(tunecairn::IntToStr(a), 0) != a) std::abort();
  }
  try {
    const double v = tunecairn::ParseDateTimeText(text);
    const std::string back = tunecairn::DateTimeToText(v, ':');
    if (tunecairn::ParseDateTimeText(back) != v) std::abort();
  } catch (const tunecairn::EConvertError&) {
  }
  return 0;
}
