// TSvrTrig: the composed INSERT, its checks and the all-branches expansion,
// executed on the embedded store database.
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/svrtrig.h"
#include "tests/support/records_fixture.h"

namespace tarvo {
namespace {

// Checks that TSvrTrig composes SvrTrig INSERTs that the database accepts, for one branch or
// expanded over a company's branches. GenerateSQL runs the checks, fills in missing stamps and,
// for the expansion, reads SysBranch; the caller then executes ReturnSQL. The branches stored here
// give company A two that qualify, 01 and 02, and company C none, because HQ has category H and 05
// is not trading.
class RecordSvrTrigTest : public test::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    if (IsSkipped()) return;
    StoreDB().ExecuteBatch(
        "INSERT INTO SysBranch (CO, Branch, TradingBranch, BranchCategory) VALUES "
        "('A','01','Y','S'), ('A','02','Y','S'), ('A','03','N','S'), ('A','HQ','Y','H'), ('B','01','Y','S'),"
        "('C','HQ','Y','H'), ('C','05','N','S')");
  }
};

TEST_F(RecordSvrTrigTest, OneBranchInsertRunsAsComposed) {
  TSvrTrig t(StoreDB());
  t.Prepare();
  t.CO = "A";
  t.Branch = "01";
  t.TxTp = "STKSPA";
  t.StockCode = "S1";
  t.LinkCode = "L1";
  t.Description1 = "O'Brien";
  t.PriceCode = "P1";
  t.TillNo = "T1";
  t.Text3 = "x3";
  t.RetryCnt = 3;
  t.Priority = 1;
  ASSERT_EQ(t.GenerateSQL(), "0");
  // The whole text is compared, so the column order, the doubled quote and the filled-in status
  // and stamps are all fixed. A single-branch statement has no closing semicolon, unlike the
  // expanded ones.
  EXPECT_EQ(t.ReturnSQL(),
            "INSERT INTO SvrTrig ( [Status], [CO], [Branch], [TxTp], [StockCode], [LinkCode], [Description1], "
            "[PriceCode], [Account], [SubAccount], [DocNo], [TillNo], [Text1], [Text2], [Text3], [CreateDate], "
            "[CreateTime], [CreateUser], [CreateMacID], [ProcessDate], [ProcessTime], [ProcessUser], [ProcessMacID], "
            "[ReturnMSG], [RetryCnt], [APIRequest], [APIResponse] ) VALUES ( '0','A','01','STKSPA','S1','L1',"
            "'O''Brien','P1','','','','T1','','','x3','2026/01/13','14:05:09','GSMUSER','00-00-00-00','','','','',"
            "'','3','','')");
  StoreDB().ExecuteBatch(t.ReturnSQL());
  db::ResultSet rs = StoreDB().Query("SELECT * FROM SvrTrig");
  ASSERT_EQ(rs.RowCount(), 1u);
  EXPECT_EQ(rs.Get(0, "Status").AsString(), "0");
  EXPECT_EQ(rs.Get(0, "Description1").AsString(), "O'Brien");
  EXPECT_EQ(rs.Get(0, "RetryCnt").AsInteger(), 3);

  // Stamps a caller set are kept.
  t.Prepare();
  t.CO = "A";
  t.Branch = "01";
  t.TxTp = "X";
  // Only the date and user are set. The time and machine ID are still filled in, so each stamp is
  // defaulted on its own.
  t.CreateDate = "2020/02/02";
  t.CreateUser = "ME";
  ASSERT_EQ(t.GenerateSQL(), "0");
  EXPECT_NE(t.ReturnSQL().find("'2020/02/02','14:05:09','ME','00-00-00-00'"), std::string::npos);
}

