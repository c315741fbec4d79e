#include "common/date_time.h"

#include <cmath>

namespace tunecairn {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned mp = m > 2 ? m - 3 : m + 9;
  const unsigned doy = (153 * mp + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) noexcept {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kEpochOffsetDays = -25569;

constexpr int64_t kDosMinUnix = 315532800;   // 1980-01-01 00:00:00
constexpr int64_t kDosMaxUnix = 4354819198;  // 2107-12-31 23:59:58

}  // namespace

bool IsLeapYear(int year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) noexcept {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDateTime(const DateTimeParts& p) noexcept {
  return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 &&
         p.minute <= 59 && p.second >= 0 && p.second <= 59 && p.millisecond >= 0 &&
         p.millisecond <= 999;
}

TDateTime EncodeDateTime(const DateTimeParts& p) noexcept {
  const int64_t days =
      DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
      kEpochOffsetDays;
  const int64_t ms = ((p.hour * 60 + p.minute) * 60 + p.second) * 1000LL + p.millisecond;
  return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

DateTimeParts DecodeDateTime(TDateTime value) noexcept {
  DateTimeParts p;
  if (!std::isfinite(value)) return p;
  double whole = std::floor(value);
  int64_t ms = std::llround((value - whole) * kMsPerDay);
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += 1;
  }
  CivilFromDays(static_cast<int64_t>(whole) + kEpochOffsetDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

TDateTime DosDateTimeToDateTime(uint32_t dos) noexcept {
  DateTimeParts p;
  const uint32_t date = dos >> 16;
  const uint32_t time = dos & 0xFFFF;
  p.year = static_cast<int>((date >> 9) + 1980);
  p.month = static_cast<int>((date >> 5) & 15);
  p.day = static_cast<int>(date & 31);
  p.hour = static_cast<int>(time >> 11);
  p.minute = static_cast<int>((time >> 5) & 63);
  p.second = static_cast<int>((time & 31) * 2);
  // Fields a file system could never produce are clamped rather than allowed
  // to make a value that decodes to another day.
  if (p.month < 1) p.month = 1;
  if (p.month > 12) p.month = 12;
  if (p.day < 1) p.day = 1;
  if (p.day > DaysInMonth(p.year, p.month)) p.day = DaysInMonth(p.year, p.month);
  if (p.hour > 23) p.hour = 23;
  if (p.minute > 59) p.minute = 59;
  if (p.second > 59) p.second = 58;
  return EncodeDateTime(p);
}

uint32_t UnixSecondsToDos(int64_t unix_seconds) noexcept {
  if (unix_seconds < kDosMinUnix) unix_seconds = kDosMinUnix;
  if (unix_seconds > kDosMaxUnix) unix_seconds = kDosMaxUnix;
  const int64_t days = unix_seconds / 86400;
  const int64_t secs = unix_seconds % 86400;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  const uint32_t time =
      static_cast<uint32_t>(((secs / 3600) << 11) | ((secs / 60 % 60) << 5) | (secs % 60 / 2));
  return (date << 16) | time;
}

}  // namespace tunecairn
