/*
 * Turns the texts of a copy definition into what the engine runs and shows. ParseColumns splits a
 * column list into CopyColumn entries, and KeyNames reuses it to get bare names. TriggerKeys
 * gathers a record's fields and the login's branches into one key map, from which BindSQL and
 * BindText fill {Name} templates through the shared Expand. A malformed list or an unknown key
 * raises std::invalid_argument.
 */
#include "core/copy/copy_templates.h"

#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo {

namespace copy_detail {

const std::map<std::string, std::string TTriggerRecord::*>& TriggerFields() {
  static const std::map<std::string, std::string TTriggerRecord::*> fields = [] {
    std::map<std::string, std::string TTriggerRecord::*> m;
    // Each name maps to a member pointer rather than a value, so one map built on the first call
    // serves every record.
    for (const TriggerColumn& c : kTriggerColumns) m[c.name] = c.field;
    return m;
  }();
  return fields;
}

const std::map<std::string, std::string TOtlTrigRequest::*>& TillFields() {
  using R = TOtlTrigRequest;
  static const std::map<std::string, std::string R::*> fields = {
      {"StockCode", &R::StockCode}, {"LinkCode", &R::LinkCode}, {"Description1", &R::Description1},
      {"PriceCode", &R::PriceCode}, {"Account", &R::Account},   {"Text1", &R::Text1}};
  return fields;
}

std::vector<std::string> KeyNames(std::string_view list) {
  std::vector<std::string> out;
  // The target is kept as written, so "[CO], [WH]" gives "[CO]" and "[WH]" with their brackets. An
  // empty list gives no names.
  for (const CopyColumn& c : ParseColumns(list)) out.push_back(c.target);
  return out;
}

namespace {

// Replaces every {Name} of text by render(Name).
template <typename Render>
std::string Expand(std::string_view text, Render render) {
  std::string out;
  out.reserve(text.size() + 32);
  ScanTemplate(
      text, [&](const std::string& name) { out += render(name); }, [&](std::string_view part) { out += part; });
  return out;
}

}  // namespace

const std::vector<std::string>& LoginKeyNames() {
  static const std::vector<std::string> names = {"StockBranch", "DebtorBranch"};
  return names;
}

// The values are copied, so the keys do not follow later changes to the record. The login's keys
// are set last and replace a trigger column of the same name.
Keys TriggerKeys(const TTriggerRecord& t) {
  Keys keys;
  for (const auto& [name, field] : TriggerFields()) keys[name] = t.*field;
  keys["StockBranch"] = StockBranch();
  keys["DebtorBranch"] = DebtorBranch();
  return keys;
}

// The reference points into keys and is good only as long as that map is.
const std::string& KeyValue(const Keys& keys, const std::string& name) {
  auto it = keys.find(name);
  if (it == keys.end()) throw std::invalid_argument("copy definition names an unknown key {" + name + "}");
  return it->second;
}

std::string BindSQL(std::string_view text, const Keys& keys) {
  // A filled-in value is not scanned again, so braces inside a key's value stay plain text. {=A}
  // gives the quoted text A without a key lookup.
  return Expand(text, [&](const std::string& name) {
    // {=text} is a constant of the definition, quoted like every value.
    return QuotedStr(!name.empty() && name[0] == '=' ? name.substr(1) : KeyValue(keys, name));
  });
}

std::string BindText(std::string_view text, const Keys& keys, const Keys& extras) {
  return Expand(text, [&](const std::string& name) {
    // Extras are looked up first and win over a key of the same name; a name in neither raises
    // through KeyValue.
    auto it = extras.find(name);
    return it != extras.end() ? it->second : KeyValue(keys, name);
  });
}

}  // namespace copy_detail

// Each item reads name[:reading][=value]. "[Qty]:f=@Qty, Note='a,b'" gives target "[Qty]" with
// source "Qty", read as a float from trigger field Qty, then Note with the constant a,b. An empty
// item between two commas raises, but a list ending right at its comma is accepted.
std::vector<CopyColumn> ParseColumns(std::string_view spec) {
  std::vector<CopyColumn> out;
  size_t i = 0;
  while (i < spec.size()) {
    size_t comma = spec.find(',', i);
    // A constant may hold a comma: it ends at its closing quote.
    size_t quote = spec.find('\'', i);
    // With no comma left, comma is npos, the largest size_t, so a constant in the last item passes
    // this test too and is checked for its closing quote.
    if (quote != std::string_view::npos && quote < comma) {
      size_t end = spec.find('\'', quote + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed constant in column list");
      comma = spec.find(',', end);
    }
    std::string item = Trim(spec.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    i = comma == std::string_view::npos ? spec.size() : comma + 1;
    if (item.empty()) throw std::invalid_argument("empty column in column list");
    CopyColumn c;
    // The first '=' splits the item, so a constant may itself contain one.
    size_t eq = item.find('=');
    std::string name = eq == std::string::npos ? item : Trim(item.substr(0, eq));
    if (eq != std::string::npos) {
      std::string v = Trim(item.substr(eq + 1));
      if (v.size() > 1 && v[0] == '@') {
        c.origin = CopyColumn::Origin::kTrigger;
        c.value = v.substr(1);
      } else if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        c.origin = CopyColumn::Origin::kConstant;
        // Only the outer quotes go; '' gives an empty constant.
        c.value = v.substr(1, v.size() - 2);
      } else {
        throw std::invalid_argument("bad column value '" + v + "'");
      }
    }
    size_t colon = name.find(':');
    if (colon != std::string::npos) {
      // The reading is not trimmed: ":f" is known, while ": f" raises.
      std::string kind = name.substr(colon + 1);
      name = name.substr(0, colon);
      if (kind == "i")
        c.reading = Reading::kInteger;
      else if (kind == "f")
        c.reading = Reading::kFloat;
      else if (kind == "b")
        c.reading = Reading::kFlag;
      else
        throw std::invalid_argument("bad column reading '" + kind + "'");
    }
    if (name.empty()) throw std::invalid_argument("column without a name in column list");
    c.target = name;
    c.source = name;
    // The source is the name without brackets, while the target keeps them. A bare "[]" is too
    // short to strip and stays as it is.
    if (c.source.size() > 2 && c.source.front() == '[' && c.source.back() == ']')
      c.source = c.source.substr(1, c.source.size() - 2);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace tarvo
