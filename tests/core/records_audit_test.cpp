// Audit rows: the shared AuditRecord through AddAuditSQL and the validating
// TSysAudit, composed and run on the embedded store database.
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/audit.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/rows.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Gives each test a reset RemoteTrigger and an extra table t, which stands for other work waiting
// in the same batch.
class RecordAuditTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked here
    // before the store is used.
    if (IsSkipped()) return;
    RemoteTrigger = {};
    // AddAuditSQL takes company and branch from RemoteTrigger: the test does not set them on
    // AuditRecord, yet 'A' and '01' appear in the statement.
    RemoteTrigger.CO = "A";
    RemoteTrigger.Branch = "01";
    StoreDB().ExecuteBatch("CREATE TABLE t (k TEXT)");
  }
  static int64_t Count(const std::string& table) { return test::CountRows(StoreDB(), table); }
  // 30 + 6 + 24 = 60 characters, with a quote inside, to test both cutting and quoting.
  const std::string desc60 = std::string(30, 'd') + "O'Neil" + std::string(24, 'e');
};

TEST_F(RecordAuditTest, AddAuditSQLAppendsTheWholeRowAfterPendingWork) {
  // AuditRecord is shared, so fields left from earlier use would otherwise end up in this row.
  ClearAuditRecord();
  AuditRecord.ModCode = "STK";
  AuditRecord.FormCode = "F1";
  AuditRecord.Account = "AC";
  AuditRecord.StockCode = "S1";
  AuditRecord.LinkCode = "L1";
  AuditRecord.Description1 = desc60;
  AuditRecord.FieldName = "Price";
  AuditRecord.FieldDesc = "Selling price";
  AuditRecord.OldText = "1";
  AuditRecord.NewText = "2";
  AuditRecord.OldValue = 12.5;
  AuditRecord.DTODate = "2026/01/13";
  AuditRecord.DTOTime = "14:05:09";
  AuditRecord.DTOUser = "SYSTEM";
  AuditRecord.DTOMacID = "TESTPC";
  AddSQL1("INSERT INTO t (k) VALUES ('pending')", "NEW");
  AddAuditSQL();
  ASSERT_EQ(SQLMemo1.size(), 2u);
  // The description goes in at its full 60 characters with its quote doubled. NewValue was not set
  // and is written as '0'.
  EXPECT_EQ(SQLMemo1[1],
            "INSERT INTO SysAudit ( [CO], [Branch], [ModCode], [FormCode], [Account], [StockCode], [LinkCode], "
            "[Description1], [FieldName], [FieldDesc], [OldText], [NewText], [OldValue], [NewValue], [DTODate], "
            "[DTOTime], [DTOUser], [DTOMacID]    ) VALUES ( 'A','01','STK','F1','AC','S1','L1','" +
                std::string(30, 'd') + "O''Neil" + std::string(24, 'e') +
                "','Price','Selling price','1','2','12.5','0','2026/01/13','14:05:09','SYSTEM','TESTPC') ;");
  // One call runs both statements, the pending insert and the audit row.
  ASSERT_TRUE(zel_ExecSQL(1));
  EXPECT_EQ(Count("t"), 1);
  db::ResultSet rs = StoreDB().Query("SELECT * FROM SysAudit");
  ASSERT_EQ(rs.RowCount(), 1u);
  EXPECT_EQ(rs.Get(0, "Description1").AsString(), desc60);
  EXPECT_EQ(rs.Get(0, "OldValue").AsFloat(), 12.5);

  ClearAuditRecord();
  EXPECT_EQ(AuditRecord.ModCode, "");
  EXPECT_EQ(AuditRecord.OldValue, 0);
}

TEST_F(RecordAuditTest, SysAuditChecksReportTheLastFailure) {
  TSysAudit a;
  a.Prepare();
  // Everything is blank, yet the answer is number 7: later checks overwrite earlier ones. Each
  // field filled in below therefore uncovers a failure with a lower number.
  EXPECT_EQ(a.GenerateSQL(), "7 - TimeStamp MacID is Blank");
  a.DTOMACID = "PC";
  a.DTODate = "2026/01/13";
  EXPECT_EQ(a.GenerateSQL(), "6 - TimeStamp User is Blank");
  a.DTOUser = "U";
  // A single space counts as blank.
  a.DTOTime = " ";
  EXPECT_EQ(a.GenerateSQL(), "5 - TimeStamp TIME is Blank");
  a.DTOTime = "10:00:00";
  EXPECT_EQ(a.GenerateSQL(), "3 - Module Code is Blank");
  a.MODCode = "STK";
  a.CO = "A";
  EXPECT_EQ(a.GenerateSQL(), "2 - Branch Code is Blank");
  // No run has succeeded yet, so there is no statement to return.
  EXPECT_EQ(a.ReturnSQL(), "");
}

TEST_F(RecordAuditTest, SysAuditCutsToColumnWidthsAndRuns) {
  TSysAudit a;
  a.Prepare();
  a.CO = "A";
  a.Branch = "01";
  a.MODCode = "STK";
  a.FormCode = "KIT";
  a.StockCode = "S1";
  // Cut to 50 characters: 30 + 6 leaves room for 14 of the 24 "e". The quote is doubled after the
  // cut and does not count.
  a.Description1 = desc60;
  a.FieldName = std::string(49, 'f') + "\xC3\xA9" + std::string(5, 'f');  // cut after the "é", not inside it
  a.FieldDesc = std::string(210, 'g');
  // The sum is slightly more than 0.3 as a double, but the statement must show '0.3'.
  a.NewValue = 0.1 + 0.2;
  // The date is cut to 10 characters and the time to 8, which drops " extra" and ".123".
  a.DTODate = "2026/01/13 extra";
  a.DTOTime = "14:05:09.123";
  a.DTOUser = "SYSTEM";
  a.DTOMACID = "1234ABCD";
  ASSERT_EQ(a.GenerateSQL(), "0");
  EXPECT_EQ(a.ReturnSQL(),
            "INSERT INTO SYSAUDIT ( [CO], [Branch], [ModCode], [FormCode], [Account], [StockCode], [LinkCode], "
            "[Description1],  [FieldName], [Fielddesc], [Oldtext], [Newtext], [OldValue], [NewValue], [DTODate],  "
            "[DTOTime], [DTOUser], [DTOMacID]    ) VALUES ( 'A','01','STK','KIT','','S1','','" +
                std::string(30, 'd') + "O''Neil" + std::string(14, 'e') + "','" + std::string(49, 'f') + "\xC3\xA9','" +
                std::string(200, 'g') + "','','','0','0.3','2026/01/13','14:05:09','SYSTEM','1234ABCD')");
  StoreDB().ExecuteBatch(a.ReturnSQL());
  EXPECT_EQ(Count("SysAudit"), 1);

  // A failing run keeps the statement of the last good one.
  std::string good = a.ReturnSQL();
  a.CO = "";
  EXPECT_EQ(a.GenerateSQL(), "1 - Company Code is Blank");
  EXPECT_EQ(a.ReturnSQL(), good);
}

}  // namespace
}  // namespace tarvo
