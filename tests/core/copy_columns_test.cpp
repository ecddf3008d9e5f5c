// Column lists of the copy definitions: each item's target, source column,
// reading and origin, and the lists that are refused.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/copy/copy_def.h"

namespace tarvo {
namespace {

// Feeds column-list strings to ParseColumns and compares the outcome as text. Each table row
// carries either the expected columns, flattened by Described into one string, or a fragment of
// the message expected in a std::invalid_argument. The parameterised test takes its branch from
// the error field, so a row that expects a refusal must fill it.
struct ColumnListCase {
  const char* name;
  const char* spec;
  const char* parsed;  // target|source|reading|origin|value per column, ";" between; "" when refused
  const char* error;   // part of the refusal
};

// Without this overload GoogleTest would print the struct as raw bytes in a failure.
void PrintTo(const ColumnListCase& c, std::ostream* os) { *os << c.name; }

// Commas inside quotes belong to the constant, as in 'x, y'. A comma at the very end adds no
// column, but an empty item between two commas is refused.
const ColumnListCase kColumnLists[] = {
    {"Readings", "[CO], [Units]:f, PropNo:i, [Returnable]:b",
     "[CO]|CO|t|row|;[Units]|Units|f|row|;PropNo|PropNo|i|row|;[Returnable]|Returnable|b|row|", ""},
    {"TriggerKeyAndConstant", "[Branch]=@Branch, Source = 'G'",
     "[Branch]|Branch|t|trigger|Branch;Source|Source|t|constant|G", ""},
    {"ConstantHoldingCommas", "[A]='x, y', [B], [C]=',', [D]:i",
     "[A]|A|t|constant|x, y;[B]|B|t|row|;[C]|C|t|constant|,;[D]|D|i|row|", ""},
    {"EmptyConstant", "[LinkCode]='', [WH]", "[LinkCode]|LinkCode|t|constant|;[WH]|WH|t|row|", ""},
    {"TrailingComma", "[CO], [Branch],", "[CO]|CO|t|row|;[Branch]|Branch|t|row|", ""},
    {"UnclosedConstant", "[A]='x, [B]", "", "unclosed constant"},
    {"EmptyItem", "[A], , [B]", "", "empty column"},
    {"BadReading", "[A]:x", "", "bad column reading 'x'"},
    {"BadValue", "[A]=B", "", "bad column value 'B'"},
    {"NoName", ":i", "", "column without a name"},
};

// Writes the fields with bars and no escaping, so a column read from the row ends in a bare bar
// because its value is empty.
std::string Described(const std::vector<CopyColumn>& columns) {
  std::string out;
  for (const CopyColumn& c : columns) {
    if (!out.empty()) out += ";";
    // A reading other than the three tested here comes out as "t".
    const char* reading = c.reading == Reading::kInteger ? "i"
                          : c.reading == Reading::kFloat ? "f"
                          : c.reading == Reading::kFlag  ? "b"
                                                         : "t";
    const char* origin = c.origin == CopyColumn::Origin::kTrigger    ? "trigger"
                         : c.origin == CopyColumn::Origin::kConstant ? "constant"
                                                                     : "row";
    out += c.target + "|" + c.source + "|" + reading + "|" + origin + "|" + c.value;
  }
  return out;
}

class ColumnListTest : public ::testing::TestWithParam<ColumnListCase> {};

TEST_P(ColumnListTest, ParsesOrRefuses) {
  const ColumnListCase& c = GetParam();
  if (*c.error == '\0') {
    EXPECT_EQ(Described(ParseColumns(c.spec)), c.parsed);
    return;
  }
  // The message has to be inspected, so the exception is caught by hand; one of another type
  // escapes and fails the test.
  try {
    ParseColumns(c.spec);
    ADD_FAILURE() << "parsed";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Copy, ColumnListTest, ::testing::ValuesIn(kColumnLists),
                         [](const ::testing::TestParamInfo<ColumnListCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo
