// The copy engine beyond the per-type cases: statement text and error
// reporting of a failed copy, outcome texts, offline-till requests, the
// variant copy's parts and stale batches.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/passes.h"
#include "tests/masters/copy_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {
namespace {

// Runs copy handlers between a seeded head-office database and a store database and checks what
// each run leaves behind. A test fills the source tables, describes the request with SetTrigger,
// calls a handler by name, then reads the store rows, RemoteTrigger.ReturnMsg, the front-end log
// or the SQL error file. Tests that need the outcome on the trigger row itself insert one and run
// the whole pass with ProcessRemoteTriggers instead. The two parameterised fixtures below reuse
// the helpers here, one for failure texts and one for offline-till rows.
class CopyEngineTest : public CopyTest {
 protected:
  // Binary mode keeps the \r\n between statements, which the exact comparison relies on. A file
  // that cannot be opened yields an empty string, the same as an empty file.
  std::string ErrorFile() {
    std::ifstream in(dir.File("SQL/SQLError-Corvala.TXT"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Each line is searched on its own, so a text spread over two log lines is not found.
  bool LogContains(const std::string& text) const {
    for (const auto& l : fe.lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CopyEngineTest, FailedInsertRollsBackTheDeleteAndReportsTheBatch) {
  Exec(hq_db,
       "INSERT INTO STKUOMContainer (CO, ContainerID, Material, Name, Returnable, Size, UnitOfMeasurement) VALUES "
       "('A','C1','Glass','Jar',1,0.000001,'ml');");
  // A store table the insert cannot write: the delete ran first in the same transaction.
  Exec(store_db,
       "DROP TABLE STKUOMContainer; CREATE TABLE STKUOMContainer (CO TEXT, ContainerID TEXT);"
       "INSERT INTO STKUOMContainer VALUES ('A','OLD');");
  // No keys are given, yet the expected statements still carry company A.
  SetTrigger("STKPCT", "");

  EXPECT_FALSE(Call("svexa_stkpct_Process"));

  // The delete matches the A row, so OLD can only survive if the failed insert undid it; without
  // the rollback the table would be empty.
  EXPECT_EQ(StoreRows("SELECT CO, ContainerID FROM STKUOMContainer"), "A|OLD");
  // The whole file is compared, which pins statement order, the line break between statements and
  // none after the last. It also pins the conversions: Returnable 1 goes out as -1, and Size as
  // the quoted '0.000001' rather than in exponent form.
  EXPECT_EQ(ErrorFile(),
            "DELETE FROM STKUOMContainer WHERE [CO] = 'A' ;\r\n"
            "INSERT INTO [STKUOMContainer] ( [CO], [ContainerID], [Material], [Name], [Returnable], [Size], "
            "[UnitOfMeasurement] ) VALUES ( 'A','C1','Glass','Jar',-1,'0.000001','ml') ;");
  // Just the start is fixed here; what follows is left open.
  EXPECT_TRUE(StartsWith(SessionContext.LastError, "SQL Error\r"));
  // ASSERT stops the test here if the count is off, because the next line indexes the first
  // message.
  ASSERT_EQ(fe.messages.size(), 1u);
  EXPECT_EQ(fe.messages[0], SessionContext.LastError);
  // The failed batch must not linger, or its statements would be there for the next copy to run.
  EXPECT_TRUE(SQLMemo1.empty());
}

TEST_F(CopyEngineTest, StatementsLeftInTheBatchesByOthersNeverRun) {
  Exec(hq_db, "INSERT INTO STKCategory0 (CO, Category0) VALUES ('A','C1');");
  Exec(store_db, "INSERT INTO STKCategory0 (CO, Category0) VALUES ('B','KEEP');");
  // Both leftovers aim at company B, which a copy for company A has no reason to touch, so losing
  // the KEEP row would show that one of them ran.
  AddSQL1("DELETE FROM STKCategory0 WHERE CO = 'B'");
  AddSQL2("DELETE FROM STKCategory0 WHERE CO = 'B'");
  SetTrigger("STKC0", "");

  EXPECT_TRUE(Call("svexa_stkc0_Process"));
  // Running both batches after the copy shows that the leftovers were dropped and not merely
  // postponed: a delete still queued would remove B|KEEP here.
  EXPECT_TRUE(zel_ExecSQL(1) && zel_ExecSQL(2));
  EXPECT_EQ(StoreRows("SELECT CO, Category0 FROM STKCategory0 ORDER BY 1"), "A|C1;B|KEEP");
}

// One failing handler call and the texts it must leave. ReturnMsg is compared by its start and the
// log by substring, so both may hold more than the case lists.
struct TextCase {
  const char* name;
  const char* txtp;
  const char* handler;
  const char* keys;
  const char* hq;          // head-office set-up (rows, or a dropped table)
  const char* return_msg;  // RemoteTrigger.ReturnMsg afterwards ("prior" when untouched)
  // Compared for STKVX and CRDRB cases alone; elsewhere the empty value is a filler.
  const char* own;         // VarPromErrorText / RebateErrorText afterwards
  const char* logged;      // a log line containing this
};

// Cases fail through missing source rows, a dropped table or a malformed number. A read error can
// look different in the two places: GLGACM reports "not Found" in ReturnMsg while the log has the
// SQL error. Numbers are parsed before use: DocNo=007 finds rebate 7 and is reported as 7, whereas
// 7.5, 5x and the twenty-digit number are rejected and quoted as typed.
const TextCase kTexts[] = {
    {"FrameNotFound", "STKC0", "svexa_stkc0_Process", "StockCode=S1", "", "[STKC0] - Source Data not Found : S1", "",
     "[STKC0] - Source Data not Found : S1"},
    {"ReadError", "GLGACM", "svexa_glgacm_Process", "", "DROP TABLE GLGAccMaster;",
     "[GLGACM] - Source Data not Found : ", "", "SQL Error Reading : GLGAccMaster\r"},
    {"DeleteFirstNotFound", "STKBRD", "svexa_stkbrd_Process", "", "", "[STKBRD] - Source Data not Found", "",
     "[STKBRD] - Source Data not Found"},
    {"UnitsReadError", "STKUOM", "svexa_stkuom_Process", "", "DROP TABLE STKUOMUnits;",
     "SQL Error Reading [STKUOMUnits] : no such table", "", "SQL Error Reading [STKUOMUnits] : "},
    {"Property", "STKPRP", "svexa_stkprp_Process", "", "", "[STKPRP] - Stock Property Source Data not Found", "",
     "[STKPRP] - Stock Property Source Data not Found"},
    {"Departments", "STKDEP", "svexa_stkdep_Process", "", "", "[STKDEP] - Department Source Data not Found", "",
     "[STKDEP] - Department Source Data not Found"},
    {"VariantsLogOnly", "STKVR", "svexa_stkvr_Process", "", "", "prior", "", "[STKVR] - Source Data not Found : "},
    {"PackSizeReadErrorFails", "STKPS", "svexa_stkps_Process", "", "DROP TABLE STKPack;",
     "[STKPS] - Source Data not Found : ", "", "SQL ERROR - Reading STKPack : "},
    {"ItemKeys", "STKASS", "svexa_stkass_Process", "StockCode=S1;LinkCode=L1", "",
     "[STKASS] - Source Data not Found : S1/L1", "", "[STKASS] - Source Data not Found : S1/L1"},
    {"Creditor", "CRDMS", "svexa_crdms_Process", "Account=S1", "", "[CRDMS] - Source Data not Found", "",
     "[CRDMS] - Source Data not Found"},
    {"ContractLogOnly", "STKXA", "svexa_stkxa_Process", "DocNo=7;StockCode=S1", "", "prior", "",
     "[STKXA] - Source Contract Header NOT Found : 7"},
    {"ComboHeader", "STKCX", "svexa_stkcx_Process", "DocNo=5", "", "[STKCX] - Source Combo Header NOT Found : 5", "",
     "[STKCX] - Source Combo Header NOT Found : 5"},
    {"ComboBadNumber", "STKCX", "svexa_stkcx_Process", "DocNo=5x", "",
     "[STKCX] - Combo Number is not a whole number : 5x", "", "[STKCX] - Combo Number is not a whole number : 5x"},
    {"ComboNumberOutOfRange", "STKCX", "svexa_stkcx_Process", "DocNo=99999999999999999999", "",
     "[STKCX] - Combo Number is not a whole number : 99999999999999999999", "",
     "[STKCX] - Combo Number is not a whole number : 9999"},
    {"VariantPromoDetails", "STKVX", "svexa_stkvx_Process", "DocNo=3",
     "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo) VALUES ('A','01',3);", "prior",
     "[STKVX] - Source Variant Promo Details NOT Found : 3", "[STKVX] - Source Variant Promo Details NOT Found : 3"},
    {"RebateDetails", "CRDRB", "svexa_crdrb_Process", "Account=S1;DocNo=007",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo) VALUES ('A','S1',7);",
     "[CRDRB] - Source Data not Found\rRebate Details NOT FOUND : [S1] - 7", "Rebate Details NOT FOUND : [S1] - 7",
     "[CRDRB] - Source Data not Found\rRebate Details NOT FOUND : [S1] - 7"},
    {"RebateBadNumber", "CRDRB", "svexa_crdrb_Process", "Account=S1;DocNo=7.5", "",
     "[CRDRB] - Source Data not Found\rRebate Number is not a whole number : [S1] - 7.5",
     "Rebate Number is not a whole number : [S1] - 7.5", "[CRDRB] - Source Data not Found\r"},
};

// gtest finds this overload through the argument's namespace and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second testing::Test
// base beside the one inherited through CopyEngineTest.
class CopyTextTest : public CopyEngineTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CopyTextTest, FailureTexts) {
  const TextCase& c = GetParam();
  // An empty set-up string means the source stays as the fixture left it.
  if (*c.hq) Exec(hq_db, c.hq);
  SetTrigger(c.txtp, c.keys);
  // A known earlier value makes an untouched message visible: the cases expecting "prior" are
  // those where the handler logs the failure but leaves ReturnMsg alone.
  RemoteTrigger.ReturnMsg = "prior";
  // The handler has to replace this text, since an STKVX or CRDRB case that still read "stale"
  // would fail the comparison below.
  VarPromErrorText = RebateErrorText = "stale";

  EXPECT_FALSE(Call(c.handler));

  // Comparing the start leaves room for engine detail, such as what follows "no such table" in the
  // UnitsReadError case.
  EXPECT_TRUE(StartsWith(RemoteTrigger.ReturnMsg, c.return_msg)) << RemoteTrigger.ReturnMsg;
  // Wrapping the literal in std::string compares characters; two const char pointers would compare
  // addresses.
  const std::string& own = c.txtp == std::string("STKVX") ? VarPromErrorText : RebateErrorText;
  if (c.txtp == std::string("STKVX") || c.txtp == std::string("CRDRB")) {
    EXPECT_EQ(own, c.own);
  }
  EXPECT_TRUE(LogContains(c.logged)) << c.logged;
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyTextTest, ::testing::ValuesIn(kTexts), CaseName());

// Takes the same kind of failures through the whole pass, where the handler's own text has to end
// up on the stored row.
TEST_F(CopyEngineTest, OwnFailureTextsReachTheTriggerRow) {
  // A header without details makes the variant promotion fail; the rebate below has no master row
  // at all.
  Exec(hq_db, "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo) VALUES ('A','01',3);");
  TriggerRow vx;
  vx.TxTp = "STKVX";
  vx.DocNo = "3";
  TriggerRow rb;
  rb.TxTp = "CRDRB";
  rb.Account = "S1";
  rb.DocNo = "7";
  int64_t vx_id = InsertTrigger(HeadOfficeDB(), vx);
  int64_t rb_id = InsertTrigger(HeadOfficeDB(), rb);

  ProcessRemoteTriggers();

  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), vx_id).ReturnMsg, "[STKVX] - Source Variant Promo Details NOT Found : 3");
  // Through the pass the rebate text follows a general "NOT Processed" line after a \r, unlike the
  // direct handler calls above, where "[CRDRB] - Source Data not Found" comes first.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), rb_id).ReturnMsg,
            "ERROR - Creditor Master : Rebates: NOT Processed\rRebate Master Data NOT FOUND : [S1] - 7");

