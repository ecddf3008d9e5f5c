/*
 * Converts between text and numbers, dates and quoted or printable forms, and trims, cuts and
 * splits text. The functions keep no state between calls and work on bytes. Trimming, number
 * reading and splitting share one idea of a blank, any byte up to the space character. The number
 * readers report bad input as std::invalid_argument, which their Def variants turn into the
 * fallback. Date arithmetic goes through a day count, so month ends and leap years need no special
 * handling there.
 */
#include "core/strings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace tarvo {

std::string QuotedStr(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  AppendQuotedStr(out, value);
  return out;
}

// Doubles each single quote inside the text, so O'Brien becomes 'O''Brien'. When a NUL makes it
// throw, out keeps the opening quote and the characters before the NUL.
void AppendQuotedStr(std::string& out, std::string_view value) {
  out.push_back('\'');
  for (char c : value) {
    if (c == '\0') throw NulTextError("a text holds a NUL character: " + PrintableText(Utf8Left(value, 60)));
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

namespace {
// Bytes from 0x80 up count as printable, so UTF-8 characters are not broken into escapes.
bool Unprintable(unsigned char c) { return (c < 0x20 && c != '\r' && c != '\n' && c != '\t') || c == 0x7F; }
}  // namespace

// Must agree with AppendPrintable, whose escape is four characters long: a backslash, an x and two
// hex digits.
size_t PrintableWidth(unsigned char c) { return Unprintable(c) ? 4 : 1; }

// Byte 0x1B comes out as \x1B. A backslash already in the text is not escaped, so the result
// cannot be turned back with certainty.
void AppendPrintable(std::string& out, unsigned char c) {
  if (!Unprintable(c)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

std::string PrintableText(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && !Unprintable(static_cast<unsigned char>(text[at]))) ++at;
  if (at == text.size()) return std::string(text);
  std::string out(text.substr(0, at));
  out.reserve(text.size() + 8);
  for (; at < text.size(); ++at) AppendPrintable(out, static_cast<unsigned char>(text[at]));
  return out;
}

// Writes at most 15 significant digits, without an exponent. Whole numbers and short decimals take
// the quick integer path; the rest go through scientific digits whose decimal point is then moved.
std::string FloatToStr(double value) {
  if (std::isnan(value) || std::isinf(value)) throw std::invalid_argument("Invalid floating point value");
  // Negative zero also compares equal to 0, so it gets no minus sign.
  if (value == 0) return "0";
  // A whole number of at most 15 digits is its digits; so is a number that
  // a power of ten up to 10^4 makes one, with its decimal point put back
  // (the product is within a double's step of value times the power, far
  // less than half a step of 15 digits, so those are value's 15 digits).
  if (std::abs(value) < 1e15) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    for (int decimals = 0; decimals <= 4; ++decimals) {
      const double scaled = value * kScale[decimals];
      // From here on the scaled number has more than 15 digits, and larger powers only add to
      // them.
      if (std::abs(scaled) >= 1e15) break;
      if (scaled != std::trunc(scaled)) continue;
      std::string out = IntToStr(static_cast<int64_t>(scaled));
      if (decimals == 0) return out;
      const size_t sign = value < 0 ? 1 : 0;
      const auto places = static_cast<size_t>(decimals);
      // Leaves at least one digit before the point. For 0.05 the scaled number is 5 with two
      // places, so "5" becomes "005" and then "0.05"; the sign offset keeps a minus in front of
      // the zeros.
      if (out.size() - sign <= places) out.insert(sign, places + 1 - (out.size() - sign), '0');
      out.insert(out.size() - places, 1, '.');
      while (out.back() == '0') out.pop_back();  // 0.825 is 8250 / 10^4
      if (out.back() == '.') out.pop_back();
      return out;
    }
  }
  // 15 significant digits ("d.dddddddddddddde+x"), then written out without
  // an exponent. to_chars never looks at the C locale. The shortest digits
  // that read back as value are those 15 digits without their trailing
  // zeros when there are at most 15 of them (15 digits step wider than a
  // double does, so no other 15-digit number is nearer); only longer ones
  // are rounded to 15.
  char sci[32];
  auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  size_t shortest = 0;
  for (const char* q = sci; *q != 'e'; ++q) shortest += *q >= '0' && *q <= '9';
  // Below the smallest normal double the steps are wider than 15 digits, so the shortest form may
  // differ from the 15-digit one and is replaced even when it is short. Precision 14 means one
  // digit before the point and 14 after, which also keeps the count within digits.
  if (shortest > 15 || std::abs(value) < std::numeric_limits<double>::min())
    res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[16];
  size_t count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;
  // from_chars accepts a minus but no leading plus, so a plus after the e is stepped over.
  std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, res.ptr, exponent);
  const int point = exponent + 1;  // digits before the decimal point
  std::string out;
  out.reserve(static_cast<size_t>(std::abs(point)) + count + 3);
  if (negative) out.push_back('-');
  // 1.5e-7 has digits 15 and point -6, which gives "0.", six zeros and 15. In the next branch 1e20
  // has the single digit 1 and point 21, so 20 zeros follow it.
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, count);
  } else if (static_cast<size_t>(point) >= count) {
    out.append(digits, count);
    out.append(static_cast<size_t>(point) - count, '0');
  } else {
    out.append(digits, static_cast<size_t>(point));
    out.push_back('.');
    out.append(digits + point, count - static_cast<size_t>(point));
  }
  return out;
}

