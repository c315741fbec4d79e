// Small helpers: comment stripping and the database's time
// stamp text.
#pragma once

#include <string>
#include <string_view>

#include "common/date_time.h"

namespace tunecairn {

// The line up to its first "%", trimmed.
std::string_view StripComment(std::string_view line) noexcept;

// Value of a time stamp text "yyyy-mm-dd hh:nn:ss", read from fixed positions
// (separators are not looked at; double quotes are removed first). Throws
// EConvertError naming the date and time when they are not valid.
TDateTime ParseDateTimeText(std::string_view text);

// "yyyy-mm-dd hh:nn:ss" with the given time separator; fractions of a second
// are dropped.
std::string DateTimeToText(TDateTime value, char time_separator);
void AppendDateTimeText(std::string& out, TDateTime value, char time_separator);

}  // namespace tunecairn