  // Copied, but the offline tills cannot be told: the row says so.
  Exec(hq_db, "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode) VALUES ('A','01',3,'V');");
  SetBranchParam134("Y");
  // A blank login company is what makes the till request fail, after the details added above have
  // let the copy itself succeed.
  SessionContext.CO.clear();
  vx_id = InsertTrigger(HeadOfficeDB(), vx);
  ProcessRemoteTriggers();
  // This is neither "0", which the full-disk test expects of an open row, nor "9", which it
  // expects once the row is answered.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), vx_id).Status, "2");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), vx_id).ReturnMsg,
            "[STKVX] - Offline Till Triggers NOT written : Company Code is Blank");
}

// One handler call and the offline-till rows it should add to the store's SvrTrig table.
struct TillCase {
  const char* name;
  const char* txtp;
  const char* handler;
  const char* keys;
  const char* hq;
  // Doubles as the expected result of the call, except for STKXAD, which succeeds without writing
  // rows.
  bool written;          // OTLSVR rows expected
  const char* expected;  // CO|Branch|SubAccount|StockCode|LinkCode|Description1|Account|DocNo|Text1|TillNo|Text3
};

// The expected rows show which keys each kind passes on. Barcodes keeps StockCode, LinkCode and
// Description1 but drops Account=X and DocNo=9; Suppliers keeps Account and Text1 but drops
// LinkCode; Contract keeps DocNo and drops StockCode; QuickScan passes none. SubAccount is not
// simply the type plus A: STKXA gives STKXAA, while STKASA stays STKASA. The till number appears
// in both TillNo and Text3.
const TillCase kTills[] = {
    {"Contract", "STKXA", "svexa_stkxa_Process", "DocNo=7;StockCode=S1",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo) VALUES ('A','01','7');"
     "INSERT INTO STKCprDet (CO, Branch, CprNo, StockCode) VALUES ('A','01','7','S1');",
     true, "A|01|STKXAA|||Range Contract Promotion||7||T1|T1;A|01|STKXAA|||Range Contract Promotion||7||T3|T3"},
    {"ContractDeleteSendsNone", "STKXAD", "svexa_stkxa_Process", "DocNo=7", "", false, ""},
    {"ContractFailedSendsNone", "STKXA", "svexa_stkxa_Process", "DocNo=7", "", false, ""},
    {"Combo", "STKCX", "svexa_stkcx_Process", "DocNo=5",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','01',5);"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode) VALUES ('A','01',5,'S1');",
     true, "A|01|STKCXA|||Range Combo Promotion||5||T1|T1;A|01|STKCXA|||Range Combo Promotion||5||T3|T3"},
    {"VariantPromotion", "STKVX", "svexa_stkvx_Process", "DocNo=3",
     "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo) VALUES ('A','01',3);"
     "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode) VALUES ('A','01',3,'V');",
     true, "A|01|STKVXA|||Range Variant Promotion||3||T1|T1;A|01|STKVXA|||Range Variant Promotion||3||T3|T3"},
    {"Barcodes", "STKAB", "svexa_stkab_Process", "StockCode=S1;LinkCode=L1;Description1=Cola;Account=X;DocNo=9",
     "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode) VALUES ('A','01','S1','L1','1');", true,
     "A|01|STKABA|S1|L1|Cola||||T1|T1;A|01|STKABA|S1|L1|Cola||||T3|T3"},
    {"Suppliers", "STKASA", "svexa_stkasa_Process", "StockCode=S1;LinkCode=L1;Description1=Cola;Account=SUP;Text1=t",
     "INSERT INTO STKAltSuppliers (CO, Branch, StockCode, Account) VALUES ('A','01','S1','SUP');", true,
     "A|01|STKASA|S1||Cola|SUP||t|T1|T1;A|01|STKASA|S1||Cola|SUP||t|T3|T3"},
    {"QuickScan", "STKQS", "svexa_stkqs_Process", "StockCode=S1",
     "INSERT INTO STKQuickScan (CO, Branch, ButtonSeq, StockCode) VALUES ('A','01',1,'S1');", true,
     "A|01|STKQSA|||||||T1|T1;A|01|STKQSA|||||||T3|T3"},
};