// The longest int64_t text has 20 characters, so the buffer always suffices and the error code
// needs no check.
std::string IntToStr(int64_t value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {
// The result points into the caller's text and is valid only as long as that is. The unsigned
// casts keep UTF-8 bytes, which are negative where char is signed, from counting as blanks.
std::string_view TrimView(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}
}  // namespace

// Takes the same steps as StrToInt, so true means StrToInt will not throw on this text. A number
// beyond int64_t gives false.
bool IsWholeNumber(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return !t.empty() && ec == std::errc() && p == t.data() + t.size();
}

int64_t StrToInt(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The end check refuses trailing characters, as in "12a". Overflow throws the same exception
  // type as malformed text, so StrToIntDef covers both.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

// Always takes "." as the decimal point, whatever the locale, and also reads exponent forms such
// as 1.5e3.
double StrToFloat(std::string_view text) {
  std::string_view t = TrimView(text);
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

int64_t StrToIntDef(std::string_view text, int64_t fallback) {
  try {
    return StrToInt(text);
  } catch (const std::invalid_argument&) {
    return fallback;
  }
}

double StrToFloatDef(std::string_view text, double fallback) {
  try {
    return StrToFloat(text);
  } catch (const std::invalid_argument&) {
    return fallback;
  }
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimRight(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(0, e));
}

// Changes ASCII letters only, so the length stays the same and multi-byte characters are
// untouched. SameText therefore treats accented letters of different case as different.
std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && UpperCase(a) == UpperCase(b); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Counts bytes and can cut a multi-byte character in two; Utf8Left counts characters instead.
std::string LeftStr(std::string_view text, size_t count) { return std::string(text.substr(0, count)); }

std::string Utf8Left(std::string_view text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes are passed over, so a cut falls only where a new character begins. With
    // count 1, a two-byte character followed by "a" returns both bytes of the first.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return std::string(text.substr(0, i));
    ++chars;
  }
  return std::string(text);
}

std::string RightStr(std::string_view text, size_t count) {
  // Returning the whole text first also keeps the unsigned subtraction from wrapping.
  return count >= text.size() ? std::string(text) : std::string(text.substr(text.size() - count));
}

// The width is in bytes, and text that is already as wide is returned uncut.
std::string PadLeft(std::string_view text, char pad, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) >= width) return out;
  return std::string(static_cast<size_t>(width) - out.size(), pad) + out;
}

