// Two house rules of the handler folders, checked on their source text: no
// WHERE written by hand (the toolkit composes them; copy definitions write
// {Key} placeholders only) and no mutable state at namespace scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// A string literal with WHERE whose conditions are not all {Key}
// placeholders: the value is spliced in or written in.
bool HandWrittenWhere(const std::string& line) {
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  static const std::regex comparison(R"re((<>|<=|>=|=|<|>)\s*(\S*))re");
  for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
    const std::string text = (*m)[1];
    const size_t where = text.find("WHERE");
    if (where == std::string::npos) continue;
    const std::string conditions = text.substr(where);
    std::sregex_iterator c(conditions.begin(), conditions.end(), comparison);
    if (c == end) return true;
    for (; c != end; ++c)
      if (!(*c)[2].str().starts_with("{")) return true;
  }
  return false;
}

// A variable defined at namespace scope that is not const.
bool FileScopeState(const std::string& line) {
  static const std::regex variable(
      R"re(^(?!(inline\s+)?(static\s+)?(const|constexpr)\b)(?!(using|namespace|struct|class|enum|template|typedef|extern|return|friend)\b))re"
      R"re((static\s+|inline\s+)?[A-Za-z_][\w:<>,\s*&]*[\s*&]+[A-Za-z_]\w*\s*((=[^=].*|\{.*\}|\[[^\]]*\])?;|(=\s*)?\{)\s*$)re");
  return std::regex_match(line, variable);
}

std::vector<std::string> Findings(bool (*rule)(const std::string&)) {
  std::vector<std::string> found;
  const std::filesystem::path root(TARVO_SOURCE_DIR);
  for (const char* folder : {"masters", "globalstock", "documents", "bees"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        if (rule(line))
          found.push_back(std::filesystem::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                          ": " + line);
      }
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(HandlerRules, RulesSeeWhatTheyForbid) {
  EXPECT_TRUE(HandWrittenWhere(R"(  sql += " WHERE TradingBranch = " + QuotedStr("Y");)"));
  EXPECT_TRUE(HandWrittenWhere(R"(  "SELECT x FROM t WHERE [CO] = :P0 AND [Branch] = {Branch}")"));
  EXPECT_TRUE(HandWrittenWhere(R"(  std::string where = "WHERE ";)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  .where = "WHERE [CO] = {CO} AND [Branch] = {Branch}",)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  d.close = {"UPDATE H SET [Status] = {=C} WHERE [RecId] = {Target}"};)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  return "SELECT * FROM t" + WhereSql(keys);)"));

  EXPECT_TRUE(FileScopeState("inline TKitCostCalc KitCostCalc;"));
  EXPECT_TRUE(FileScopeState("static int calls = 0;"));
  EXPECT_TRUE(FileScopeState("std::map<std::string, int> seen;"));
  EXPECT_TRUE(FileScopeState("std::vector<std::string> names = {"));
  EXPECT_FALSE(FileScopeState("inline constexpr int kMaxOrderPages = 20;"));
  EXPECT_FALSE(FileScopeState("const char* const kName = \"x\";"));
  EXPECT_FALSE(FileScopeState("bool svexa_stkms_Process();"));
  EXPECT_FALSE(FileScopeState("  int local = 0;"));
  EXPECT_FALSE(FileScopeState("using Json = nlohmann::json;"));
  EXPECT_FALSE(FileScopeState("struct DeRange {"));
  EXPECT_FALSE(FileScopeState("namespace stkms {"));
}

TEST(HandlerRules, NoHandWrittenWhere) {
  const std::vector<std::string> found = Findings(HandWrittenWhere);
  EXPECT_TRUE(found.empty()) << "compose with AppendWhere / WhereSql:\n" << Joined(found);
}

TEST(HandlerRules, NoFileScopeState) {
  const std::vector<std::string> found = Findings(FileScopeState);
  EXPECT_TRUE(found.empty()) << "keep it in ProcessState or in locals:\n" << Joined(found);
}

// A line that names one of the passes' trigger records.
bool NamesPassRecord(const std::string& line) {
  static const std::regex name(R"re(\b(LocalTrigger|RemoteTrigger)\b)re");
  return std::regex_search(line, name);
}

// The order exchange serves the row it is handed: its files never name the
// passes' records, not even in a comment.
TEST(HandlerRules, OrderExchangeServesTheRowItIsGiven) {
  EXPECT_TRUE(NamesPassRecord(R"(  keys.Text("CO", LocalTrigger.CO);)"));
  EXPECT_TRUE(NamesPassRecord("  return FailRow(RemoteTrigger, text);"));
  EXPECT_TRUE(NamesPassRecord("// copies the row into LocalTrigger"));
  EXPECT_FALSE(NamesPassRecord(R"(  keys.Text("CO", row.CO);)"));
  EXPECT_FALSE(NamesPassRecord("  UpdateLocalTrigger(t.Status, outcome, t.RecID);"));
  EXPECT_FALSE(NamesPassRecord("  TTriggerRecord& row = LocalTriggers[0];"));

  std::vector<std::string> found;
  const std::filesystem::path root(TARVO_SOURCE_DIR);
  for (const char* file : {"bees/orders.h", "bees/orders.cpp", "bees/orders_register.cpp", "bees/order_writer.cpp",
                           "bees/order_status.cpp", "bees/order_model.h", "bees/order_model.cpp", "bees/dates.h",
                           "bees/dates.cpp", "bees/guids.h", "bees/guids.cpp"}) {
    std::ifstream in(root / file);
    ASSERT_TRUE(in.is_open()) << file << " is gone: name the order exchange's files here";
    std::string line;
    for (int number = 1; std::getline(in, line); ++number)
      if (NamesPassRecord(line)) found.push_back(std::string(file) + ":" + std::to_string(number) + ": " + line);
  }
  EXPECT_TRUE(found.empty()) << "use the row handed to Process:\n" << Joined(found);
}

}  // namespace
}  // namespace tarvo
