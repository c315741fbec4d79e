#include "common/date_time.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/tunecairn_utils.h"

namespace tunecairn {
namespace {

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  DateTimeParts p;
  p.year = y, p.month = mo, p.day = d, p.hour = h, p.minute = mi, p.second = s;
  return EncodeDateTime(p);
}

TEST(DateTime, EpochAndKnownDays) {
  EXPECT_EQ(At(1899, 12, 30), 0.0);
  EXPECT_EQ(At(1900, 1, 1), 2.0);
  EXPECT_EQ(At(1980, 1, 1), 29221.0);
  EXPECT_DOUBLE_EQ(At(2000, 1, 1, 12), 36526.5);
}

TEST(DateTime, DecodeGivesThePartsBack) {
  const TDateTime v = At(2011, 3, 5, 14, 22, 8);
  const DateTimeParts p = DecodeDateTime(v);
  EXPECT_EQ(p.year, 2011);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 5);
  EXPECT_EQ(p.hour, 14);
  EXPECT_EQ(p.minute, 22);
  EXPECT_EQ(p.second, 8);
}

TEST(DosTime, DropsOddSecondsAndClampsToTheDosRange) {
  struct Case {
    int64_t unix_seconds;
    TDateTime expected;
  } cases[] = {
      // 2011-03-05 10:15:37 UTC becomes 10:15:36.
      {1299320137, At(2011, 3, 5, 10, 15, 36)},
      {1299320136, At(2011, 3, 5, 10, 15, 36)},
      {0, At(1980, 1, 1)},  // before 1980
      {-5000000000LL, At(1980, 1, 1)},
      {315532800, At(1980, 1, 1)},
      {4354819199LL, At(2107, 12, 31, 23, 59, 58)},  // last second of the range
      {9999999999LL, At(2107, 12, 31, 23, 59, 58)},  // after 2107
      {951782400, At(2000, 2, 29)},                  // leap day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unix_seconds);
    EXPECT_EQ(DosDateTimeToDateTime(UnixSecondsToDos(c.unix_seconds)), c.expected);
  }
}

TEST(ParseDateTimeText, ReadsFixedPositions) {
  struct Case {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"2011-03-05 14:22:08", At(2011, 3, 5, 14, 22, 8)},
      {"2011-03-05 14.22.08", At(2011, 3, 5, 14, 22, 8)},  // any separator
      {"2011/03/05T14x22y08", At(2011, 3, 5, 14, 22, 8)},
      {"\"2011-03-05 14:22:08\"", At(2011, 3, 5, 14, 22, 8)},  // quotes dropped
      {"2011-03-05", At(2011, 3, 5)},                          // midnight
      {"2012-02-29 10:00:00", At(2012, 2, 29, 10)},
      {"2000-02-29 00:00:00", At(2000, 2, 29)},
      {"0001-01-01 00:00:00", At(1, 1, 1)},
      {"9999-12-31 23:59:59", At(9999, 12, 31, 23, 59, 59)},
      {"2011-03-05 1a:00:00", At(2011, 3, 5)},  // a number that is no number is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateTimeText(c.text), c.expected);
  }
}

TEST(ParseDateTimeText, RejectsInvalidDatesAndTimesNamingThem) {
  const char* bad[] = {"2011-02-29 10:00:00",
                       "1900-02-29 00:00:00",
                       "0000-00-00 00:00:00",
                       "2011-13-01 00:00:00",
                       "2011-04-31 00:00:00",
                       "2011-03-05 24:00:00",
                       "2011-03-05 23:60:00",
                       "2011-03-05 23:59:60",
                       "-011-03-05 10:00:00",
                       "",
                       "abc"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseDateTimeText(text), EConvertError);
  }
  try {
    ParseDateTimeText("2011-02-29 10:00:00");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("2011-02-29 10:00:00"), std::string::npos);
  }
}

TEST(DateTimeToText, PadsAndUsesTheSeparatorAndDropsFractions) {
  EXPECT_EQ(DateTimeToText(At(2011, 3, 5, 14, 22, 8), ':'), "2011-03-05 14:22:08");
  EXPECT_EQ(DateTimeToText(At(2011, 3, 5, 14, 22, 8), '.'), "2011-03-05 14.22.08");
  EXPECT_EQ(DateTimeToText(At(987, 1, 2, 3, 4, 5), ':'), "0987-01-02 03:04:05");
  // 0.9 s past a second is dropped, not rounded up.
  EXPECT_EQ(DateTimeToText(At(2011, 3, 5, 14, 22, 8) + 900.0 / kMsPerDay, ':'),
            "2011-03-05 14:22:08");
}

TEST(DateTimeToText, RoundTripsThroughParse) {
  for (int64_t s = 315532800; s < 4354819198LL; s += 86399 * 97 + 3) {
    const TDateTime v = DosDateTimeToDateTime(UnixSecondsToDos(s));
    SCOPED_TRACE(s);
    ASSERT_EQ(ParseDateTimeText(DateTimeToText(v, ':')), v);
  }
}

}  // namespace
}  // namespace tunecairn
