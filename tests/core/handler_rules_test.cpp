// House rules of the handler folders, checked on their source text: no
// WHERE written by hand (the toolkit composes them; copy definitions write
// {Key} placeholders only), no mutable state at namespace scope, and in the
// folders whose handlers take their row, no process-wide trigger or result
// record and no SQL batch named (a handler gets its row and records as
// arguments and runs its own unit of work).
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

// A process-wide trigger or result record, or the SQL batches and their
// routines, named in code.
bool NamesProcessRecord(const std::string& line) {
  static const std::regex name(
      R"re(\b(RemoteTrigger|LocalTrigger|RangeRequest|KitCostCalc|ComboPerc|SQLMemo[12]|AddSQL[12]|ClearSQL[12]|)re"
      R"re(zel_ExecSQL|rem_ExecSQL|cmn_ExecSQL)\b)re");
  return std::regex_search(line, name);
}

// Every handler folder.
constexpr const char* kHandlerFolders[] = {"masters", "globalstock", "documents", "bees"};
// The folders whose handlers take their row and batch through a local unit
// of work (a folder joins once its handlers do).
constexpr const char* kRowArgumentFolders[] = {"masters", "globalstock", "documents", "bees"};

template <size_t N>
std::vector<std::string> Findings(bool (*rule)(const std::string&), const char* const (&folders)[N]) {
  std::vector<std::string> found;
  const std::filesystem::path root(TARVO_SOURCE_DIR);
  for (const char* folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        if (rule(line))
          found.push_back(std::filesystem::relative(entry.path(), root).string() + ":" + std::to_string(number) + ": " +
                          line);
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

  EXPECT_TRUE(NamesProcessRecord("  const TTriggerRecord& t = RemoteTrigger;"));
  EXPECT_TRUE(NamesProcessRecord("  if (LocalTrigger.Status == \"9\") return true;"));
  EXPECT_TRUE(NamesProcessRecord("  RangeRequest.ErrorText = text;"));
  EXPECT_TRUE(NamesProcessRecord("  return KitCostCalc.ErrorMessage;"));
  EXPECT_TRUE(NamesProcessRecord("  ComboPerc = TComboPerc{};"));
  EXPECT_TRUE(NamesProcessRecord("  AddSQL1(sql);"));
  EXPECT_TRUE(NamesProcessRecord("  SQLMemo2.clear();"));
  EXPECT_TRUE(NamesProcessRecord("  if (!zel_ExecSQL(1)) return false;"));
  EXPECT_TRUE(NamesProcessRecord("  return rem_ExecSQL(2);"));
  EXPECT_FALSE(NamesProcessRecord("bool tvorg_UpdateRange(TRangeRequest& request);"));
  EXPECT_FALSE(NamesProcessRecord("  TKitCostCalc kit;"));
  EXPECT_FALSE(NamesProcessRecord("bool scmb_CalcComboPerc(int64_t ComboNo, TComboPerc& result);"));
  EXPECT_FALSE(NamesProcessRecord("constexpr const char* kProgram = \"SysSTKCalcComboPerc\";"));
  EXPECT_FALSE(NamesProcessRecord("  if (!RunUnitOfWork(Database::kStore, {batch})) return false;"));
}

TEST(HandlerRules, NoHandWrittenWhere) {
  const std::vector<std::string> found = Findings(HandWrittenWhere, kHandlerFolders);
  EXPECT_TRUE(found.empty()) << "compose with AppendWhere / WhereSql:\n" << Joined(found);
}

TEST(HandlerRules, NoFileScopeState) {
  const std::vector<std::string> found = Findings(FileScopeState, kHandlerFolders);
  EXPECT_TRUE(found.empty()) << "keep it in ProcessState or in locals:\n" << Joined(found);
}

TEST(HandlerRules, HandlersTakeTheirRowAndRunTheirOwnWork) {
  const std::vector<std::string> found = Findings(NamesProcessRecord, kRowArgumentFolders);
  EXPECT_TRUE(found.empty()) << "take the row and the records as arguments, batch into a WorkPart:\n" << Joined(found);
}

}  // namespace
}  // namespace tarvo
