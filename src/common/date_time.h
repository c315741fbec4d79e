// The date-time value: days since 1899-12-30 00:00 as a double, the fraction
// being the time of day.
#pragma once

#include <cstdint>

namespace tunecairn {

using TDateTime = double;

constexpr double kMsPerDay = 86400000.0;

struct DateTimeParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int millisecond = 0;
};

bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

// True when the parts name a real Gregorian date (year 1..9999) and a time of
// day (hh 0..23, nn 0..59, ss 0..59, ms 0..999).
bool IsValidDateTime(const DateTimeParts& p) noexcept;

// Days since 1899-12-30 plus the time of day. The parts must be valid.
TDateTime EncodeDateTime(const DateTimeParts& p) noexcept;

// The parts of a value, the time of day rounded to the millisecond.
DateTimeParts DecodeDateTime(TDateTime value) noexcept;

// DOS date-time: date in the high 16 bits, time (two-second steps) in the low.
TDateTime DosDateTimeToDateTime(uint32_t dos) noexcept;

// The DOS date-time of a UTC time given as seconds since 1970-01-01. Times
// outside 1980-01-01 00:00:00 .. 2107-12-31 23:59:58 are clamped to those
// ends; an odd second is dropped.
uint32_t UnixSecondsToDos(int64_t unix_seconds) noexcept;

}  // namespace tunecairn
