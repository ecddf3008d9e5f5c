// What the parts of the copy engine share: the trigger fields a definition
// names as {Key}, the fields an offline-till request carries, the reading of
// {Name} templates and key lists, and the binding of keys into statements
// and texts.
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

using Keys = CopyKeyValues;

// The login's keys a definition names like a trigger key: {StockBranch}
// and {DebtorBranch}, the branches keeping the login company's stock and
// debtor rows (StockBranch(), DebtorBranch()).
const std::vector<std::string>& LoginKeyNames();

// The trigger keys of a record, with the login's keys.
Keys TriggerKeys(const TTriggerRecord& t);
// The value of key name; raises std::invalid_argument for an unknown key.
const std::string& KeyValue(const Keys& keys, const std::string& name);
// SQL: every key as a string literal.
std::string BindSQL(std::string_view text, const Keys& keys);
// Outcome texts: keys and extras as they are.
std::string BindText(std::string_view text, const Keys& keys, const Keys& extras);

}  // namespace tarvo::copy_detail
