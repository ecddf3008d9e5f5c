// The handler toolkit: statement text on SQL Server, how a failed read is
// reported (and an outage is not), the unit of work on each database, and
// the one reset of the process-wide records.
#include "core/toolkit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/data_modules.h"
#include "core/machine_config.h"
#include "core/strings.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

TEST(Toolkit, StatementTextOnSqlServer) {
  // The expected texts below fix how each kind of value is written: text and integers in quotes, a
  // float in quotes without an exponent, and a flag bare as -1 or 0. kBracketed puts the column
  // names in brackets.
  const db::Dialect& d = db::SqlServer();
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", "A").Int("No", 7);
  SqlRow row(SqlRow::kBracketed);
  row.Text("CO", "A").Int("No", 7).Text("Name", "O'Neil").Float("Qty", 0.000001).Flag("Open", true);
  SqlRow set(SqlRow::kBracketed);
  set.Text("Name", "O'Neil").Flag("Open", false);

  std::string sql;
  AppendInsert(sql, "T", row);
  EXPECT_EQ(sql, "INSERT INTO T ( [CO], [No], [Name], [Qty], [Open] ) VALUES ( 'A','7','O''Neil','0.000001',-1)");
  sql.clear();
  // WhereSql joins the keys with the aligned separator, three blanks before AND, unless kPlainAnd
  // is passed. The last argument is finished SQL and follows the row's own assignments as it is,
  // so its value must already be quoted.
  AppendUpdate(sql, "T", set, WhereSql(keys), "[DTOUser] = 'U'");
  EXPECT_EQ(sql, "UPDATE T SET [Name] = 'O''Neil',[Open] = 0,[DTOUser] = 'U' WHERE [CO] = 'A'   AND [No] = '7'");
  sql.clear();
  AppendDelete(sql, "T", WhereSql(keys, kPlainAnd));
  EXPECT_EQ(sql, "DELETE FROM T WHERE [CO] = 'A' AND [No] = '7'");
  sql.clear();
  // The existence check and the UPDATE use table T, while the INSERT goes to TT. The check selects
  // [RecID] because no probe is given; the next call asks for RecID without brackets.
  AppendUpsert(sql, d, {.table = "T", .keys = keys, .insert = row, .set = &set, .insert_table = "TT"});
  EXPECT_EQ(sql,
            "IF EXISTS ( SELECT [RecID] FROM T WITH (NOLOCK) WHERE [CO] = 'A'   AND [No] = '7' ) UPDATE T SET [Name] = "
            "'O''Neil',[Open] = 0 WHERE [CO] = 'A'   AND [No] = '7' ELSE INSERT INTO TT ( [CO], [No], [Name], [Qty], "
            "[Open] ) VALUES ( 'A','7','O''Neil','0.000001',-1)");
  sql.clear();
  AppendInsertIfMissing(sql, d, {.table = "T", .keys = keys, .insert = row, .and_sep = kPlainAnd, .probe = "RecID"});
  EXPECT_EQ(sql,
            "IF NOT EXISTS ( SELECT RecID FROM T WITH (NOLOCK) WHERE [CO] = 'A' AND [No] = '7' ) INSERT INTO T ( [CO], "
            "[No], [Name], [Qty], [Open] ) VALUES ( 'A','7','O''Neil','0.000001',-1)");
  EXPECT_EQ(InsertSQL("T", {{"[A]", "x"}, {" [B]", "y'"}}, ","), "INSERT INTO T ( [A], [B] ) VALUES ( 'x','y''')");
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", "A").Compare("Status", "<>", "X").Compare("Qty", ">", "0");
  EXPECT_EQ(WhereSql(filter, kPlainAnd), " WHERE [CO] = 'A' AND [Status] <> 'X' AND [Qty] > '0'");
}

// The shared branches as the login loads them (SysBRShare columns as they
// stand): one empty or of blanks is the login branch's own; a CHAR column's
// trailing padding is no part of a branch, leading blanks are.
TEST(Toolkit, SharedBranchesOfBlanksAreTheLoginBranch) {
  struct Case {
    const char* shared;
    const char* branch;
  };
  const Case cases[] = {{"", "01"}, {"   ", "01"}, {"S2", "S2"}, {"S2   ", "S2"}, {" S2", " S2"}, {"S 2 ", "S 2"}};
  SessionContext.Branch = "01";
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + std::string(c.shared) + "]");
    SessionContext.SHSTK = SessionContext.SHDEB = c.shared;
    EXPECT_EQ(StockBranch(), c.branch);
    EXPECT_EQ(DebtorBranch(), c.branch);
  }
  SessionContext.SHSTK = "S2";
  SessionContext.SHDEB = "  ";
  EXPECT_EQ(StockBranch() + "|" + DebtorBranch(), "S2|01");
  // SessionContext is process-wide and a plain TEST has no fixture to clear it, so the branches
  // set here would otherwise reach later tests.
  ResetGlobals();
}

