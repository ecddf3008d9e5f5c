// Both trigger passes with each of their database calls failing in turn, for
// every kind of fault and connection: no row is ever marked processed whose
// work is missing, no row fails for a lost link or a lock wait, nothing stays
// open, and a clean pass afterwards answers every row.
#include <gtest/gtest.h>

#include <set>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/anomaly.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

class TriggerFaultTest : public test::TriggerPassTest, public ::testing::WithParamInterface<test::NamedFault> {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    StoreDB().ExecuteBatch("CREATE TABLE Work (Code TEXT)");
    HeadOfficeDB().ExecuteBatch("CREATE TABLE Work (Code TEXT)");
    // Head-office handlers write into the store, store uploads into head office.
    for (const char* name : {"svexa_stkc1_Process", "svexa_stkc2_Process"})
      RegisterHandler(name, [] {
        AddSQL1("INSERT INTO Work (Code) VALUES (" + QuotedStr(RemoteTrigger.StockCode) + ")", "NEW");
        return zel_ExecSQL(1);
      });
    RegisterHandler("stkrtd_Create_CRN", [] {
      AddSQL1("INSERT INTO Work (Code) VALUES (" + QuotedStr(RemoteTrigger.StockCode) + ")", "NEW");
      if (!zel_ExecSQL(1)) return false;
      RemoteTrigger.Status = "9";
      return true;
    });
    for (const char* name : {"svexa_stkbal_Process", "svexa_possale_Process"})
      RegisterHandler(name, [] {
        AddSQL1("INSERT INTO Work (Code) VALUES (" + QuotedStr(LocalTrigger.StockCode) + ")", "NEW");
        if (!rem_ExecSQL(1)) return false;
        LocalTrigger.Status = "9";
        return true;
      });
  }

  void Fixture() {
    ReconnectClosed();
    HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig; DELETE FROM Work");
    StoreDB().ExecuteBatch("DELETE FROM SvrTrig; DELETE FROM Work");
    using test::InsertTrigger;
    InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1", .StockCode = "H1"});
    InsertTrigger(HeadOfficeDB(), {.TxTp = "GSMCRN", .StockCode = "H2"});
    InsertTrigger(HeadOfficeDB(), {.TxTp = "NOSUCH", .StockCode = "H3"});
    InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC2", .StockCode = "H4", .Text1 = "SCHEDULED:"});
    InsertTrigger(StoreDB(), {.TxTp = "STKBAL", .StockCode = "L1"});
    InsertTrigger(StoreDB(), {.TxTp = "POSCSH", .StockCode = "L2"});
    InsertTrigger(StoreDB(), {.TxTp = "POSASL", .StockCode = "L3"});
  }

  static void RunCycle() {
    ProcessRemoteTriggers();
    ProcessLocalTriggers();
  }

  // Rows of `trig` marked "9" whose work is missing from `work`.
  static std::vector<std::string> ProcessedWithoutWork(db::Connection& trig, db::Connection& work) {
    std::set<std::string> done;
    db::ResultSet w = work.Query("SELECT Code FROM Work");
    for (size_t i = 0; i < w.RowCount(); ++i) done.insert(w.Get(i, "Code").AsString());
    std::vector<std::string> missing;
    db::ResultSet rs = trig.Query("SELECT TxTp, StockCode FROM SvrTrig WHERE Status = '9'");
    for (size_t i = 0; i < rs.RowCount(); ++i) {
      std::string type = rs.Get(i, "TxTp").AsString(), code = rs.Get(i, "StockCode").AsString();
      bool has_work = type != "NOSUCH" && type != "POSCSH";
      if (has_work && !done.count(code)) missing.push_back(type + " " + code);
    }
    return missing;
  }

  // A connection whose rollback failed is closed; the next cycle connects it again.
  void CheckConsistent(bool outage) {
    for (db::Connection* c : {gData().Corvala.get(), gData().RemoteDB.get()}) EXPECT_FALSE(c->InTransaction());
    ReconnectClosed();
    EXPECT_EQ(ProcessedWithoutWork(HeadOfficeDB(), StoreDB()), std::vector<std::string>{});
    EXPECT_EQ(ProcessedWithoutWork(StoreDB(), HeadOfficeDB()), std::vector<std::string>{});
    if (outage) {  // not the rows' fault
      EXPECT_TRUE(test::TriggersWithStatus(HeadOfficeDB(), "2").empty());
      EXPECT_TRUE(test::TriggersWithStatus(StoreDB(), "2").empty());
    }
  }
};

TEST_P(TriggerFaultTest, EveryFailingCallLeavesAConsistentQueue) {
  const db::FaultPlan& plan = GetParam().plan;
  int64_t runs = test::SweepDatabaseFaults([this] { Fixture(); }, &RunCycle,
                                           [&](int64_t) {
                                             CheckConsistent(test::IsOutagePlan(plan));
                                             RunCycle();  // clean
                                             CheckConsistent(test::IsOutagePlan(plan));
                                             EXPECT_TRUE(test::TriggersWithStatus(HeadOfficeDB(), "0").empty());
                                             EXPECT_TRUE(test::TriggersWithStatus(StoreDB(), "0").empty());
                                           },
                                           1000, plan);
  EXPECT_GT(runs, plan.target == db::ConnectionRole::kCommon ? 2 : 5);  // the sweep really went through the passes
}

INSTANTIATE_TEST_SUITE_P(Kinds, TriggerFaultTest, ::testing::ValuesIn(test::FaultKinds()),
                         [](const auto& i) { return test::FaultTestName(i.param); });

}  // namespace
}  // namespace tarvo
