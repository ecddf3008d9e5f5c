// Text helpers shared by every handler, and the one quoting routine for SQL.
//
// QuotedStr is the only way a value reaches composed SQL text: single quotes
// around it, inner quotes doubled. Numbers are quoted too, after FloatToStr /
// IntToStr have written them in the locale-free form SQL Server accepts. A
// value holding a NUL character cannot be composed (the statement would end
// there): QuotedStr refuses it with NulTextError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvo {

// What QuotedStr raises for a value holding a NUL character.
class NulTextError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// 'value' with inner quotes doubled; raises NulTextError when it holds a NUL.
std::string QuotedStr(std::string_view value);
// The same, written at the end of out.
void AppendQuotedStr(std::string& out, std::string_view value);

// General decimal form, at most 15 significant digits, "." separator, never
// an exponent (1e-7 -> "0.0000001", 1e20 -> "100000000000000000000").
std::string FloatToStr(double value);
std::string IntToStr(int64_t value);

// Raise std::invalid_argument with a conversion message on text that is not a
// whole number (surrounding blanks allowed) / a decimal number.
int64_t StrToInt(std::string_view text);
double StrToFloat(std::string_view text);
// As above, but give fallback instead of raising.
int64_t StrToIntDef(std::string_view text, int64_t fallback);
double StrToFloatDef(std::string_view text, double fallback);
bool IsWholeNumber(std::string_view text);

// text with NUL and the other control characters but CR, LF and TAB (and
// DEL) written visibly as "\xNN": for the texts the program writes itself
// (ReturnMsg, APIRequest, APIResponse, error texts, log lines).
std::string PrintableText(std::string_view text);
// The bytes PrintableText writes for c: 1, or 4 for "\xNN"; AppendPrintable
// writes them at the end of out.
size_t PrintableWidth(unsigned char c);
void AppendPrintable(std::string& out, unsigned char c);

std::string Trim(std::string_view text);  // blanks and control characters
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);  // ASCII
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);  // ASCII, ignoring case
bool StartsWith(std::string_view text, std::string_view prefix);
std::string LeftStr(std::string_view text, size_t count);  // first count characters (bytes)
std::string RightStr(std::string_view text, size_t count);
// The first count characters of UTF-8 text; never splits a character.
std::string Utf8Left(std::string_view text, size_t count);

// text preceded by pad repeated (width - length) times.
std::string PadLeft(std::string_view text, char pad, int width);
// Characters before the first delimiter (all when none); keep_blanks "N" drops
// blanks and control characters. Result trimmed.
std::string StrBefore(std::string_view text, char delimiter, std::string_view keep_blanks);
// Characters after the first delimiter (empty when none), same dropping rule.
std::string StrAfter(std::string_view text, char delimiter, std::string_view keep_blanks);
// Characters before the first blank, without control characters.
std::string FirstWord(std::string_view text);

// value rounded to |digits| decimals, halves to even, in extended precision.
// |digits| above 20 raises std::out_of_range.
double RoundDecimals(int digits, double value);

// Seconds since midnight of "hh:mm:ss"; blank gives 0; raises
// std::invalid_argument on a part that is not a number.
int64_t TimeToSeconds(std::string_view time);

// Parses "yyyy/mm/dd" (also "yyyy-mm-dd"); false when it is no valid date.
bool ParseDate(std::string_view text, int& year, int& month, int& day);
// "yyyy/mm/dd" of the date plus days.
std::string AddDays(int year, int month, int day, int days);

}  // namespace tarvo