void PrintTo(const TillCase& c, std::ostream* os) { *os << c.name; }

class CopyTillTest : public CopyEngineTest, public ::testing::WithParamInterface<TillCase> {};

TEST_P(CopyTillTest, OfflineTillRowsOnlyAfterACommittedCopy) {
  const TillCase& c = GetParam();
  if (*c.hq) Exec(hq_db, c.hq);
  // Of these four, T1 and T3 qualify: T2 is not an offline till and T9 belongs to branch 02. T3 is
  // inserted before T1, so the query below needs its ORDER BY.
  Exec(store_db,
       "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES ('A','01','T3','Y'),('A','01','T2','N'),"
       "('A','01','T1','Y'),('A','02','T9','Y');");
  SetBranchParam134("Y");
  SetTrigger(c.txtp, c.keys);

  // The contract delete succeeds with an empty source, whereas the plain contract copy with the
  // same key fails; neither may write till rows.
  EXPECT_EQ(Call(c.handler), c.written || c.txtp == std::string("STKXAD"));

  // With no matching rows the result is an empty string, which is what the two cases that send
  // none expect.
  EXPECT_EQ(StoreRows("SELECT CO, Branch, SubAccount, StockCode, LinkCode, Description1, Account, DocNo, Text1, "
                      "TillNo, Text3 FROM SvrTrig WHERE TxTp = 'OTLSVR' ORDER BY TillNo"),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyTillTest, ::testing::ValuesIn(kTills), CaseName());

TEST_F(CopyEngineTest, RefusedTillRequestFailsTheCopy) {
  // The barcode row is stored under a blank company and branch so that the copy with blank trigger
  // keys still finds it, leaving the till request as the step that fails.
  Exec(hq_db,
       "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode) VALUES (' ',' ','S1','L1','1');"
       "INSERT INTO STKQuickScan (CO, Branch, ButtonSeq) VALUES ('A','01',1);");
  SetBranchParam134("Y");
  SetTrigger("STKAB", "CO= ;Branch= ;StockCode=S1;LinkCode=L1");
  EXPECT_FALSE(Call("svexa_stkab_Process"));  // blank trigger company: the request is refused
  // The barcode is in the store although the call returned false: the refusal comes after the copy
  // is committed and does not undo it.
  EXPECT_EQ(StoreRows("SELECT Barcode FROM STKAltBarcodes"), "1");

  SessionContext.CO.clear();
  SetTrigger("STKQS", "");
  EXPECT_FALSE(Call("svexa_stkqs_Process"));  // blank login company
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the reason after the colon open.
  EXPECT_EQ(RemoteTrigger.ReturnMsg.rfind("[STKQS] - Offline Till Triggers NOT written : ", 0), 0u)
      << RemoteTrigger.ReturnMsg;
}

TEST_F(CopyEngineTest, VariantInsertsGoInPartsOf1000Then999) {
  Exec(store_db, "INSERT INTO STKVariant (CO, VariantCode) VALUES ('A','OLD'),('B','KEEP');");
  // Reseeds the source with the given number of variants, copies them and returns the database
  // calls counted. Differences between runs then give the number of extra insert parts, without
  // fixing the calls that every run makes.
  auto calls_for = [&](int rows) {
    std::string sql = "DELETE FROM STKVariant;";
    for (int i = 0; i < rows; ++i)
      sql += "INSERT INTO STKVariant (CO, VariantCode) VALUES ('A','V" + IntToStr(i) + "');";
    Exec(hq_db, sql);
    SetTrigger("STKVR", "");
    // Placed after the seeding and right before the handler, so that the count returned is about
    // the copy alone.
    db::FaultInjector::Disarm();
    EXPECT_TRUE(Call("svexa_stkvr_Process"));
    return db::FaultInjector::Calls();
  };
  int64_t one_part = calls_for(1000);
  // The first part holds 1000 statements, so row 1001 needs a second part and one more call.
  EXPECT_EQ(calls_for(1001), one_part + 1);
  // After 1000 and 999 there are 501 left, which makes three parts, two more than the single-part
  // run.
  EXPECT_EQ(calls_for(2500), one_part + 2);  // 1000, 999 and 501 statements
  // Each run replaces company A's rows, so the total is that of the last run, with OLD and the
  // earlier copies gone.
  EXPECT_EQ(StoreRows("SELECT COUNT(*) FROM STKVariant WHERE CO = 'A'"), "2500");
  EXPECT_EQ(StoreRows("SELECT VariantCode FROM STKVariant WHERE CO = 'B'"), "KEEP");
}

// The store's disk fills up in the middle of a whole-table copy (the embedded
// engine's page limit): nobody's fault, so the row stays open, the store keeps
// its old rows and the pass ends with one line naming the store; once there
// is space the next pass answers the row.
TEST_F(CopyEngineTest, FullStoreDiskLeavesTheRowOpenUntilThereIsSpace) {
  // These names have to match the ones in the log line searched for below.
  ServiceContext.StoreHost = "storehost";
  ServiceContext.StoreDatabase = "STOREDB";
  Exec(store_db, "INSERT INTO STKVariant (CO, VariantCode) VALUES ('A','OLD'),('B','KEEP');");
  std::string sql;
  // The DTOUser texts alone come to 300,000 bytes, well over the 20 extra pages allowed below,
  // which hold 81,920 bytes at SQLite's usual 4096-byte page size.
  for (int i = 0; i < 3000; ++i)
    sql += "INSERT INTO STKVariant (CO, VariantCode, DTOUser) VALUES ('A','V" + IntToStr(i) + "','" +
           std::string(100, 'u') + "');";
  Exec(hq_db, sql);
  const int64_t id = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKVR"});
  const std::string store_before = StoreRows("SELECT * FROM STKVariant ORDER BY CO, VariantCode");
  // Measured after the old rows are in, so the limit leaves a fixed margin above what the store
  // already uses.
  const int64_t pages = StoreDB().Query("PRAGMA page_count").Get(0, 0).AsInteger();
  StoreDB().ExecuteBatch("PRAGMA max_page_count = " + IntToStr(pages + 20));

  ProcessRemoteTriggers();
  // Status "0" and an empty message mean the row was left unanswered, which is what lets the later
  // pass pick it up again.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, "0");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).ReturnMsg, "");
  EXPECT_LE(fe.messages.size(), 1u);
  bool named = false;
  for (const std::string& line : fe.lines) {
    // Accumulated over all lines, since the naming line may be anywhere in the log, while the
    // check below must hold for each line.
    named |= line.find("Disk full on [store] storehost STOREDB, table STKVariant - the pass ends") != std::string::npos;
    EXPECT_EQ(line.find("COMPLETE"), std::string::npos) << line;
  }
  EXPECT_TRUE(named);
  // Done before the store is read again, as the pass may have closed the connection.
  ReconnectClosed();
  // Whole rows are compared with the snapshot, so a partial insert or a lost OLD row would show.
  EXPECT_EQ(StoreRows("SELECT * FROM STKVariant ORDER BY CO, VariantCode"), store_before);

  // Space again (a new connection has no page limit of its own).
  if (gData().Corvala && gData().Corvala->IsOpen()) StoreDB().ExecuteBatch("PRAGMA max_page_count = 1073741823");
  // No new trigger is inserted: this pass has to find the same row still open.
  ProcessRemoteTriggers();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, "9");
  // Every column the copy writes (a missing text is written as an empty one).
  const std::string copied =
      "SELECT CO, VariantCode, COALESCE(Description, ''), COALESCE(DTODate, ''), COALESCE(DTOTime, ''), DTOUser, "
      "COALESCE(DTOMacID, '') FROM STKVariant WHERE CO = 'A' ORDER BY VariantCode";
  // The same query runs on both databases, so all 3000 rows must match column by column. DTOUser
  // needs no COALESCE because the seeding fills it in every row.
  EXPECT_EQ(StoreRows(copied), Rows(HeadOfficeDB(), copied));
  EXPECT_EQ(StoreRows("SELECT VariantCode FROM STKVariant WHERE CO = 'B'"), "KEEP");
}

}  // namespace
}  // namespace tarvo::test