// Keyed rows of one shape and rows that differ from it in one thing each.
// A bound row's text is kept per shape: each must still render as its
// literal form, and the same shape again must give the same text.
struct KeyedShapeCase {
  const char* name;
  bool upsert;
  std::string_view table, insert_table, probe, and_sep;
  bool single_row, both_set;  // both_set: two assignments, else one
  const char* key_op;         // the second key's operator
  const char* sql_value;      // the insert's Qty as SQL text, or null for a value
  const char* name_column;
  const char* code;
};

TEST(Toolkit, KeptShapesTellEveryDifferenceOfText) {
  // Base has to come first, as the later rows are compared with its text. Each of them changes one
  // field of it. OtherValues carries a quote and a question mark inside a value: neither may alter
  // the text or be taken for a parameter when the statement is rendered.
  const KeyedShapeCase cases[] = {
      {"Base", true, "T", "", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Name", "A"},
      {"OtherValues", true, "T", "", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Name", "B'?"},
      {"OtherColumn", true, "T", "", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Title", "A"},
      {"SqlItem", true, "T", "", "[RecID]", kAlignedAnd, false, true, "=", "0", "Name", "A"},
      {"OtherSqlItem", true, "T", "", "[RecID]", kAlignedAnd, false, true, "=", "NULL", "Name", "A"},
      {"Operator", true, "T", "", "[RecID]", kAlignedAnd, false, true, "<>", nullptr, "Name", "A"},
      {"Table", true, "U", "", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Name", "A"},
      {"InsertTable", true, "T", "TT", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Name", "A"},
      {"Probe", true, "T", "", "RecID", kAlignedAnd, false, true, "=", nullptr, "Name", "A"},
      {"AndSeparator", true, "T", "", "[RecID]", kPlainAnd, false, true, "=", nullptr, "Name", "A"},
      {"SingleRow", true, "T", "", "[RecID]", kAlignedAnd, true, true, "=", nullptr, "Name", "A"},
      {"FewerAssignments", true, "T", "", "[RecID]", kAlignedAnd, false, false, "=", nullptr, "Name", "A"},
      {"InsertIfMissing", false, "T", "", "[RecID]", kAlignedAnd, false, true, "=", nullptr, "Name", "A"},
  };
  for (const db::Dialect* d : {&db::SqlServer(), &db::SqliteDialect()}) {
    // Declared inside the dialect loop, so that the texts of one database are not measured against
    // those of the other.
    std::string base_text;
    for (const KeyedShapeCase& c : cases) {
      SCOPED_TRACE(d->Name() + " " + c.name);
      SqlRow keys(SqlRow::kBracketed);
      keys.Text("CO", c.code).Compare("No", c.key_op, "7");
      SqlRow row(SqlRow::kBracketed);
      row.Text("CO", c.code).Int("No", 7).Text(c.name_column, "O'Neil");
      // SQL text is part of the shape, a value is not. With 0 followed by NULL, a cache that
      // ignored the SQL text would render the first one's 0 in the second case and differ from its
      // literal form.
      c.sql_value ? row.Sql("Qty", c.sql_value) : row.Float("Qty", 0.5);
      SqlRow set(SqlRow::kBracketed);
      set.Text(c.name_column, "O'Neil");
      if (c.both_set) set.Flag("Open", false);
      const KeyedRow keyed{.table = c.table,
                           .keys = keys,
                           .insert = row,
                           .set = &set,
                           .and_sep = c.and_sep,
                           .probe = c.probe,
                           .insert_table = c.insert_table,
                           .single_row = c.single_row};
      std::string literal;
      c.upsert ? AppendUpsert(literal, *d, keyed) : AppendInsertIfMissing(literal, *d, keyed);
      std::string texts[2];
      // The first round may have to build the text and the second can take the kept one; both must
      // agree. The X in front shows that the row's text is appended to what the statement already
      // holds.
      for (std::string& text : texts) {
        db::Statement st("X ");
        c.upsert ? AppendUpsert(st, *d, keyed) : AppendInsertIfMissing(st, *d, keyed);
        EXPECT_EQ(st.Render(), "X " + literal);
        text = st.Text();
      }
      EXPECT_EQ(texts[0], texts[1]);
      const std::string_view name = c.name;
      if (name == "Base") base_text = texts[0];
      // SQL Server writes a single row's statement as any other.
      const bool same_text = name == "Base" || name == "OtherValues" || (name == "SingleRow" && d == &db::SqlServer());
      // Checked in both directions: a difference that leaves the text alone must give Base's text,
      // and any other must not.
      EXPECT_EQ(texts[0] == base_text, same_text);
    }
  }
}

class ToolkitTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
  }
  // Runs one fixed read on the store database, so that the tests differ only in the ReadFailure
  // they pass. The text is built from the dialect, which decides whether there is a lock hint.
  static bool Read(db::ResultSet& rows, const ReadFailure& failure) {
    return ReadOrFail(
        Database::kStore, [](const db::Dialect& d) { return "SELECT * FROM SysWH" + d.NoLock(); }, rows, failure);
  }
  std::string File(const std::string& name) const {
    std::ifstream in(dir.File(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ToolkitTest, AFailedReadIsReportedAsTheFailureSays) {
  db::ResultSet rows;
  TTriggerRecord row;
  std::string also;
  EXPECT_TRUE(Read(rows, SqlReadError("SysWH", row)));

  // The injector is armed anew before each read that is to fail. SqlReadError puts its text into
  // the row and the log, with a CR between it and the database's message.
  db::FaultInjector::Arm(1);
  EXPECT_FALSE(Read(rows, SqlReadError("SysWH", row)));
  EXPECT_EQ(row.ReturnMsg, "SQL Error Reading : SysWH\rinjected fault");
  EXPECT_TRUE(fe.Logged("SQL Error Reading : SysWH\rinjected fault"));

  db::FaultInjector::Arm(1);
  // with_message = false leaves the database's message out of also. The error number, program and
  // routine lead to an entry in system_errors.
  EXPECT_FALSE(Read(rows, {.text = "Kit read failed",
                           .with_message = false,
                           .also = &also,
                           .error_no = "999999",
                           .program = "P",
                           .routine = "R"}));
  EXPECT_EQ(also, "Kit read failed");
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].Routine, "R");

  db::FaultInjector::Arm(1);
  // raise makes the read throw after logging instead of returning false.
  EXPECT_THROW(Read(rows, {.text = "raised", .raise = true}), db::DbError);
  EXPECT_TRUE(fe.Logged("raised\rinjected fault"));

  db::FaultInjector::Arm(1);
  EXPECT_FALSE(Read(rows, {.text = "Read SysWH: ", .row = &row, .separator = ""}));
  EXPECT_EQ(row.ReturnMsg, "Read SysWH: injected fault");
}

TEST_F(ToolkitTest, AnOutageIsNeitherReportedNorAFailure) {
  db::ResultSet rows;
  TTriggerRecord row;
  row.ReturnMsg = "before";
  // The marker text and the line count are taken before the read, so that anything reported during
  // the outage shows up as a change.
  const size_t lines = fe.lines.size();
  db::FaultInjector::ArmLostConnection(1);
  try {
    Read(rows, SqlReadError("SysWH", row));
    // Reached only if Read returns; a lost connection has to come out as an exception that the
    // caller can tell by ConnectionLost.
    ADD_FAILURE() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.ConnectionLost());
  }
  EXPECT_EQ(row.ReturnMsg, "before");
  EXPECT_EQ(fe.lines.size(), lines);
}

// What differs between the databases when a unit of work fails: the file, under the test's
// directory, that receives the statements, and whether a message is also shown.
struct WorkCase {
  const char* name;
  Database database;
  const char* error_file;
  bool modal;
};

const WorkCase kWork[] = {
    {"Store", Database::kStore, "SQL/SQLError-Corvala.TXT", true},
    {"HeadOffice", Database::kHeadOffice, "SQL/SQLError-RemoteDB.TXT", true},
    {"Common", Database::kCommon, "CMNSQLError.TXT", false},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.name; }

class UnitOfWorkTest : public ToolkitTest, public ::testing::WithParamInterface<WorkCase> {};

TEST_P(UnitOfWorkTest, RunsAllPartsOrNone) {
  const WorkCase& c = GetParam();
  db::Connection& conn = DatabaseConnection(c.database);
  conn.ExecuteBatch("CREATE TABLE Work (Code TEXT)");
  // Three parts: two good inserts, an empty one, and an insert into a table that does not exist.
  std::vector<WorkPart> parts(3);
  parts[0].Add("INSERT INTO Work (Code) VALUES ('a')");
  parts[0].Add("INSERT INTO Work (Code) VALUES ('b')");
  parts[2].Add("INSERT INTO Nowhere (Code) VALUES ('c')");
  std::vector<size_t> ran;
  size_t failed = 9;

  // The callback gets the index of a part that has run. The empty part 1 and the failing part 2
  // are not reported, which leaves 0, and the inserts of part 0 are rolled back although it was
  // reported.
  EXPECT_FALSE(RunUnitOfWork(c.database, parts, &failed, [&](size_t i) { ran.push_back(i); }));

  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(ran, std::vector<size_t>{0});
  EXPECT_EQ(conn.Query("SELECT COUNT(*) AS n FROM Work").Get(0, "n").AsInteger(), 0);
  EXPECT_EQ(File(c.error_file),
            "INSERT INTO Work (Code) VALUES ('a') ;\r\nINSERT INTO Work (Code) VALUES ('b') ;\r\n"
            "INSERT INTO Nowhere (Code) VALUES ('c') ;");
  EXPECT_TRUE(StartsWith(SessionContext.LastError, "SQL Error\r"));
  EXPECT_EQ(fe.messages.size(), c.modal ? 1u : 0u);

  // Without the failing part the same unit commits. A count of exactly 2 also shows that the first
  // attempt left no rows.
  parts.pop_back();
  EXPECT_TRUE(RunUnitOfWork(c.database, parts));
  EXPECT_EQ(conn.Query("SELECT COUNT(*) AS n FROM Work").Get(0, "n").AsInteger(), 2);
  EXPECT_TRUE(RunUnitOfWork(c.database, {WorkPart{}}));  // nothing to run
}

// The name function turns the parameter into the test's suffix, as in RunsAllPartsOrNone/Store.
// GoogleTest needs these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, UnitOfWorkTest, ::testing::ValuesIn(kWork),
                         [](const ::testing::TestParamInfo<WorkCase>& i) { return std::string(i.param.name); });

TEST(ProcessState, OneResetClearsEveryRecord) {
  // Each record gets one value that differs from its initial one, then a single ResetGlobals has
  // to bring all of them back. A record added later is covered only with a line in both halves.
  SessionContext.CO = "A";
  ServiceContext.ServiceCO = "A";
  AppSettings.AppName = "x";
  LookupResults.Int[1] = 3;
  SQLMemo1.push_back("x");
  SQLMemo2.push_back("x");
  ParameterList.push_back({});
  VatRateList.push_back({});
  AccessRuleList.push_back({});
  RepAccessRuleList.push_back({});
  ModuleParams.Set("CO", 65, "G");
  RemoteTrigger.TxTp = "STKC0";
  LocalTrigger.TxTp = "STKBAL";
  OtlTrigRequest.SubAccount = "X";
  AuditRecord.FieldName = "X";
  VarPromErrorText = RebateErrorText = "x";
  MachineConfig.CommonHost = "h";

  ResetGlobals();

  EXPECT_EQ(SessionContext.CO, "");
  EXPECT_EQ(ServiceContext.ServiceCO, "");
  EXPECT_EQ(AppSettings.AppName, "");
  EXPECT_EQ(LookupResults.Int[1], 0);
  EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty() && ParameterList.empty() && VatRateList.empty() &&
              AccessRuleList.empty() && RepAccessRuleList.empty());
  EXPECT_EQ(ModuleParams.Get("CO", 65), "");
  EXPECT_EQ(RemoteTrigger.TxTp, "");
  EXPECT_EQ(LocalTrigger.TxTp, "");
  EXPECT_EQ(OtlTrigRequest.SubAccount, "");
  EXPECT_EQ(AuditRecord.FieldName, "");
  EXPECT_EQ(VarPromErrorText + RebateErrorText, "");
  EXPECT_EQ(MachineConfig.CommonHost, "");
  // Both names give the same object, so resetting ProcessState also resets what code reaches
  // through the short name.
  EXPECT_EQ(&RemoteTrigger, &ProcessState.RemoteTrigger);
}

TEST(ProcessState, ResetClearsKitCostsAndComboPercentages) {
  KitCostCalc.ErrorCode = "1";
  KitCostCalc.AvgCostExcl = 3;
  ComboPerc.ComboNo = 7;
  ComboPerc.ErrorText = "x";

  ResetGlobals();

  // The initial error code is the text 0, not an empty string as in ComboPerc.ErrorText.
  EXPECT_EQ(KitCostCalc.ErrorCode, "0");
  EXPECT_EQ(KitCostCalc.AvgCostExcl, 0);
  EXPECT_EQ(ComboPerc.ComboNo, 0);
  EXPECT_EQ(ComboPerc.ErrorText, "");
  EXPECT_EQ(&KitCostCalc, &ProcessState.KitCostCalc);
  EXPECT_EQ(&ComboPerc, &ProcessState.ComboPerc);
}

}  // namespace
}  // namespace tarvo
