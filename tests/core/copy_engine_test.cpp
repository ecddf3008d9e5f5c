// The copy engine in the store-to-head-office direction, through the real
// store pass, with a balance upload definition of the tests' own; its keyed
// writes; and the checks a definition meets when it is registered.
#include <gtest/gtest.h>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "tests/support/anomaly.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

using test::InsertTrigger;
using test::ReadTrigger;

// Tests uploads from the store to head office with a balance definition that each test bends to
// its needs. BalanceUpload builds it, the fixture seeds both databases, and the copy is started
// either by ProcessLocalTriggers on a stored trigger or by calling the handler with LocalTrigger
// filled in. Outcomes are read back from head office as flat text. The last part spoils one field
// at a time and expects RegisterCopy to refuse the result. This condition limits both the read and
// the delete to one branch, which is why rows of branch 02 must survive.
constexpr const char* kBranchRows = "WHERE [CO] = {CO} AND [Branch] = {Branch}";

// The branch's balances replace head office's: one unit of work on head
// office, a progress line after every 100 rows.
CopyDef BalanceUpload() {
  CopyDef d;
  d.type = "STKBAL";
  d.handler = "svexa_stkbal_Process";
  d.contract = "STKBAL: replace head office's balances of CO/Branch with the store's";
  d.kind = HandlerKind::kStoreUpload;
  d.source = Database::kStore;
  d.target = Database::kHeadOffice;
  // The order by RecID fixes the sequence in which the rows are read.
  d.sources.reads = {{.table = "STKBalance", .where = kBranchRows, .order_by = "ORDER BY [RecID]"}};
  d.sources.read_empty = {{.text = "[{TxTp}] - Source Data not Found"}};
  d.sources.read_error = {{.text = "SQL Error Reading : {Table}\r{Msg}"}};
  d.writes.deletes = {{.table = "STKBalance", .where = kBranchRows}};
  // LinkCode is written as an empty constant although the store's rows hold 'L', so the target
  // shows whether the constant won over the source column.
  d.writes.inserts = {{.table = "STKBalance",
                       .read = 0,
                       .columns = "[CO], [Branch], [StockCode], [LinkCode]='', [WH], [OnHand]:f, [Lastsupplier]"}};
  // {Done} and {Count} are filled for each full hundred: 250 rows give 100/250 and 200/250, and
  // the last 50 give no line.
  d.writes.progress = {.every = 100, .text = "STKBalance Upload : Records Uploaded : {Done}/{Count}"};
  d.notes.before_delete = {{.text = "STKBalance Upload : Records : {Count}", .to = kToLog}};
  d.notes.after_write = {{.text = "STKBalance Upload : Complete", .to = kToLog}};
  // Both failures share one text, so a test cannot tell from the message whether the delete or the
  // insert failed.
  d.notes.on_delete_failed = d.notes.on_insert_failed = {{.text = "[{TxTp}] - Failed to add STKBalance data"}};
  return d;
}

class CopyUploadTest : public test::TriggerPassTest {
 protected:
  void Register(const CopyDef& def) { RegisterCopy(def); }

  // n balance rows of the trigger's branch in the store ("S0001" ...), one of
  // another branch; head office holds old rows of both branches.
  void Balances(int n) {
    // Clears the table first, because the fault sweep calls this again before each round.
    std::string sql = "DELETE FROM STKBalance;";
    // Row 7 becomes StockCode S0007 with OnHand 7. The doubled quote stores O'Neil, which checks
    // that the copy quotes text values itself.
    for (int i = 1; i <= n; ++i)
      sql += "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, Lastsupplier) VALUES ('A','01','S" +
             PadLeft(IntToStr(i), '0', 4) + "','L','W1'," + IntToStr(i) + ",'O''Neil');";
    // With n = 0 the store still holds the row of branch 02, so an empty read comes from the
    // condition and not from an empty table.
    StoreDB().ExecuteBatch(sql + "INSERT INTO STKBalance (CO, Branch, StockCode, WH) VALUES ('A','02','X','W1');");
    HeadOfficeDB().ExecuteBatch(
        "DELETE FROM STKBalance; INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES "
        "('A','01','OLD','W1',5),('A','02','KEEP','W1',6);");
  }
  // Puts a bar between columns and a semicolon between rows; a NULL comes out as empty text, as in
  // KEEP|6| further down.
  static std::string HeadOffice(const std::string& sql) {
    db::ResultSet rs = HeadOfficeDB().Query(sql);
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r)
      for (size_t c = 0; c < rs.ColumnCount(); ++c) out += (c ? "|" : (r ? ";" : "")) + rs.Get(r, c).AsString();
    return out;
  }
  static std::string Count(const std::string& where) {
    return HeadOffice("SELECT COUNT(*) FROM STKBalance WHERE " + where);
  }
  // Fills the record by hand for tests that call the handler directly, without a stored trigger or
  // the pass around it.
  static void SetLocal(const std::string& txtp) {
    LocalTrigger = TTriggerRecord{};
    LocalTrigger.CO = "A";
    LocalTrigger.Branch = "01";
    LocalTrigger.TxTp = txtp;
  }
};

