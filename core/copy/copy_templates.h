// What the copy engine and its definition check share: the trigger fields a
// definition names as {Key}, the fields an offline-till request carries, and
// the reading of {Name} templates and key lists.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/copy_def.h"
#include "core/globals.h"

namespace tarvo::copy_detail {

// The trigger fields a definition names as {Key}.
const std::map<std::string, std::string TTriggerRecord::*>& TriggerFields();

// The fields an offline-till request can carry over from the trigger.
const std::map<std::string, std::string TOtlTrigRequest::*>& TillFields();

// Calls name(Name) for every {Name} of text and literal(part) for the text
// between them.
template <typename Name, typename Literal>
void ScanTemplate(std::string_view text, Name name, Literal literal) {
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      literal(text.substr(i));
      return;
    }
    size_t close = text.find('}', open);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed placeholder in: " + std::string(text));
    literal(text.substr(i, open - i));
    name(std::string(text.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
}

// Names of a key list ("[CO], [WH]"), trimmed.
std::vector<std::string> KeyNames(std::string_view list);

}  // namespace tarvo::copy_detail
