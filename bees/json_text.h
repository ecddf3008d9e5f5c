// The JSON text the platform is sent, and reading text out of its replies.
//
// JsonText writes a value compactly (no blanks, no line breaks), object
// members in the order they were added (ordered_json), strings with `"` and
// `\` escaped, every character below 32 and every character above 127 as a
// \u escape of four lower-case hexadecimal digits (characters beyond U+FFFF as
// a surrogate pair), so the text is plain ASCII; character 127 and "/" stay as
// they are. Whole numbers are written in decimal digits, other numbers in the
// general form of FloatToStr (at most 15 significant digits, no exponent: 12.0
// gives "12"). It raises std::invalid_argument for text that is not valid
// UTF-8 and for a number that is not finite; nothing is written then.
//
// GetJSONStr reads the value at a dotted path ("a.b", "list[2].name") as
// text: strings as they are, numbers and Booleans in their JSON form. It
// raises std::runtime_error "Value '<path>' not found" for a missing path and
// "Conversion from <type> to string is not supported" for null, objects and
// arrays.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bees/json_fwd.h"

namespace tarvo::bees {

std::string JsonText(const Json& value);
// Why value cannot be sent to the platform, or "" when it can: the first
// text (member value or name) that holds a NUL character or is no valid
// UTF-8, named by its path ("[0].order.orderNumber").
std::string UnsendableText(const Json& value);
// A JSON number whose text is exactly text ("31.50", as a column holds it);
// when text is no plain decimal number (digits, one optional "-" before and
// one "." between), the number value instead.
Json NumberLiteral(const std::string& text, double value);
std::string GetJSONStr(const Json& value, const std::string& path);

}  // namespace tarvo::bees