// The two roads of a copy: streamed (one read into one plain insert) and held
// (here a second read makes the engine hold the rows): the same rows, the
// same lines.
struct CopyRoad {
  const char* name;
  // Changes the definition just enough to send it down one road; the streamed case leaves it as
  // built.
  void (*shape)(CopyDef&);
};

// The extra read of SysBranch feeds no insert. Its min_rows of 0 keeps an empty table there from
// failing the copy.
const CopyRoad kCopyRoads[] = {
    {"Streamed", [](CopyDef&) {}},
    {"Held", [](CopyDef& d) { d.sources.reads.push_back({.table = "SysBranch", .min_rows = 0}); }},
};

class CopyRoadTest : public CopyUploadTest, public ::testing::WithParamInterface<CopyRoad> {};

TEST_P(CopyRoadTest, ReplacesHeadOfficeRowsThroughTheStorePass) {
  CopyDef d = BalanceUpload();
  GetParam().shape(d);
  Register(d);
  // 250 is more than two hundreds and no multiple of 100, so full parts and a shorter last part
  // both occur.
  Balances(250);
  int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});

  ProcessLocalTriggers();

  test::StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully.");
  // Counts the branch's rows with an empty LinkCode, so it checks the number of rows and the
  // constant together.
  EXPECT_EQ(Count("CO = 'A' AND Branch = '01' AND LinkCode = ''"), "250");
  // S0007 proves that quantity and quoted name arrived intact; KEEP proves that the other branch
  // was not deleted.
  EXPECT_EQ(HeadOffice("SELECT StockCode, OnHand, Lastsupplier FROM STKBalance WHERE StockCode IN ('S0007','KEEP') "
                       "ORDER BY 1"),
            "KEEP|6|;S0007|7|O'Neil");
  EXPECT_EQ(Count("StockCode = 'OLD'"), "0");
  EXPECT_TRUE(fe.Logged("STKBalance Upload : Records : 250"));
  EXPECT_TRUE(fe.Logged("STKBalance Upload : Records Uploaded : 100/250"));
  EXPECT_TRUE(fe.Logged("STKBalance Upload : Records Uploaded : 200/250"));
  EXPECT_FALSE(fe.Logged("STKBalance Upload : Records Uploaded : 250/250"));  // the last, shorter part
  EXPECT_TRUE(fe.Logged("STKBalance Upload : Complete"));
}

INSTANTIATE_TEST_SUITE_P(Copy, CopyRoadTest, ::testing::ValuesIn(kCopyRoads),
                         [](const ::testing::TestParamInfo<CopyRoad>& i) { return std::string(i.param.name); });

// A write left out for the row's type: the deletes run, nothing is inserted,
// though the copy could stream.
TEST_F(CopyUploadTest, AWriteLeftOutForTheRowsTypeInsertsNothing) {
  CopyDef d = BalanceUpload();
  // The exclusion sits on the insert alone, so the delete of the same definition still applies to
  // this type.
  d.writes.inserts[0].except_type = "STKBALD";
  Register(d);
  Balances(3);
  SetLocal("STKBALD");
  EXPECT_TRUE(test::CallHandler("svexa_stkbal_Process")) << LocalTrigger.ReturnMsg;
  // OLD is gone and none of the three store rows came over; what remains is the row outside the
  // branch.
  EXPECT_EQ(HeadOffice("SELECT Branch, StockCode FROM STKBalance"), "02|KEEP");
}