TEST_F(RecordSvrTrigTest, ChecksReportTheLastFailure) {
  struct Case {
    const char *co, *branch, *all, *txtp, *result;
  };
  // A later failure replaces an earlier one: with everything blank the answer is 3, and once the
  // type is given it becomes 2. This is the reverse of TDocHeader, where the first failure stands.
  // The last row shows that a blank branch is accepted when all branches are asked for.
  const Case cases[] = {
      {"", "", "N", "", "3 - Transaction Type is Blank"},
      {"", "", "N", "X", "2 - Branch Code is Blank"},
      {" ", "01", "N", "X", "1 - Company Code is Blank"},
      {"A", "", "N", "X", "2 - Branch Code is Blank"},
      {"A", "", "Y", "X", "0"},
  };
  TSvrTrig t(StoreDB());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    t.Prepare();
    t.CO = c.co;
    t.Branch = c.branch;
    t.AllBranches = c.all;
    t.TxTp = c.txtp;
    EXPECT_EQ(t.GenerateSQL(), c.result);
    // The statement is empty exactly when a check failed, so a rejected record offers nothing to
    // execute.
    EXPECT_EQ(t.ReturnSQL().empty(), std::string(c.result) != "0");
    EXPECT_EQ(t.CreateDate, "2026/01/13");  // defaults are filled in either way
  }
}

TEST_F(RecordSvrTrigTest, AllBranchesExpandToTradingBranches) {
  struct Case {
    const char *co, *all, *exclude;
    std::vector<std::string> branches;
  };
  // With the branch blank, lower-case n and an empty flag expand just like Y, whereas an
  // upper-case N is refused in the checks above. ExcludeBranch is compared exactly: "02 " with a
  // trailing blank excludes nothing.
  const Case cases[] = {
      {"A", "Y", "", {"01", "02"}}, {"A", "n", "", {"01", "02"}},    {"A", "", "", {"01", "02"}},
      {"A", "Y", "02", {"01"}},     {"A", "Y", "02 ", {"01", "02"}}, {"C", "Y", "", {}},
  };
  TSvrTrig t(StoreDB());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.co) + " all=" + c.all + " exclude=[" + c.exclude + "]");
    t.Prepare();
    t.CO = c.co;
    t.AllBranches = c.all;
    t.ExcludeBranch = c.exclude;
    t.TxTp = "POSVVR";
    // Company C also answers "0", although no branch qualifies and the statement is empty. Success
    // does not promise that there is something to run.
    ASSERT_EQ(t.GenerateSQL(), "0");
    std::string sql = t.ReturnSQL();
    size_t statements = 0;
    // Searching on from p + 1 finds each further INSERT, giving one statement per expected branch.
    for (size_t p = sql.find("INSERT INTO SvrTrig"); p != std::string::npos; p = sql.find("INSERT INTO SvrTrig", p + 1))
      ++statements;
    EXPECT_EQ(statements, c.branches.size());
    if (!c.branches.empty()) {
      // Every statement, the last included, carries its own semicolon, so they can be joined
      // directly and run as one batch.
      EXPECT_EQ(sql.substr(sql.size() - 4), "') ;");
    }
    if (c.branches.size() == 2) {
      EXPECT_NE(sql.find("') ;INSERT INTO SvrTrig ( "), std::string::npos);
    }
    // Removes the rows of the previous case, which would otherwise be read back with this one's.
    StoreDB().ExecuteBatch("DELETE FROM SvrTrig");
    if (!sql.empty()) StoreDB().ExecuteBatch(sql);
    db::ResultSet rs = StoreDB().Query("SELECT Branch FROM SvrTrig ORDER BY RecID");
    std::vector<std::string> got;
    for (size_t i = 0; i < rs.RowCount(); ++i) got.push_back(rs.Get(i, "Branch").AsString());
    EXPECT_EQ(got, c.branches);
  }
}

TEST_F(RecordSvrTrigTest, FailedBranchReadIsReported) {
  TSvrTrig t(StoreDB());
  t.Prepare();
  t.CO = "A";
  // Makes GenerateSQL read the branches, the first database call after the fault is armed and so
  // the one that fails.
  t.AllBranches = "Y";
  t.TxTp = "POSVVR";
  db::FaultInjector::Arm(1);
  EXPECT_EQ(t.GenerateSQL(), "9 - SQL Error on Table: SYSBranch:-\rinjected fault");
  db::FaultInjector::Disarm();
  // A failed read leaves no partly composed statement.
  EXPECT_EQ(t.ReturnSQL(), "");
}

}  // namespace
}  // namespace tarvo
