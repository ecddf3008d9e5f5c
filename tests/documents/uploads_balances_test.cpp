// The balance uploads in depth: progress lines of long uploads, a failed
// later run, read errors, and the fault seam on a 250-row upload through the
// store pass: with any database call failing, of any kind, head office holds
// either its old balances or the new ones, never a mix.
#include <gtest/gtest.h>

#include "core/triggers/passes.h"
#include "tests/documents/uploads_fixture.h"
#include "tests/support/anomaly.h"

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

class BalanceProgressTest : public UploadTest, public ::testing::WithParamInterface<ProgressCase> {};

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

INSTANTIATE_TEST_SUITE_P(Uploads, BalanceProgressTest, ::testing::ValuesIn(kProgress),
                         [](const ::testing::TestParamInfo<ProgressCase>& i) {
                           return "Rows" + std::to_string(i.param.rows);
                         });

// The second run of 100 is refused: nothing of the upload stays at head
// office (the whole upload is one unit of work).
TEST_F(UploadTest, AFailedSecondRunLeavesHeadOfficeAsItWas) {
  Balances(250);
  Exec(hq_db,
       "CREATE TRIGGER refuse BEFORE INSERT ON STKBalance WHEN NEW.StockCode = 'S0150' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  ProcessLocalTriggers();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[STKBAL] - Failed to add STKBalance data");
  EXPECT_EQ(BalanceState(250), "old");
  EXPECT_EQ(HeadOffice("SELECT StockCode FROM STKBalance WHERE Branch = '02'"), "KEEP");
  EXPECT_NE(LineOf(fe, "STKBalance Upload : Records Uploaded : 100/250"), -1);
  EXPECT_EQ(LineOf(fe, "STKBalance Upload : Records Uploaded : 200/250"), -1);
  ASSERT_FALSE(fe.messages.empty());
  EXPECT_NE(fe.messages.back().find("refused"), std::string::npos);
}

// A read error fails both types with the database's message (also STKBLD,
// whose row would otherwise read "not catered for").
TEST_F(UploadTest, AReadErrorFailsTheRowWithTheMessage) {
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

class BalanceFaultTest : public UploadTest, public ::testing::WithParamInterface<NamedFault> {};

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

INSTANTIATE_TEST_SUITE_P(Uploads, BalanceFaultTest, ::testing::ValuesIn(FaultKinds()),
                         [](const ::testing::TestParamInfo<NamedFault>& i) { return FaultTestName(i.param); });

}  // namespace
}  // namespace tarvo::test
