// House rules of the handler folders, checked on their source text: no
// WHERE, INSERT, UPDATE or DELETE written by hand (the toolkit composes them;
// copy definitions write {Key} placeholders only), no SELECT written by hand
// (the select composer), no construct the dialect writes, no result field
// read by a reader of the file's own, no outage code, no mutable state at
// namespace scope, and in the folders whose handlers take their row, no
// process-wide trigger or result record and no SQL batch named (a handler
// gets its row and records as arguments and runs its own unit of work).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace tarvo {
namespace {

// True when test holds for a string literal of the line.
bool AnyLiteral(const std::string& line, const std::function<bool(const std::string& text)>& test) {
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m)
    if (test((*m)[1])) return true;
  return false;
}

// Some value of the text's comparisons or assignments is no {Key}
// placeholder, or it has none: a value spliced in or written in.
bool ValueWrittenIn(const std::string& text) {
  static const std::regex comparison(R"re((<>|<=|>=|=|<|>)\s*(\S*))re");
  std::sregex_iterator c(text.begin(), text.end(), comparison), end;
  if (c == end) return true;
  for (; c != end; ++c)
    if (!(*c)[2].str().starts_with("{")) return true;
  return false;
}

// A string literal with WHERE whose conditions are not all {Key}
// placeholders.
bool HandWrittenWhere(const std::string& line) {
  return AnyLiteral(line, [](const std::string& text) {
    const size_t where = text.find("WHERE");
    return where != std::string::npos && ValueWrittenIn(text.substr(where));
  });
}

// A write written by hand: a string literal with INSERT INTO, UPDATE ... SET
// or DELETE FROM whose values are not all {Key} placeholders (a copy
// definition's template).
bool HandWrittenWrite(const std::string& line) {
  static const std::regex write(R"re(\bINSERT\s+INTO\b|\bUPDATE\s+\S+\s+SET\b|\bDELETE\s+FROM\b)re");
  return AnyLiteral(line,
                    [](const std::string& text) { return std::regex_search(text, write) && ValueWrittenIn(text); });
}

// A read written by hand: a string literal with SELECT (the select composer
// writes every read).
bool HandWrittenSelect(const std::string& line) {
  static const std::regex select(R"re(\bSELECT\b)re");
  return AnyLiteral(line, [](const std::string& text) { return std::regex_search(text, select); });
}