namespace {
// Only the exact value "N" removes blanks inside the text; with anything else just the ends are
// trimmed. "a b " gives "ab" with "N" and "a b" otherwise.
std::string Collect(std::string_view text, std::string_view keep_blanks) {
  std::string out;
  bool drop = keep_blanks == "N";
  for (char c : text) {
    if (drop && static_cast<unsigned char>(c) <= ' ') continue;
    out.push_back(c);
  }
  return Trim(out);
}
}  // namespace

// Splits at the first delimiter: "a=b=c" gives "a" here and "b=c" from StrAfter. Without a
// delimiter this returns the whole text and StrAfter returns nothing.
std::string StrBefore(std::string_view text, char delimiter, std::string_view keep_blanks) {
  size_t p = text.find(delimiter);
  return Collect(p == std::string_view::npos ? text : text.substr(0, p), keep_blanks);
}

std::string StrAfter(std::string_view text, char delimiter, std::string_view keep_blanks) {
  size_t p = text.find(delimiter);
  if (p == std::string_view::npos) return "";
  return Collect(text.substr(p + 1), keep_blanks);
}

// Only a space ends the word. Control characters, tabs included, are dropped without ending it,
// and a leading space gives an empty result.
std::string FirstWord(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') break;
    if (static_cast<unsigned char>(c) < ' ') continue;
    out.push_back(c);
  }
  return out;
}

// The sign of digits is ignored, so 2 and -2 both mean two decimals. 0.125 at two decimals scales
// to 12.5, rounds to the even 12 and returns 0.12.
double RoundDecimals(int digits, double value) {
  int n = digits < 0 ? -digits : digits;
  if (n > 20) throw std::out_of_range("RoundDecimals: digits out of range");
  long double scale = std::pow(10.0L, n);
  long double scaled = static_cast<long double>(value) * scale;
  long double rounded = std::nearbyint(scaled);  // default rounding mode: halves to even
  return static_cast<double>(rounded / scale);
}

int64_t TimeToSeconds(std::string_view time) {
  std::string t = Trim(time);
  // Blank text counts as 0 seconds, while text without a colon throws. 01:02:03 gives 3600 + 120 +
  // 3 = 3723.
  if (t.empty()) return 0;
  size_t colon = t.find(':');
  if (colon == std::string::npos) throw std::invalid_argument("'" + t + "' is not a valid time");
  int64_t h = StrToInt(t.substr(0, colon));
  int64_t m = StrToInt(t.substr(colon + 1, 2));
  int64_t s = StrToInt(RightStr(t, 2));
  return h * 3600 + m * 60 + s;
}

// Accepts "/" or "-" as long as both separators match. The outputs may already be overwritten when
// it returns false, for example for month 13.
bool ParseDate(std::string_view text, int& year, int& month, int& day) {
  std::string t = Trim(text);
  if (t.size() != 10 || (t[4] != '/' && t[4] != '-') || t[7] != t[4]) return false;
  if (!IsWholeNumber(t.substr(0, 4)) || !IsWholeNumber(t.substr(5, 2)) || !IsWholeNumber(t.substr(8, 2))) return false;
  year = static_cast<int>(StrToInt(t.substr(0, 4)));
  month = static_cast<int>(StrToInt(t.substr(5, 2)));
  day = static_cast<int>(StrToInt(t.substr(8, 2)));
  if (month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= max;
}

namespace {
// Days since 1970-01-01 (proleptic Gregorian), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // An era is 400 years, or 146097 days. The adjustment makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: April is month 1 there, and (153 + 2) / 5 gives the 31 days of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count from 1 March of year 0 to 1970-01-01, so that date comes out as 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
  // era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the next calendar year, undoing the shift in DaysFromCivil.
  y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

// Expects a real date, such as ParseDate accepts; days may be negative. 2024/02/28 plus 2 gives
// 2024/03/01.
std::string AddDays(int year, int month, int day, int days) {
  int64_t z = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + days;
  int y, m, d;
  CivilFromDays(z, y, m, d);
  return PadLeft(std::to_string(y), '0', 4) + "/" + PadLeft(std::to_string(m), '0', 2) + "/" +
         PadLeft(std::to_string(d), '0', 2);
}

}  // namespace tarvo