TEST_F(CopyUploadTest, AFailedUploadLeavesHeadOfficeAsItWas) {
  Register(BalanceUpload());
  bool ok = false;
  test::SweepDatabaseFaults(
      [&] {
        // 120 rows pass one progress mark, so the rounds also cover a copy that has already
        // reported 100 rows.
        Balances(120);
        SetLocal("STKBAL");
      },
      [&] { ok = test::CallHandler("svexa_stkbal_Process"); },
      [&](int64_t) {
        // OLD is itself a row of branch 01. After a failure both counts are therefore 1 and mean
        // the same row, while a success gives 0 and 120.
        const std::string old_rows = Count("StockCode = 'OLD'"), new_rows = Count("Branch = '01'");
        if (ok) {
          EXPECT_EQ(LocalTrigger.Status, "9");
          EXPECT_EQ(new_rows, "120");
          EXPECT_EQ(old_rows, "0");
        } else {
          EXPECT_EQ(LocalTrigger.Status, "");
          EXPECT_EQ(old_rows, "1");
          EXPECT_EQ(new_rows, "1");
        }
        // Holds in either outcome, since neither the delete nor the insert may touch branch 02.
        EXPECT_EQ(Count("StockCode = 'KEEP'"), "1");
      });
  // The final round has to be one that succeeded, or the success branch above might not have been
  // checked at all.
  EXPECT_TRUE(ok);
}

TEST_F(CopyUploadTest, FailuresLeaveTheirTextAndAnOutageKeepsTheRowOpen) {
  Register(BalanceUpload());
  // No row for the branch, so the read counts as empty: min_rows is not set to 0 here, unlike in
  // the extra read of the held road.
  Balances(0);
  int64_t empty = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), empty).ReturnMsg, "[STKBAL] - Source Data not Found");
  // The empty source is noticed before the delete runs, so head office keeps its old row.
  EXPECT_EQ(Count("StockCode = 'OLD'"), "1");

  Balances(3);
  SetLocal("STKBAL");
  // An ordinary database error is turned into a text and a false result.
  db::FaultInjector::Arm(1);  // the read
  EXPECT_FALSE(test::CallHandler("svexa_stkbal_Process"));
  EXPECT_EQ(LocalTrigger.ReturnMsg, "SQL Error Reading : STKBalance\rinjected fault");

  // A lost connection is treated differently: DbError leaves the handler instead of becoming a
  // failure text, so the caller can tell an outage from a bad row.
  db::FaultInjector::ArmLostConnection(1);
  EXPECT_THROW(test::CallHandler("svexa_stkbal_Process"), db::DbError);
  db::FaultInjector::Disarm();
  EXPECT_EQ(Count("StockCode = 'OLD'"), "1");
}

// ---- keyed writes ---------------------------------------------------------------------

struct KeyedCase {
  const char* name;
  // Decides what happens to a price head office already has: P1 is overwritten by an upsert, kept
  // by an insert of missing rows, and judged by the condition under replace-when.
  CopyWrite write;
  // Limits the update of existing rows, not the insert of new ones. With [Excl]:f, P1 becomes
  // 10|old|x, whereas the absent P2 arrives complete as 20|new|v.
  const char* update;  // upsert: the columns it sets ("" all but the keys)
  const char* when;    // replace-when condition
  // Holds bracketed tuples of PriceCode, Excl, Description and Version, pasted into a VALUES list.
  const char* hq;      // head-office prices before
  // P9 is unknown to the store and has to survive wherever it is listed, because a keyed write
  // touches the rows it has a source for.
  const char* expected;
};

// Store prices P1 = 10, P2 = 20, P3 = 30 (description "new") go to head office.
const KeyedCase kKeyed[] = {
    {"UpsertUpdatesAndAdds", CopyWrite::kUpsert, "", "", "('P1',1,'old','x'),('P2',0,'old','x'),('P9',9,'other','x')",
     "P1|10|new|v;P2|20|new|v;P3|30|new|v;P9|9|other|x"},
    {"UpsertSetsItsColumnsOnly", CopyWrite::kUpsert, "[Excl]:f", "", "('P1',1,'old','x')",
     "P1|10|old|x;P2|20|new|v;P3|30|new|v"},
    {"InsertMissingKeepsRows", CopyWrite::kInsertMissing, "", "", "('P1',1,'old','x'),('P9',9,'other','x')",
     "P1|1|old|x;P2|20|new|v;P3|30|new|v;P9|9|other|x"},
    {"ReplaceWhenExclIsZero", CopyWrite::kReplaceWhen, "", "[Excl] = 0", "('P1',1,'old','x'),('P2',0,'zero','x')",
     "P1|1|old|x;P2|20|new|v;P3|30|new|v"},
};

// Gives failures the case's name instead of a dump of its pointers.
void PrintTo(const KeyedCase& c, std::ostream* os) { *os << c.name; }

class CopyKeyedTest : public CopyUploadTest, public ::testing::WithParamInterface<KeyedCase> {};