// A construct the dialect writes (db::Dialect): the no-lock hint, the
// conditional update or insert, a row limit, a procedure call, the session
// id or the server's clock, written in a string literal.
bool DialectConstruct(const std::string& line) {
  static const std::regex construct(
      R"re(NOLOCK|\bIF\s+(NOT\s+)?EXISTS\b|\bTOP\s*\(|\bLIMIT\s+\d|\bEXEC\b|@@SPID|\bGETDATE\s*\(|current_timestamp)re",
      std::regex::icase);
  return AnyLiteral(line, [](const std::string& text) { return std::regex_search(text, construct); });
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

// A reader of a result field written in the file instead of the toolkit's
// (TextOf, WholeOf, FloatOf, FlagOf, ResultRow, FieldText): a db::Field read
// by hand, a function of rows, row and column, or a function of one column
// that only hands a field on.
bool FileLocalReader(const std::string& line) {
  static const std::regex by_hand(R"re(\.As(String|Integer|Float|Boolean)\s*\(\s*\))re");
  static const std::regex rows_row_column(
      R"re(\(\s*const\s+db::ResultSet\s*&\s*\w*\s*,\s*(size_t|int)\s+\w+\s*,\s*)re"
      R"re((const\s+char\s*\*|const\s+std::string\s*&|std::string_view)\s*\w+\s*[,)])re");
  static const std::regex hands_on(
      R"re(\(\s*(const\s+char\s*\*|const\s+std::string\s*&|std::string_view)\s*\w+\s*\)\s*(const\s*)?\{\s*return\s+)re"
      R"re((TextOf|WholeOf|FloatOf|FlagOf|FieldText|[\w.]+(\.|->)(Get|Text|Whole|Float|Flag))\s*\()re");
  return std::regex_search(line, by_hand) || std::regex_search(line, rows_row_column) ||
         std::regex_search(line, hands_on);
}

// Outage code: an outage named or a database error caught. RunOrReport,
// CallOrFail and RaiseOutageMet (the toolkit) let outages through; the
// platform client may only note one (OutageLatch::Note).
bool OutageCode(const std::string& line) {
  static const std::regex code(
      R"re(\bIsOutage\b|catch\s*\(\s*(const\s+)?(tarvo::)?db::DbError\b|OutageLatch::(Tripped|Error|Reset|FirstNotice)\b)re");
  return std::regex_search(line, code);
}

// The stock or debtor branch taken by hand: StockBranch / DebtorBranch (the
// toolkit) are the one rule of which branch keeps those rows.
bool BranchByHand(const std::string& line) {
  static const std::regex by_hand(R"re(\bSessionContext\.SH(STK|DEB)\b)re");
  return std::regex_search(line, by_hand);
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

// No line of the folders breaks the rule; advice says what to do instead.
template <size_t N>
void ExpectNone(bool (*rule)(const std::string&), const char* const (&folders)[N], const char* advice) {
  const std::vector<std::string> found = Findings(rule, folders);
  EXPECT_TRUE(found.empty()) << advice << ":\n" << Joined(found);
}

TEST(HandlerRules, RulesSeeWhatTheyForbid) {
  EXPECT_TRUE(HandWrittenWhere(R"(  sql += " WHERE TradingBranch = " + QuotedStr("Y");)"));
  EXPECT_TRUE(HandWrittenWhere(R"(  "SELECT x FROM t WHERE [CO] = :P0 AND [Branch] = {Branch}")"));
  EXPECT_TRUE(HandWrittenWhere(R"(  std::string where = "WHERE ";)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  .where = "WHERE [CO] = {CO} AND [Branch] = {Branch}",)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  d.close = {"UPDATE H SET [Status] = {=C} WHERE [RecId] = {Target}"};)"));
  EXPECT_FALSE(HandWrittenWhere(R"(  return "SELECT * FROM t" + WhereSql(keys);)"));

  EXPECT_TRUE(HandWrittenWrite(R"(  batch.Add("DELETE FROM STKKitMaster " + WhereSql(ItemKeys(t)));)"));
  EXPECT_TRUE(HandWrittenWrite(R"(  parts[2].Add("UPDATE STKCprHdr SET PromoImage = :imgBlob" + where);)"));
  EXPECT_TRUE(HandWrittenWrite(R"x(  sql = "INSERT INTO T ( [CO] ) VALUES ( " + QuotedStr(co) + ")";)x"));
  EXPECT_FALSE(
      HandWrittenWrite(R"(  d.close.statements = {"UPDATE H SET [Status] = {=C} WHERE [RecId] = {Target}"};)"));
  EXPECT_FALSE(HandWrittenWrite(R"(  AuditRecord.FieldDesc = "INSERT/UPDATE STOCK ITEM";)"));
  EXPECT_FALSE(HandWrittenWrite(R"(  AppendDelete(batch.Open(), "STKKitMaster", " " + WhereSql(ItemKeys(t)));)"));

  EXPECT_TRUE(HandWrittenSelect(R"(  return "SELECT * FROM t" + d.NoLock() + WhereSql(keys);)"));
  EXPECT_TRUE(HandWrittenSelect(R"(  std::string sql = "SELECT ";)"));
  EXPECT_TRUE(HandWrittenSelect(R"x(      " AND [Id] IN (SELECT [Id] FROM u)")x"));
  EXPECT_FALSE(HandWrittenSelect(R"(  return Select("[RecID]").From("STKMaster").Where(keys);)"));
  EXPECT_FALSE(HandWrittenSelect(R"(  LogNote("Selected " + name);)"));

  EXPECT_TRUE(DialectConstruct(R"x(  sql += " FROM STKMaster WITH (NOLOCK)";)x"));
  EXPECT_TRUE(DialectConstruct(R"x(  "IF NOT EXISTS (SELECT 1 FROM t" + where + ") INSERT INTO t")x"));
  EXPECT_TRUE(DialectConstruct(R"(  "SELECT TOP(1) [RecID] FROM t")"));
  EXPECT_TRUE(DialectConstruct(R"(  conn.Query("EXEC DEB_Get_BalanceDue :CO");)"));
  EXPECT_TRUE(DialectConstruct(R"(  q.Add("SELECT @@SPID AS SPID");)"));
  EXPECT_FALSE(DialectConstruct(R"(  Select().From("STKMaster").WithoutNoLock().Where(keys))"));
  EXPECT_FALSE(DialectConstruct(R"(  LogNote("Item exists already");)"));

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

  EXPECT_TRUE(FileLocalReader("  k.RecID = rs.Get(0, \"RecID\").AsInteger();"));
  EXPECT_TRUE(FileLocalReader("  return f.IsNull() ? 0.0 : f.AsFloat();"));
  EXPECT_TRUE(FileLocalReader("std::string Text(const db::ResultSet& rs, size_t row, const char* column) {"));
  EXPECT_TRUE(FileLocalReader("int64_t Whole(const db::ResultSet& rows, size_t i, const std::string& c);"));
  EXPECT_TRUE(FileLocalReader("  std::string Text(const char* column) const { return TextOf(rows, i, column); }"));
  EXPECT_TRUE(FileLocalReader("  auto text = [&](const char* column) { return FieldText(h.Get(0, column), kText); };"));
  EXPECT_TRUE(FileLocalReader("  db::Field Get(const std::string& column) const { return rows.Get(row, column); }"));
  EXPECT_TRUE(FileLocalReader("  auto text = [&](const char* column) { return row.Text(column); };"));
  EXPECT_FALSE(FileLocalReader("  k.RecID = WholeOf(rs, 0, \"RecID\");"));
  EXPECT_FALSE(FileLocalReader("  line.units = row.Whole(\"Units\");"));
  EXPECT_FALSE(FileLocalReader("std::string VendorItemId(const db::ResultSet& rows, size_t row);"));
  EXPECT_FALSE(FileLocalReader("Json ColumnTexts(const db::ResultSet& rows, const std::string& column);"));
  EXPECT_FALSE(FileLocalReader("  bool Yes(const char* column) const { return Text(column) == \"Y\"; }"));

  EXPECT_TRUE(OutageCode("    if (e.IsOutage()) throw;"));
  EXPECT_TRUE(OutageCode("    if (db::IsOutage(e)) throw;"));
  EXPECT_TRUE(OutageCode("  } catch (const db::DbError& e) {"));
  EXPECT_TRUE(OutageCode("  } catch (db::DbError& e) {"));
  EXPECT_TRUE(OutageCode("    if (db::OutageLatch::Tripped()) throw db::OutageLatch::Error();"));
  EXPECT_FALSE(OutageCode("    RaiseOutageMet();"));
  EXPECT_FALSE(OutageCode("  } catch (const LookupError& e) {"));
  EXPECT_FALSE(OutageCode("      [&](const db::DbError& e) { FailRow(row, read_error + e.what()); });"));
  EXPECT_FALSE(OutageCode("    db::OutageLatch::Note(db::DbError(r.error_text, db::DbErrorKind::kTransient));"));

  EXPECT_TRUE(BranchByHand(R"(  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHSTK);)"));
  EXPECT_TRUE(BranchByHand("  r.Branch = SessionContext.SHDEB;"));
  EXPECT_FALSE(BranchByHand(R"(  keys.Text("CO", SessionContext.CO).Text("Branch", StockBranch());)"));
  EXPECT_FALSE(BranchByHand("  const std::string co = SessionContext.SHSTKCO;"));
}

TEST(HandlerRules, NoHandWrittenWhere) {
  ExpectNone(HandWrittenWhere, kHandlerFolders, "compose with AppendWhere / WhereSql");
}

TEST(HandlerRules, NoHandWrittenWrite) {
  ExpectNone(HandWrittenWrite, kHandlerFolders, "compose with SqlRow and AppendInsert / AppendUpdate / AppendDelete");
}

TEST(HandlerRules, NoHandWrittenSelect) {
  ExpectNone(HandWrittenSelect, kHandlerFolders, "compose the read with Select");
}

TEST(HandlerRules, NoDialectConstructs) {
  ExpectNone(DialectConstruct, kHandlerFolders, "let the dialect write it (NoLock, AppendUpsert, Top, CallProcedure)");
}

TEST(HandlerRules, NoFileScopeState) {
  ExpectNone(FileScopeState, kHandlerFolders, "keep it in ProcessState or in locals");
}

TEST(HandlerRules, ResultFieldsAreReadByTheToolkitsReaders) {
  ExpectNone(FileLocalReader, kHandlerFolders, "read with TextOf / WholeOf / FloatOf / FlagOf or a ResultRow");
}

TEST(HandlerRules, NoOutageCode) {
  ExpectNone(OutageCode, kHandlerFolders, "let outages through: RunOrReport, CallOrFail, RaiseOutageMet");
}

TEST(HandlerRules, StockAndDebtorBranchesComeFromTheToolkit) {
  ExpectNone(BranchByHand, kHandlerFolders,
             "take the branch of stock rows from StockBranch(), of debtor rows from DebtorBranch()");
}

TEST(HandlerRules, HandlersTakeTheirRowAndRunTheirOwnWork) {
  ExpectNone(NamesProcessRecord, kRowArgumentFolders,
             "take the row and the records as arguments, batch into a WorkPart");
}

}  // namespace
}  // namespace tarvo
