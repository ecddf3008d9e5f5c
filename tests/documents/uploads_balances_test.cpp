// The balance uploads in depth: progress lines of long uploads, a failed
// later run, read errors, and the fault seam on a 250-row upload through the
// store pass: with any database call failing, of any kind, head office holds
// either its old balances or the new ones, never a mix.
#include <gtest/gtest.h>

#include "core/triggers/passes.h"
#include "tests/documents/uploads_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/site_cases.h"

namespace tarvo::test {
namespace {

// Position of the first log line ending with text, or -1.
int LineOf(const RecordingFrontEnd& fe, const std::string& text) {
  for (size_t i = 0; i < fe.lines.size(); ++i) {
    const std::string& l = fe.lines[i];
    if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

struct ProgressCase {
  int rows;
  std::vector<std::string> lines;   // in this order
  std::vector<std::string> absent;  // never logged
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.rows << " rows"; }

const ProgressCase kProgress[] = {
    {100,
     {"STKBalance Upload : Records : 100", "STKBalance Upload : Records Uploaded : 100/100",
      "STKBalance Upload : Complete", "[STKBAL] - Processed Successfully."},
     {"Records Uploaded : 200/100"}},
    {250,
     {"STKBalance Upload : Records : 250", "STKBalance Upload : Records Uploaded : 100/250",
      "STKBalance Upload : Records Uploaded : 200/250", "STKBalance Upload : Complete"},
     {"Records Uploaded : 250/250"}},
};

class BalanceProgressTest : public EngineCaseTest<UploadTest, ProgressCase> {};

TEST_P(BalanceProgressTest, LogsEveryFullRunOfAHundred) {
  const ProgressCase& c = GetParam();
  Balances(c.rows);
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, "9");
  EXPECT_EQ(BalanceState(c.rows), "new");
  int last = -1;
  for (const std::string& line : c.lines) {
    const int at = LineOf(fe, line);
    EXPECT_GT(at, last) << line;
    last = at;
  }
  for (const std::string& line : c.absent) EXPECT_EQ(LineOf(fe, line), -1) << line;
}

INSTANTIATE_TEST_SUITE_P(Uploads, BalanceProgressTest, OnBothEngines(kProgress), [](const auto& i) {
  return EngineCaseName::Named("Rows" + std::to_string(std::get<0>(i.param).rows), std::get<1>(i.param));
});

class BalanceUploadTest : public SiteTest<UploadTest> {
 protected:
  void SetUp() override {
    SiteTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(ShareStockAndDebtors(store_db));
    }
  }
};

// The second run of 100 is refused: nothing of the upload stays at head
// office (the whole upload is one unit of work), and the row and the log say
// why.
TEST_P(BalanceUploadTest, AFailedSecondRunLeavesHeadOfficeAsItWas) {
  Balances(250);
  RefuseWrites(hq_db, "refuse", "STKBalance", "INSERT", "NEW.StockCode = 'S0150'", "refused");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  ProcessLocalTriggers();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[STKBAL] - Failed to add STKBalance data : " + RefusedReason(hq_db, "refused"));
  EXPECT_EQ(BalanceState(250), "old");
  EXPECT_EQ(HeadOffice("SELECT StockCode FROM STKBalance WHERE Branch = '02'"), "KEEP");
  // No progress line for rows rolled back; one line says so, then the line
  // written whatever the outcome.
  EXPECT_EQ(LineOf(fe, "STKBalance Upload : Records Uploaded : 100/250"), -1);
  EXPECT_EQ(LineOf(fe, "STKBalance Upload : Records Uploaded : 200/250"), -1);
  const int rolled_back =
      LineOf(fe, "[STKBAL] - Changes at head office rolled back : " + RefusedReason(hq_db, "refused"));
  EXPECT_NE(rolled_back, -1);
  EXPECT_GT(LineOf(fe, "STKBalance Upload : Complete"), rolled_back);
  ASSERT_FALSE(fe.messages.empty());
  EXPECT_NE(fe.messages.back().find("refused"), std::string::npos);
}

// A read error fails both types with the database's message (also STKBLD,
// whose row would otherwise read "not catered for").
TEST_P(BalanceUploadTest, AReadErrorFailsTheRowWithTheMessage) {
  Balances(3);
  for (const char* txtp : {"STKBAL", "STKBLD"}) {
    SCOPED_TRACE(txtp);
    SetLocal(txtp, "2026/01/13");
    db::FaultInjector::Arm({.at = 1, .target = db::ConnectionRole::kStore});
    EXPECT_FALSE(Call(std::string(txtp) == "STKBAL" ? "svexa_stkbal_Process" : "svexa_stkbld_Process"));
    db::FaultInjector::Disarm();
    EXPECT_EQ(LocalTrigger.ReturnMsg, "SQL Error Reading : STKBalance\rinjected fault");
    EXPECT_EQ(LocalTrigger.Status, "");
    EXPECT_EQ(BalanceState(3), "old");
  }
}

// 450 items and their daily costs: cost runs of 200 with their progress
// lines, then the daily costs; each of the two writes all or nothing.
class DailyCostFixture : public UploadTest {
 protected:
  void SetUp() override {
    UploadTest::SetUp();
    if (IsSkipped()) return;
    std::string store, hq;
    for (int i = 1; i <= 450; ++i) {
      const std::string item = "('A','01','S" + PadLeft(IntToStr(i), '0', 4) + "','','N','A'," + IntToStr(i);
      store += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, LastCostExcl) VALUES " +
               item + ");";
      hq += "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, LastCostExcl) VALUES " +
            item.substr(0, item.rfind(',')) + ",0);";
    }
    Exec(store_db, store +
                       "INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period, LastCost01) VALUES "
                       "('A','01','S0001','',7,1);");
    Exec(hq_db, hq);
  }
  // Head office's items costed from the store, and its daily cost rows.
  static std::string Costed() {
    return HeadOffice(
        "SELECT (SELECT COUNT(*) FROM STKMaster WHERE LastCostExcl > 0), (SELECT COUNT(*) FROM "
        "STKDailyCosts)");
  }
};

class DailyCostTest : public EngineTest<DailyCostFixture> {};

TEST_P(DailyCostTest, CostRunsOfTwoHundred) {
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, "9");
  EXPECT_EQ(Costed(), "450|1");
  int last = -1;
  for (const char* line :
       {"[scos_STK_DailyCosts] Updating Costs at Head Office...STARTED", "[SysSTKCostPrices] Processed : 200/450",
        "[SysSTKCostPrices] Processed : 400/450", "[SysSTKCostPrices] Updating Costs at Head Office...COMPLETE",
        "[SysSTKCostPrices] Updating Daily Costs in Head Office...STARTED",
        "[SysSTKCostPrices] Updating Daily Costs in Head Office...COMPLETE"}) {
    const int at = LineOf(fe, line);
    EXPECT_GT(at, last) << line;
    last = at;
  }
  EXPECT_EQ(LineOf(fe, "[SysSTKCostPrices] Processed : 450/450"), -1);
}