TEST_P(CopyKeyedTest, WritesEachRowByItsKeys) {
  const KeyedCase& c = GetParam();
  CopyDef d = BalanceUpload();
  d.sources.reads = {{.table = "STKPrice", .where = kBranchRows}};
  // The branch delete would remove the very rows that the keys are meant to find, and each mode
  // would then look like a plain insert.
  d.writes.deletes.clear();
  d.writes.progress = {};
  // Keys, update and when come straight from the case; the fields a mode does not use stay empty,
  // since the checks refuse them where they do not belong.
  d.writes.inserts = {{.table = "STKPrice",
                       .read = 0,
                       .columns = "[CO], [Branch], [StockCode], [PriceCode], [Excl]:f, [Description], [Version]",
                       .write = c.write,
                       .keys = "[CO], [Branch], [StockCode], [PriceCode]",
                       .update = c.update,
                       .when = c.when}};
  Register(d);
  StoreDB().ExecuteBatch(
      "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl, Description, Version) VALUES "
      "('A','01','S1','P1',10,'new','v'),('A','01','S1','P2',20,'new','v'),('A','01','S1','P3',30,'new','v');");
  HeadOfficeDB().ExecuteBatch(
      std::string("INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Excl, Description, Version) SELECT 'A', "
                  "'01', 'S1', column1, column2, column3, column4 FROM (VALUES ") +
      c.hq + ");");
  SetLocal("STKBAL");

  EXPECT_TRUE(test::CallHandler("svexa_stkbal_Process")) << LocalTrigger.ReturnMsg;
  // Sorted by PriceCode, because the order in which rows were updated or added must not matter.
  EXPECT_EQ(HeadOffice("SELECT PriceCode, Excl, Description, Version FROM STKPrice ORDER BY 1"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Writes, CopyKeyedTest, ::testing::ValuesIn(kKeyed),
                         [](const ::testing::TestParamInfo<KeyedCase>& i) { return std::string(i.param.name); });

// ---- definition checks ---------------------------------------------------------------

struct BadDefCase {
  const char* name;
  // Applied to a definition known to be accepted, so the one change is what gets refused.
  void (*spoil)(CopyDef&);
  const char* says;  // part of the error
};

const BadDefCase kBadDefs[] = {
    {"ColumnsDoNotParse", [](CopyDef& d) { d.writes.inserts[0].columns = "[CO]:x"; }, "bad column reading"},
    {"UnknownKeyInARead", [](CopyDef& d) { d.sources.reads[0].where = "WHERE CO = {Company}"; }, "{Company}"},
    {"UnclosedPlaceholder", [](CopyDef& d) { d.writes.deletes[0].where = "WHERE CO = {CO"; }, "unclosed placeholder"},
    {"UnknownKeyInAText", [](CopyDef& d) { d.sources.read_empty = {{.text = "[{TxTp}] - {Tabel}"}}; }, "{Tabel}"},
    {"MessageOutsideAReadError", [](CopyDef& d) { d.notes.on_insert_failed = {{.text = "{Msg}"}}; }, "{Msg}"},
    {"TriggerColumnOfNoKey", [](CopyDef& d) { d.writes.inserts[0].columns = "[CO]=@Company"; }, "@Company"},
    {"WriteOfAMissingRead", [](CopyDef& d) { d.writes.inserts[0].read = 1; }, "reads source 1"},
    {"DeleteOnAMissingRead", [](CopyDef& d) { d.writes.deletes[0].only_when_rows = 1; }, "depends on a read"},
    {"DeleteOnAMissingCheck", [](CopyDef& d) { d.writes.deletes[0].only_when_target = true; }, "target check"},
    {"TargetWithoutTargetKey", [](CopyDef& d) { d.writes.deletes[0].where = "WHERE [RecID] = {Target}"; }, "{Target}"},
    {"TargetInADeleteOfEveryRun",
     [](CopyDef& d) {
       // The check and its key are both present here. What is refused is {Target} in a delete
       // without only_when_target, which would also run when no target row was found.
       d.target_check.read = CopyRead{.table = "STKBalance", .min_rows = 0};
       d.target_check.key = "RecID";
       d.writes.deletes[0].where = "WHERE [RecID] = {Target}";
     },
     "{Target}"},
    {"TargetKeyWithoutCheck", [](CopyDef& d) { d.target_check.key = "RecID"; }, "without a target check"},
    {"TargetKeyWithDeleteOnly",
     [](CopyDef& d) {
       // The target key is complete in itself; the clash is with the delete-only type set beside
       // it.
       d.target_check.read = CopyRead{.table = "STKBalance", .min_rows = 0};
       d.target_check.key = "RecID";
       d.sources.delete_only = "STKBALD";
     },
     "delete-only"},
    {"CloseTypeWithoutStatements",
     [](CopyDef& d) {
       // Supplies the target check that closing builds on, so the absent statements are the
       // remaining fault.
       d.target_check.read = CopyRead{.table = "STKBalance", .min_rows = 0};
       d.close.type = "STKBALC";
     },
     "close statements"},
    {"CloseStatementsWithoutType", [](CopyDef& d) { d.close.statements = {"UPDATE STKBalance SET [WH] = {=X}"}; },
     "without a close type"},
    {"UnknownKeyInAStartNote", [](CopyDef& d) { d.keys.start_notes = {{.text = "{Msg}"}}; }, "start_notes"},
    {"TillFieldItCannotCarry", [](CopyDef& d) { d.finish.offline_tills = {.sub_account = "X", .fields = {"DocNo"}}; },
     "cannot carry DocNo"},
    {"TillFieldsWithoutSubAccount", [](CopyDef& d) { d.finish.offline_tills = {.fields = {"StockCode"}}; },
     "without a sub-account"},
    {"OwnTextItLacks", [](CopyDef& d) { d.notes.on_insert_failed = {{.text = "x", .to = kToOwnText}}; }, "own text"},
    {"UpsertWithoutKeys", [](CopyDef& d) { d.writes.inserts[0].write = CopyWrite::kUpsert; }, "has no keys"},
    {"KeyThatIsNoColumn",
     [](CopyDef& d) {
       // [CO] is among the insert's columns and [Nope] is not, and the message must name the one
       // that fails.
       d.writes.inserts[0].write = CopyWrite::kUpsert;
       d.writes.inserts[0].keys = "[CO], [Nope]";
     },
     "key [Nope]"},
    {"UpdateColumnsOnAnInsertOfMissingRows",
     [](CopyDef& d) {
       // Mode and keys are in order; the update list is out of place because inserting missing
       // rows leaves existing ones alone.
       d.writes.inserts[0].write = CopyWrite::kInsertMissing;
       d.writes.inserts[0].keys = "[CO]";
       d.writes.inserts[0].update = "[OnHand]:f";
     },
     "sets update columns without upserting or updating"},
    {"ReplaceWhenWithoutCondition",
     [](CopyDef& d) {
       // Keys are given, so the missing condition is what the message has to be about.
       d.writes.inserts[0].write = CopyWrite::kReplaceWhen;
       d.writes.inserts[0].keys = "[CO]";
     },
     "replace-when needs one"},
    {"ConditionOnAReplace", [](CopyDef& d) { d.writes.inserts[0].when = "[Excl] = 0"; }, "replace with keys"},
    {"OneDatabase", [](CopyDef& d) { d.target = Database::kStore; }, "one database"},
    {"NoContract", [](CopyDef& d) { d.contract.clear(); }, "no contract"},
    {"ProgressWithParts", [](CopyDef& d) { d.writes.first_chunk = 10; }, "progress lines"},
};

void PrintTo(const BadDefCase& c, std::ostream* os) { *os << c.name; }

class CopyDefCheckTest : public ::testing::TestWithParam<BadDefCase> {
 protected:
  // Registration is global, so a definition accepted by mistake is cleared before it can reach the
  // next test.
  void TearDown() override { ClearHandlerRegistry(); }
};

TEST_P(CopyDefCheckTest, IsRefusedAtRegistration) {
  CopyDef d = BalanceUpload();
  // If the starting definition were refused already, each case could pass for the wrong reason.
  ASSERT_NO_THROW(CheckCopyDef(d));
  GetParam().spoil(d);
  try {
    // Goes through registration instead of CheckCopyDef, to show that the checks run there too.
    RegisterCopy(d);
    ADD_FAILURE() << "registered";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    // The message must also name the handler, so that one bad definition can be found among many.
    EXPECT_NE(std::string(e.what()).find("svexa_stkbal_Process"), std::string::npos) << e.what();
  }
  // The refusal has to come before the handler is entered in the registry, not after.
  EXPECT_FALSE(HandlerRegistered("svexa_stkbal_Process"));
}

INSTANTIATE_TEST_SUITE_P(Faults, CopyDefCheckTest, ::testing::ValuesIn(kBadDefs),
                         [](const ::testing::TestParamInfo<BadDefCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo
