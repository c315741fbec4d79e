#include "common/tunecairn_utils.h"

#include <algorithm>
#include <cstdio>

#include "common/errors.h"
#include "common/text.h"

namespace tunecairn {

std::string_view StripComment(std::string_view line) noexcept {
  const size_t pct = line.find('%');
  return TrimView(pct == std::string_view::npos ? line : line.substr(0, pct));
}

TDateTime ParseDateTimeText(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw)
    if (c != '"') text += c;
  // Positions counted from 1, as far as the text reaches.
  auto number = [&text](size_t first, size_t last) {
    if (first > text.size()) return 0;
    const size_t len = std::min(last, text.size()) - first + 1;
    return static_cast<int>(StrToIntDef(std::string_view(text).substr(first - 1, len), 0));
  };
  DateTimeParts p;
  p.year = number(1, 4);
  p.month = number(6, 7);
  p.day = number(9, 10);
  p.hour = number(12, 13);
  p.minute = number(15, 16);
  p.second = number(18, 19);
  if (!IsValidDateTime(p)) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d %02d:%02d:%02d' is not a valid date and time",
                  p.year, p.month, p.day, p.hour, p.minute, p.second);
    throw EConvertError(buf);
  }
  return EncodeDateTime(p);
}

std::string DateTimeToText(TDateTime value, char time_separator) {
  std::string s;
  AppendDateTimeText(s, value, time_separator);
  return s;
}

void AppendDateTimeText(std::string& out, TDateTime value, char time_separator) {
  const DateTimeParts p = DecodeDateTime(value);
  char buf[19];
  auto two = [&buf](int at, int v) {
    buf[at] = static_cast<char>('0' + v / 10 % 10);
    buf[at + 1] = static_cast<char>('0' + v % 10);
  };
  two(0, p.year / 100);
  two(2, p.year % 100);
  buf[4] = buf[7] = '-';
  two(5, p.month);
  two(8, p.day);
  buf[10] = ' ';
  two(11, p.hour);
  buf[13] = buf[16] = time_separator;
  two(14, p.minute);
  two(17, p.second);
  out.append(buf, sizeof buf);
}

}  // namespace tunecairn