// A refused cost update in the third run: no item is costed, no progress or
// COMPLETE line of the costs, one line saying they were rolled back, and the
// daily costs are not reached.
TEST_P(DailyCostTest, ARefusedCostRunLeavesEveryItem) {
  RefuseWrites(hq_db, "refuse", "STKMaster", "UPDATE", "NEW.StockCode = 'S0420'", "refused");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  ProcessLocalTriggers();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_NE(t.ReturnMsg.find("refused"), std::string::npos) << t.ReturnMsg;
  EXPECT_EQ(Costed(), "0|0");
  for (const char* line : {"[SysSTKCostPrices] Processed : 200/450", "[SysSTKCostPrices] Processed : 400/450",
                           "Updating Costs at Head Office...COMPLETE", "Updating Daily Costs in Head Office...STARTED"})
    EXPECT_EQ(LineOf(fe, line), -1) << line;
  EXPECT_NE(LineOf(fe, "[STKCOS] - Changes at head office rolled back : " + RefusedReason(hq_db, "refused")), -1);
}

// No daily costs of the period: the item costs are updated all the same and
// the row fails with the text; a refused daily-cost write keeps the costs and
// still logs its COMPLETE line, after the line saying it was rolled back.
TEST_P(DailyCostTest, TheItemCostsStayWhenTheDailyCostsFail) {
  Exec(store_db, "DELETE FROM STKDailyCosts;");
  int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  ProcessLocalTriggers();
  EXPECT_EQ(ReadTrigger(StoreDB(), id).ReturnMsg, "NO STKDailyCosts Records Found: A-01 [7]");
  EXPECT_EQ(Costed(), "450|0");

  Exec(store_db, "INSERT INTO STKDailyCosts (CO, Branch, StockCode, LinkCode, Period) VALUES ('A','01','S1','',7);");
  Exec(hq_db, "UPDATE STKMaster SET LastCostExcl = 0;");
  RefuseWrites(hq_db, "refuse", "STKDailyCosts", "INSERT", "", "no days");
  fe.lines.clear();
  id = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  ProcessLocalTriggers();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_NE(t.ReturnMsg.find("no days"), std::string::npos) << t.ReturnMsg;
  EXPECT_EQ(Costed(), "450|0");
  const int rolled_back =
      LineOf(fe, "[STKCOS] - Changes at head office rolled back : " + RefusedReason(hq_db, "no days"));
  EXPECT_NE(rolled_back, -1);
  EXPECT_GT(LineOf(fe, "[SysSTKCostPrices] Updating Daily Costs in Head Office...COMPLETE"), rolled_back);
}

