/*
 * Writes JSON values as ASCII text, checks them beforehand and reads single values back out. Write
 * walks a value recursively, and both it and the check decode strings through NextCodePoint, so
 * they agree on what valid UTF-8 is; JsonText raises at the first bad text, while UnsendableText
 * names its path. NumberLiteral keeps a number's digits by storing them as a binary value with a
 * private subtype, which Write copies out raw. Such a value therefore has to be written by
 * JsonText and not by the library's own dump.
 */
#include "bees/json_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/strings.h"

namespace tarvo::bees {

namespace {

// The binary subtype that marks a number literal (NumberLiteral).
constexpr std::uint64_t kNumberLiteral = 0x4E;

void AppendEscape(std::string& out, uint32_t unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

[[noreturn]] void BadText() { throw std::invalid_argument("Invalid UTF-8 text in JSON value"); }

// Decodes the UTF-8 sequence at text[i] (strict: no overlong forms, no
// surrogates, nothing above U+10FFFF) and advances i past it.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  // char may be signed, and a byte above 127 would then turn negative and spoil the shifts and
  // comparisons below.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte in first place matches no pattern and gives 0.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Also catches text cut off inside a character, before a byte past the end is read.
  if (length == 0 || i + length > text.size()) BadText();
  uint32_t cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) BadText();
    // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Smallest code point that needs each length, indexed by length. 0xC0 0x80 decodes to 0, which
  // is below 0x80, and is refused as overlong.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) BadText();
  i += length;
  return cp;
}

void WriteString(std::string& out, std::string_view text) {
  out += '"';
  // The loop has no increment because NextCodePoint moves i on.
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp >= 32 && cp <= 127) {
      out += static_cast<char>(cp);
    } else if (cp <= 0xFFFF) {
      AppendEscape(out, cp);
    } else {
      cp -= 0x10000;
      AppendEscape(out, 0xD800 + (cp >> 10));
      AppendEscape(out, 0xDC00 + (cp & 0x3FF));
    }
  }
  out += '"';
}

// NaN and infinity have no form in JSON, so they are refused.
std::string NumberText(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("Invalid floating point value in JSON value");
  return FloatToStr(value);
}

void Write(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        WriteString(out, it.key());
        out += ':';
        Write(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        Write(out, element);
      }
      out += ']';
      return;
    }
    case Json::value_t::string:
      WriteString(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      out += NumberText(value.get<double>());
      return;
    case Json::value_t::null:
      out += "null";
      return;
    case Json::value_t::binary:
      // Only the subtype set by NumberLiteral is written, without quotes or escapes. Other binary
      // values fall through to the exception at the end.
      if (value.get_binary().has_subtype() && value.get_binary().subtype() == kNumberLiteral) {
        out.append(value.get_binary().begin(), value.get_binary().end());
        return;
      }
      break;
    case Json::value_t::discarded:
      break;
  }
  throw std::invalid_argument("JSON value cannot be written as text");
}

bool ValidUtf8(std::string_view text) {
  try {
    for (size_t i = 0; i < text.size();) NextCodePoint(text, i);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

// problem is both the result and the stop signal: the loops go on only while it is empty, so the
// first finding in member order is kept. The path grows with each level, for example "order",
// "order.lines", "order.lines[1]".
void FindUnsendable(const Json& value, const std::string& path, std::string& problem) {
  auto check = [&problem](std::string_view text, const std::string& what) {
    // NUL needs its own test because it is valid UTF-8 and would pass the other one.
    if (text.find('\0') != std::string_view::npos)
      problem = what + " holds a NUL character: " + PrintableText(Utf8Left(text, 60));
    else if (!ValidUtf8(text))
      problem = what + " is no valid UTF-8 text";
  };
  if (value.is_string()) {
    check(value.get_ref<const std::string&>(), "the text of " + path);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end() && problem.empty(); ++it) {
      const std::string name = path.empty() ? it.key() : path + "." + it.key();
      check(it.key(), "the member name " + PrintableText(name));
      if (problem.empty()) FindUnsendable(it.value(), name, problem);
    }
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size() && problem.empty(); ++i)
      FindUnsendable(value[i], path + "[" + std::to_string(i) + "]", problem);
  }
}

}  // namespace

std::string UnsendableText(const Json& value) {
  std::string problem;
  FindUnsendable(value, "", problem);
  return problem;
}

// "31.50" passes: the integer digits end at position 2, the fraction starts at 3 and ends at 5,
// the length of the text. "5.", "1e3" and an empty text fall back to value.
Json NumberLiteral(const std::string& text, double value) {
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t int_start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  // JSON allows no leading zeros, so "0" and "0.5" qualify but "05" does not.
  bool plain = at > int_start && (at - int_start == 1 || text[int_start] != '0');
  if (plain && at < text.size() && text[at] == '.') {
    const size_t frac_start = ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    plain = at > frac_start;
  }
  if (!plain || at != text.size()) return Json(value);
  // The result is of binary type: is_number() is false for it and GetJSONStr refuses to convert
  // it.
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kNumberLiteral);
}

std::string JsonText(const Json& value) {
  std::string out;
  Write(out, value);
  return out;
}

// Walks one step per turn, and at points at the value reached so far. An empty path gives the
// value itself.
std::string GetJSONStr(const Json& value, const std::string& path) {
  const Json* at = &value;
  auto not_found = [&] { return std::runtime_error("Value '" + path + "' not found"); };
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '.') {
      ++i;
      continue;
    }
    if (path[i] == '[') {
      size_t close = path.find(']', i);
      if (close == std::string::npos || !at->is_array()) throw not_found();
      // An index that is not a number becomes -1 and is reported as not found, like one past the
      // end.
      int64_t index = StrToIntDef(path.substr(i + 1, close - i - 1), -1);
      if (index < 0 || static_cast<size_t>(index) >= at->size()) throw not_found();
      at = &(*at)[static_cast<size_t>(index)];
      i = close + 1;
      continue;
    }
    size_t end = path.find_first_of(".[", i);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(i, end - i);
    // The name is tested first because reading a missing member of a const object through [] is
    // undefined.
    if (!at->is_object() || !at->contains(name)) throw not_found();
    at = &(*at)[name];
    i = end;
  }
  if (at->is_string()) return at->get<std::string>();
  if (at->is_number() || at->is_boolean()) return JsonText(*at);
  throw std::runtime_error(std::string("Conversion from ") + at->type_name() + " to string is not supported");
}

}  // namespace tarvo::bees
