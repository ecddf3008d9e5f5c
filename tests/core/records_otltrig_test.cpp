// Offline-till triggers written into the embedded store database.
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/otltrig.h"
#include "tests/support/records_fixture.h"
#include "tests/support/server_day.h"

namespace tarvo {
namespace {

// Checks how otltrig_Write turns the global OtlTrigRequest into SvrTrig rows, one for each offline
// till of a branch or, with AllBranches, of several branches. SetUp stores branches and tills and
// leaves a valid request for branch 01. A test changes that request, writes, and compares the
// stored rows. Since the request is global, it is cleared before it is filled, so nothing passes
// from one write to the next.
class RecordOtlTrigTest : public test::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    if (IsSkipped()) return;
    // Branch 01 has three offline tills, stored out of order, and T4, which is not offline. Branch
    // 03 is not trading, HQ has category H, 04 has no tills and B is another company, so each
    // selection rule has a row to leave out.
    StoreDB().ExecuteBatch(
        "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES "
        "('A','01','Y','S'), ('A','02','Y','S'), ('A','03','N','S'), ('A','HQ','Y','H'), ('A','04','Y','S');"
        "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES "
        "('A','01','T3','Y'), ('A','01','T1','Y'), ('A','01','T4','N'), ('A','01','T2','Y'),"
        "('A','02','T1','Y'), ('A','03','T9','Y'), ('A','HQ','T1','Y'), ('B','01','T1','Y')");
    Request("01");
  }
  static void Request(const std::string& branch) {
    otltrig_Clear();
    OtlTrigRequest.CO = "A";
    OtlTrigRequest.Branch = branch;
    OtlTrigRequest.SubAccount = "STKMST";
    OtlTrigRequest.StockCode = "S1";
    OtlTrigRequest.Description1 = "Tea's";
    // The writer replaces TillNo and Text3 with each till's own number, so "never" must not reach
    // a row.
    OtlTrigRequest.TillNo = "never";
    OtlTrigRequest.Text3 = "never";
    OtlTrigRequest.RetryCnt = 2;
  }
  static std::vector<std::string> Rows() {
    // RecID follows the order of insertion, so the list also shows the order of writing.
    db::ResultSet rs = StoreDB().Query("SELECT * FROM SvrTrig ORDER BY RecID");
    std::vector<std::string> out;
    for (size_t i = 0; i < rs.RowCount(); ++i) {
      auto f = [&](const char* c) { return rs.Get(i, c).AsString(); };
      out.push_back(f("Branch") + "/" + f("TillNo") + "/" + f("Text3"));
    }
    return out;
  }
};

TEST_F(RecordOtlTrigTest, OneRowPerOfflineTillInTillOrder) {
  const test::ServerDay day;
  ASSERT_TRUE(otltrig_Write());
  // T4 is left out, and the tills come sorted although they were stored as T3, T1, T2.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01/T1/T1", "01/T2/T2", "01/T3/T3"}));
  db::ResultSet rs = StoreDB().Query("SELECT * FROM SvrTrig");
  EXPECT_EQ(rs.Get(0, "Status").AsString(), "0");
  // The request does not set this type.
  EXPECT_EQ(rs.Get(0, "TxTp").AsString(), "OTLSVR");
  EXPECT_EQ(rs.Get(0, "SubAccount").AsString(), "STKMST");
  EXPECT_EQ(rs.Get(0, "Description1").AsString(), "Tea's");
  EXPECT_EQ(day.Same(rs.Get(0, "CreateDate").AsString()), day.First());
  EXPECT_EQ(rs.Get(0, "CreateTime").AsString(), "14:05:09");
  EXPECT_EQ(rs.Get(0, "CreateUser").AsString(), "SYSTEM");
  EXPECT_EQ(rs.Get(0, "CreateMacID").AsString(), "TESTPC");
  EXPECT_EQ(rs.Get(0, "RetryCnt").AsInteger(), 2);
  EXPECT_EQ(rs.Get(0, "ProcessDate").AsString(), "");
  EXPECT_TRUE(SQLMemo1.empty());

  // Empties the table so that the next check cannot be met by rows of the first write.
  StoreDB().ExecuteBatch("DELETE FROM SvrTrig");
  Request("04");  // no offline tills
  // A branch without offline tills counts as success, not as an error.
  EXPECT_TRUE(otltrig_Write());
  EXPECT_TRUE(Rows().empty());
}

TEST_F(RecordOtlTrigTest, AllBranchesSkipsHeadOfficeBranches) {
  OtlTrigRequest.AllBranches = "Y";
  // The branch may be blank when all branches are asked for.
  OtlTrigRequest.Branch = "";
  ASSERT_TRUE(otltrig_Write());
  // Branch 03 is included although it is not trading; only category H is left out. Branch 04 adds
  // nothing because it has no tills.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01/T1/T1", "01/T2/T2", "01/T3/T3", "02/T1/T1", "03/T9/T9"}));
}

TEST_F(RecordOtlTrigTest, IncompleteRequestWritesNothing) {
  struct Case {
    const char *co, *branch, *all, *sub, *error;
  };
  // The second row lacks both the company and the sub-account, and the company message is the one
  // reported.
  const Case cases[] = {
      {"A", "01", "N", " ", "Sub-Account Transaction Action CANNOT be Blank"},
      {"", "01", "N", "", "Company Code is Blank"},
      {"A", "", "N", "STKMST", "Branch Code is Blank"},
  };
  for (const Case& c : cases) {
    Request(c.branch);
    OtlTrigRequest.CO = c.co;
    OtlTrigRequest.AllBranches = c.all;
    OtlTrigRequest.SubAccount = c.sub;
    EXPECT_FALSE(otltrig_Write());
    EXPECT_EQ(SessionContext.LastError, c.error);
    EXPECT_EQ(OtlTrigRequest.ErrorText, c.error);
  }
  EXPECT_TRUE(Rows().empty());
}

TEST_F(RecordOtlTrigTest, FailedBranchIsReportedAndOthersStillWritten) {
  // The trigger refuses only T2, which exists in branch 01 alone, so the other branches can still
  // succeed.
  StoreDB().ExecuteBatch(
      "CREATE TRIGGER NoT2 BEFORE INSERT ON SvrTrig WHEN NEW.TillNo = 'T2' "
      "BEGIN SELECT RAISE(ABORT, 'till T2 refused'); END");
  OtlTrigRequest.AllBranches = "Y";
  // False therefore does not mean that nothing was written: rows of other branches may already be
  // stored.
  EXPECT_FALSE(otltrig_Write());
  // Branch 01's batch is one transaction: none of its rows stay.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"02/T1/T1", "03/T9/T9"}));
  EXPECT_NE(OtlTrigRequest.ErrorText.find("till T2 refused"), std::string::npos);
}

TEST_F(RecordOtlTrigTest, FailedTillReadShowsTheSystemError) {
  // With one branch named, the first statement is the read of the tills, and that is the one that
  // fails.
  db::FaultInjector::Arm(1);
  EXPECT_FALSE(otltrig_Write());
  // Must come before Rows, which queries the same database.
  db::FaultInjector::Disarm();
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].ErrorNo, "999999");
  EXPECT_EQ(fe.system_errors[0].Routine, "otltrig_Read_Offline_Tills");
  EXPECT_EQ(fe.system_errors[0].Message, "\rSQL Error on Table: POSTillMaster :-\rinjected fault");
  EXPECT_NE(OtlTrigRequest.ErrorText.find("injected fault"), std::string::npos);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace tarvo