class BalanceFaultTest : public EngineCaseTest<UploadTest, NamedFault> {};

TEST_P(BalanceFaultTest, HeadOfficeHoldsOldOrNewBalancesNeverAMix) {
  const NamedFault& fault = GetParam();
  constexpr int kRows = 250;
  int64_t id = 0;
  const int64_t calls = SweepDatabaseFaults(
      [&] {
        ReconnectClosed();
        Exec(store_db, "DELETE FROM SvrTrig;");
        Balances(kRows);
        id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
      },
      [] { ProcessLocalTriggers(); },
      [&](int64_t) {
        ReconnectClosed();
        const StoredTrigger t = ReadTrigger(StoreDB(), id);
        const std::string state = BalanceState(kRows);
        EXPECT_TRUE(state == "old" || state == "new") << state;
        EXPECT_EQ(HeadOffice("SELECT StockCode FROM STKBalance WHERE Branch = '02'"), "KEEP");
        if (t.Status == "9") {
          EXPECT_EQ(state, "new");
        }
        if (t.Status == "2") {
          EXPECT_FALSE(IsOutagePlan(fault.plan)) << "an outage failed the row: " << t.ReturnMsg;
          EXPECT_EQ(state, "old");
          EXPECT_FALSE(t.ReturnMsg.empty());
        }
        if (t.Status != "2") {
          EXPECT_TRUE(t.Status == "9" || t.Status == "0") << t.Status;
        }
        // A clean pass finishes the work.
        if (t.Status == "2") id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
        ProcessLocalTriggers();
        EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, "9");
        EXPECT_EQ(BalanceState(kRows), "new");
      },
      1000, fault.plan);
  EXPECT_GT(calls, 1);  // at least one call failed
}

INSTANTIATE_TEST_SUITE_P(Uploads, BalanceFaultTest, CasesOnBothEngines(::testing::ValuesIn(FaultKinds())),
                         [](const auto& i) {
                           return EngineCaseName::Named(FaultTestName(std::get<0>(i.param)), std::get<1>(i.param));
                         });

INSTANTIATE_TEST_SUITE_P(Uploads, BalanceUploadTest, BothSites(), SiteParamName);
INSTANTIATE_TEST_SUITE_P(Uploads, DailyCostTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
