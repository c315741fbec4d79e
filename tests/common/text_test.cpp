#include "common/text.h"

#include <gtest/gtest.h>

#include "common/tunecairn_utils.h"

namespace tunecairn {
namespace {

TEST(Trim, RemovesEveryByteUpTo32AtBothEndsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"\t\r\n x y \x01\x1f", "x y"},
      {"a\tb", "a\tb"},
      {std::string("\0ab\0", 4), "ab"},
      {"\x7f", "\x7f"},  // 127 is not a blank
      {"\xa0x\xa0", "\xa0x\xa0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Trim(c.in), c.out);
  }
}

TEST(StrToIntDef, FollowsTheIntegerRulesAndFallsBack) {
  struct Case {
    const char* in;
    int32_t out;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  12", 12},  // leading blanks are allowed
      {"12 ", -7},   // trailing blanks are not
      {"\t12", -7},  // only byte 32 counts as a leading blank
      {"+5", 5},
      {"-3", -3},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", -7},  // decimal out of range
      {"-2147483649", -7},
      {"99999999999999999999", -7},
      {"$1F", 31},
      {"x1f", 31},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},  // hexadecimal is a 32-bit pattern
      {"$80000000", INT32_MIN},
      {"$000000001", 1},   // leading zeros do not overflow
      {"$100000000", -7},  // more than 32 bits
      {"$", -7},
      {"0x", -7},
      {"", -7},
      {" ", -7},
      {"+", -7},
      {"-", -7},
      {"12a", -7},
      {"twelve", -7},
      {"1.5", -7},
      {"$G", -7},
      {"--1", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(StrToIntDef(c.in, -7), c.out);
  }
}

TEST(IntToStr, WritesPlainDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

TEST(StripComment, CutsAtFirstPercentAndTrims) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"X: 12 % second take", "X: 12"}, {"  T:50% off", "T:50"},      {"%X: 5", ""},
      {"\tT: Title \t", "T: Title"},    {"no comment", "no comment"}, {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(StripComment(c.in), c.out);
  }
}

}  // namespace
}  // namespace tunecairn
