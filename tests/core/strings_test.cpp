#include <gtest/gtest.h>

#include <cmath>

#include "core/strings.h"

namespace tarvo {
namespace {

TEST(Strings, QuotedStrDoublesInnerQuotes) {
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
  EXPECT_EQ(QuotedStr("'); DROP TABLE x; --"), "'''); DROP TABLE x; --'");
}

TEST(Strings, TextHoldingANulIsNeverComposed) {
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
  EXPECT_EQ(PrintableText(std::string("a\0b\x01\x1f\x7f", 6)), "a\\x00b\\x01\\x1F\\x7F");
  EXPECT_EQ(PrintableText("caf\xC3\xA9"), "caf\xC3\xA9");  // UTF-8 kept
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

TEST(Strings, RoundDecimalsHalvesToEven) {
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
  EXPECT_EQ(StrBefore("AB C-DEF", '-', "N"), "ABC");
  EXPECT_EQ(StrBefore("AB C-DEF", '-', "Y"), "AB C");
  EXPECT_EQ(StrBefore("ABC", '-', ""), "ABC");
  EXPECT_EQ(StrAfter("A-B-C", '-', ""), "B-C");
  EXPECT_EQ(StrAfter("ABC", '-', ""), "");
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  EXPECT_EQ(PadLeft("123", '0', 2), "123");
  EXPECT_EQ(FirstWord("2026/01/05 10:00:00"), "2026/01/05");
  EXPECT_EQ(FirstWord(" x"), "");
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
  EXPECT_EQ(AddDays(2026, 3, 1, -1), "2026/02/28");
  EXPECT_EQ(AddDays(2024, 2, 28, 1), "2024/02/29");
  EXPECT_EQ(AddDays(2026, 12, 31, 1), "2027/01/01");
}

}  // namespace
}  // namespace tarvo
