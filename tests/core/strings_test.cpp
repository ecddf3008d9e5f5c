/*
 * Pins the exact results of the helpers in core/strings.h for quoting, control characters, number
 * text, rounding, cutting and dates. The tests call the helpers directly with literal input, from
 * a table of cases or one by one, and compare the result or expect a named exception. They share
 * no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/strings.h"

namespace tarvo {
namespace {

// The result is the text between two quotes, with the quotes inside it doubled. In the third case
// the input starts with a quote, so the output opens with three: one delimiter and the doubled
// pair. The rest then stays inside the literal instead of ending it.
TEST(Strings, QuotedStrDoublesInnerQuotes) {
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
  EXPECT_EQ(QuotedStr("'); DROP TABLE x; --"), "'''); DROP TABLE x; --'");
}

TEST(Strings, TextHoldingANulIsNeverComposed) {
  // The length 3 has to be given: built from the pointer alone, the string would stop at the NUL
  // and hold just A, and nothing would throw.
  const std::string nul("A\0B", 3);
  EXPECT_THROW(QuotedStr(nul), NulTextError);
  try {
    QuotedStr(nul);
  } catch (const NulTextError& e) {
    EXPECT_STREQ(e.what(), "a text holds a NUL character: A\\x00B");
  }
  std::string out = "x";
  EXPECT_THROW(AppendQuotedStr(out, nul), NulTextError);
}

TEST(Strings, PrintableTextShowsControlCharacters) {
  EXPECT_EQ(PrintableText("plain \r\n\t text"), "plain \r\n\t text");
  // A control character becomes \x and two upper-case hex digits, DEL (7F) included. The length 6
  // keeps the embedded NUL and what follows it.
  EXPECT_EQ(PrintableText(std::string("a\0b\x01\x1f\x7f", 6)), "a\\x00b\\x01\\x1F\\x7F");
  EXPECT_EQ(PrintableText("caf\xC3\xA9"), "caf\xC3\xA9");  // UTF-8 kept
  // Making the text printable first lets QuotedStr accept it: the NUL turns into four plain
  // characters, and the quote is then doubled inside the outer pair.
  EXPECT_EQ(QuotedStr(PrintableText(std::string("\0'", 2))), "'\\x00'''");
}

TEST(Strings, FloatToStrNeverUsesExponent) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {123456.789, "123456.789"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.675, "2.675"},
      {-0.000123, "-0.000123"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
}

// Outputs of the earlier implementation, kept digit for digit: 15 significant
// digits, no exponent, "." whatever the locale.
TEST(Strings, NumberTextKeepsEveryDigit) {
  // The 15 digits are counted from the first nonzero one, wherever the point is. 1234567890123456
  // has 16, so it rounds to 123456789012346 and a zero fills the last place: 1234567890123460.
  // 999999999999999.88 carries over into a sixteenth place, 0.30000000000000004 loses its tail,
  // and minus zero loses its sign.
  struct FloatCase {
    double value;
    const char* text;
  } floats[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.5, "0.5"},
      {1.5, "1.5"},
      {2.25, "2.25"},
      {10, "10"},
      {100, "100"},
      {123.456, "123.456"},
      {-123.456, "-123.456"},
      {0.10000000000000001, "0.1"},
      {0.20000000000000001, "0.2"},
      {0.29999999999999999, "0.3"},
      {0.30000000000000004, "0.3"},
      {0.33333333333333331, "0.333333333333333"},
      {0.66666666666666663, "0.666666666666667"},
      {-0.66666666666666663, "-0.666666666666667"},
      {1.0000000000000001e-05, "0.00001"},
      {1.4999999999999999e-07, "0.00000015"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1234567890123460"},
      {12345678901234568, "12345678901234600"},
      {1000000000000000, "1000000000000000"},
      {10000000000000000, "10000000000000000"},
      {1e+20, "100000000000000000000"},
      {1e+21, "1000000000000000000000"},
      {1.7976931348623157e+308,
       "179769313486232000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
      {4.9406564584124654e-324,
       "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000494065645841247"},
      {2.2250738585072014e-308,
       "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000022250738585072"},
      {99.995000000000005, "99.995"},
      {0.995, "0.995"},
      {999999999999999.88, "1000000000000000"},
      {0.00012300000000000001, "0.000123"},
      {3.14159265358979, "3.14159265358979"},
      {2.7182818284590451, "2.71828182845905"},
      {1234.5, "1234.5"},
      {0.070000000000000007, "0.07"},
      {19.989999999999998, "19.99"},
      {4.3499999999999996, "4.35"},
      {1.0000000000000001e-15, "0.000000000000001"},
      {1.2299999999999999e-10, "0.000000000123"},
      {-1e-300,
       "-0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"},
      {100.09999999999999, "100.1"},
      {12, "12"},
      {70000000, "70000000"},
      {65535, "65535"},
      {-2147483648, "-2147483648"},
      {9007199254740992, "9007199254740990"},
      {9.9999999999999995e-08, "0.0000001"},
      // Few decimals, and the digits around 15.
      {0.82499999999999996, "0.825"},
      {-0.050000000000000003, "-0.05"},
      {313303.65000000002, "313303.65"},
      {0.0001, "0.0001"},
      {-12.5, "-12.5"},
      {1234.5678, "1234.5678"},
      {5.0000000000000002e-05, "0.00005"},
      {99999999999.999893, "99999999999.9999"},
      {999999999999999, "999999999999999"},
      {3.0000000000000004, "3"},
      {-7.0625, "-7.0625"},
      {0.0009765625, "0.0009765625"},
      {3.0000000000000004e-05, "0.00003"},
      {0.1234567890123456, "0.123456789012346"},
      {-98765.432109876543, "-98765.4321098765"},
  };
  for (const auto& c : floats) EXPECT_EQ(FloatToStr(c.value), c.text) << c.value;
  // Integers are written in full, without the 15-digit limit. The lowest int64_t is a case of its
  // own because its magnitude does not fit the positive range, so code that negates first would
  // overflow.
  struct IntCase {
    int64_t value;
    const char* text;
  } ints[] = {
      {int64_t{0}, "0"},
      {int64_t{1}, "1"},
      {int64_t{-1}, "-1"},
      {int64_t{42}, "42"},
      {int64_t{-42}, "-42"},
      {int64_t{2147483647}, "2147483647"},
      {int64_t{-2147483648}, "-2147483648"},
      {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {int64_t{1000000}, "1000000"},
  };
  for (const auto& c : ints) EXPECT_EQ(IntToStr(c.value), c.text) << c.value;
}

TEST(Strings, RoundDecimalsHalvesToEven) {
  // A tie goes to the even digit: 2.5 gives 2, 3.5 gives 4, 0.125 gives 0.12. 2.675 is no tie, as
  // its double lies slightly below and goes down to 2.67, while 0.135 lies slightly above and goes
  // up to 0.14. A digit count of -2 rounds like 2.
  struct Case {
    int digits;
    double value, expected;
  } cases[] = {
      {2, 2.675, 2.67}, {-2, 2.675, 2.67}, {2, 0.125, 0.12},   {2, 0.135, 0.14},
      {0, 2.5, 2},      {0, 3.5, 4},       {2, -0.125, -0.12},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundDecimals(c.digits, c.value), c.expected) << c.value;
  EXPECT_THROW(RoundDecimals(21, 1.0), std::out_of_range);
}

TEST(Strings, TextHelpers) {
  // With N the blanks are dropped from the result, with Y they stay. Without a delimiter StrBefore
  // returns the whole text but StrAfter an empty one; with several, StrAfter splits at the first.
  EXPECT_EQ(StrBefore("AB C-DEF", '-', "N"), "ABC");
  EXPECT_EQ(StrBefore("AB C-DEF", '-', "Y"), "AB C");
  EXPECT_EQ(StrBefore("ABC", '-', ""), "ABC");
  EXPECT_EQ(StrAfter("A-B-C", '-', ""), "B-C");
  EXPECT_EQ(StrAfter("ABC", '-', ""), "");
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  EXPECT_EQ(FirstWord("2026/01/05 10:00:00"), "2026/01/05");
  EXPECT_EQ(FirstWord(" x"), "");
  // 7 * 3600 + 5 * 60 + 9 = 25509. Blank text counts as 0, but digits without colons throw.
  EXPECT_EQ(TimeToSeconds("7:05:09"), 25509);
  EXPECT_EQ(TimeToSeconds("  "), 0);
  EXPECT_THROW(TimeToSeconds("0705"), std::invalid_argument);
  EXPECT_THROW(StrToInt("30 s"), std::invalid_argument);
  EXPECT_EQ(StrToInt(" 30 "), 30);
  EXPECT_EQ(Utf8Left("Caf\xC3\xA9s", 4), "Caf\xC3\xA9");  // counts characters, keeps the whole one
  EXPECT_EQ(Utf8Left("Caf\xC3\xA9", 3), "Caf");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
}

TEST(Strings, DateHelpers) {
  // The day offset crosses month and year ends by the calendar: 2026 has no 29 February, 2024 has.
  EXPECT_EQ(AddDays(2026, 3, 1, -1), "2026/02/28");
  EXPECT_EQ(AddDays(2024, 2, 28, 1), "2024/02/29");
  EXPECT_EQ(AddDays(2026, 12, 31, 1), "2027/01/01");
}

}  // namespace
}  // namespace tarvo
