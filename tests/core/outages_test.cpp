// Outages on real engines: a store that another program keeps locked, the
// common database going away and coming back, and links that the PostgreSQL
// test server cuts (pg_terminate_backend) in the middle of a pass. None of
// them is a row's fault: the rows stay open and a later pass finishes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/cancel_counts.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/anomaly.h"
#include "tests/support/engines.h"
#include "tests/support/server_day.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using test::InsertTrigger;
using test::ReadTrigger;

// Head-office rows of type STKC1 whose handler writes the row's stock code
// into the store table work_table through a store batch.
class OutageTest : public test::TriggerPassTest {
 protected:
  void RegisterStoreWriter(const std::string& work_table, std::function<void()> before_batch = nullptr) {
    RegisterHandler("svexa_stkc1_Process", [work_table, before_batch] {
      if (before_batch) before_batch();
      AddSQL1("INSERT INTO " + work_table + " (code) VALUES (" + QuotedStr(RemoteTrigger.StockCode) + ")", "NEW");
      return zel_ExecSQL(1);
    });
  }
  std::vector<int64_t> AddRows(std::initializer_list<const char*> codes) {
    std::vector<int64_t> ids;
    for (const char* code : codes) ids.push_back(InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1", .StockCode = code}));
    return ids;
  }
  std::string Statuses(const std::vector<int64_t>& ids) {
    std::string out;
    for (int64_t id : ids) out += ReadTrigger(HeadOfficeDB(), id).Status;
    return out;
  }
};

TEST_F(OutageTest, LockedStoreLeavesRowsOpenUntilTheLockIsGone) {
  setenv("TARVO_BUSY_TIMEOUT_MS", "100", 1);
  ConnectDB_ZEL("SQLite", dir.path(), "store.db", "", "", "N");
  unsetenv("TARVO_BUSY_TIMEOUT_MS");
  StoreDB().ExecuteBatch("CREATE TABLE work (code TEXT)");
  RegisterStoreWriter("work");
  const std::vector<int64_t> ids = AddRows({"S1", "S2", "S3"});

  // Another program keeps the store's write lock.
  db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = dir.path();
  spec.database = "store.db";
  auto holder = db::CreateConnection("SQLite");
  holder->Open(spec);
  holder->Begin();
  holder->ExecuteBatch("INSERT INTO work (code) VALUES ('other program')");

  for (int pass = 0; pass < 2; ++pass) ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "000");
  EXPECT_EQ(fe.messages.size(), 2u);  // one lock wait per pass, not one per row
  // The lock is met when the batch's transaction begins: no statement yet.
  EXPECT_TRUE(
      fe.Logged("Lock wait or time-out on [store] storehost STOREDB - the pass ends, its open rows wait for the "
                "next pass\rdatabase is locked"));

  holder->Rollback();
  ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "999");
  EXPECT_EQ(StoreDB().Query("SELECT COUNT(*) AS n FROM work").Get(0, "n").AsInteger(), 3);
}

TEST_F(OutageTest, CommonOutageShowsOneSystemErrorAndPassesWorkWhenItIsBack) {
  StoreDB().ExecuteBatch("CREATE TABLE work (code TEXT)");
  RegisterStoreWriter("work", [] { GetServerDate(0); });  // as a change stamp does
  const std::vector<int64_t> ids = AddRows({"S1", "S2"});
  const db::FaultPlan common_down{
      .at = 1, .kind = db::DbErrorKind::kLinkLost, .persistent = true, .target = db::ConnectionRole::kCommon};

  db::FaultInjector::Arm(common_down);
  for (int pass = 0; pass < 3; ++pass) ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "00");
  EXPECT_EQ(fe.system_errors.size(), 1u);

  db::FaultInjector::Disarm();  // the common database is back
  ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "99");

  db::FaultInjector::Arm(common_down);  // a new outage is told again
  EXPECT_THROW(GetServerDate(0), db::DbError);
  EXPECT_EQ(fe.system_errors.size(), 2u);
  db::FaultInjector::Disarm();
}

// A handler that goes on after its batch met a lock wait, and a lock wait
// on every call: one modal message for the pass, however often it is met.
TEST_F(OutageTest, OneOutageShowsOneMessagePerPass) {
  StoreDB().ExecuteBatch("CREATE TABLE work (code TEXT)");
  RegisterHandler("svexa_stkc1_Process", [] {
    for (int i = 0; i < 3; ++i) {
      AddSQL1("INSERT INTO work (code) VALUES (" + QuotedStr(RemoteTrigger.StockCode) + ")", "NEW");
      zel_ExecSQL(1);
    }
    return true;
  });
  const std::vector<int64_t> ids = AddRows({"S1", "S2"});
  db::FaultInjector::Arm(
      {.at = 1, .kind = db::DbErrorKind::kTransient, .persistent = true, .target = db::ConnectionRole::kStore});
  ProcessRemoteTriggers();
  db::FaultInjector::Disarm();
  EXPECT_EQ(Statuses(ids), "00");
  EXPECT_EQ(fe.messages.size(), 1u);
  EXPECT_TRUE(
      fe.Logged("Lock wait or time-out on [store] storehost STOREDB - the pass ends, its open rows wait for "
                "the next pass\rinjected lock wait"));
}

// A store row whose statement is cancelled in every pass, the cancel
// swallowed by its handler (the latch sees it), a restart before each
// pass: open and counted for two passes, "2" with the reason in the third,
// whose pass answers the rows behind it; the count goes with the answer.
TEST_F(OutageTest, AStoreRowCancelledInEveryPassFailsInTheThird) {
  RegisterHandler("svexa_stkbal_Process", [] {
    if (LocalTrigger.StockCode != "SLOW") {
      LocalTrigger.Status = "9";
      return true;
    }
    db::OutageLatch::Note(db::DbError("canceling statement due to statement timeout", db::DbErrorKind::kCancelled));
    return false;
  });
  std::vector<int64_t> ids;
  for (const char* code : {"SLOW", "S2", "S3"})
    ids.push_back(InsertTrigger(StoreDB(), {.TxTp = "STKBAL", .StockCode = code}));
  auto statuses = [&] {
    std::string out;
    for (int64_t id : ids) out += ReadTrigger(StoreDB(), id).Status;
    return out;
  };
  const std::string row = "SvrTrig [" + IntToStr(ids[0]) + "] [STKBAL] - statement time-out or cancel ";
  for (const char* expected : {"000", "000", "299"}) {
    const TSessionContext session = SessionContext;
    const TServiceContext service = ServiceContext;
    ResetGlobals();  // a restart keeps the program folder only
    SessionContext = session;
    ServiceContext = service;
    ProcessLocalTriggers();
    EXPECT_EQ(statuses(), expected);
  }
  EXPECT_TRUE(fe.Logged(row + "1 of 3: the row stays open"));
  EXPECT_TRUE(fe.Logged(row + "2 of 3: the row stays open"));
  EXPECT_TRUE(fe.Logged(row + "3 of 3: the row fails"));
  EXPECT_EQ(ReadTrigger(StoreDB(), ids[0]).ReturnMsg,
            "[STKBAL] - Statement time-out or cancel in 3 passes: canceling statement due to statement timeout");
  EXPECT_EQ(CancelCount({"store storehost/STOREDB", ids[0], "STKBAL"}), 0);
}

// The counts' file takes a row's values as they stand: a line break or tab
// in a transaction type never writes a count of another row, and a line
// that is not a count is left out.
TEST_F(OutageTest, ACountNeverReachesAnotherRow) {
  const CancelledRow other{"store storehost/STOREDB", 7, "STKBAL"};
  const CancelledRow odd{"store storehost/STOREDB", 8, "X\n2\tstore storehost/STOREDB\t7\tSTKBAL\\"};
  EXPECT_EQ(CountCancel(odd), 1);
  EXPECT_EQ(CountCancel(odd), 2);
  EXPECT_EQ(CancelCount(other), 0);
  std::ofstream(CancelCountFile(), std::ios::app) << "two\tstore storehost/STOREDB\t7\tSTKBAL\n";
  EXPECT_EQ(CancelCount(other), 0);
  EXPECT_EQ(CountCancel(other), 1);
  ForgetCancels(odd);
  EXPECT_EQ(CancelCount(odd), 0);
  EXPECT_EQ(CancelCount(other), 1);
}

// A count file that cannot be written is logged with the real reason, and
// the count of the pass is still given.
TEST_F(OutageTest, ACountThatCannotBeWrittenSaysWhy) {
  const CancelledRow row{"store storehost/STOREDB", 7, "STKBAL"};
  const struct {
    const char* name;
    std::string folder;  // made where a file is written
    const char* reason;
  } cases[] = {
      {"a folder in place of the file", CancelCountFile(), "Is a directory"},
      {"a folder in place of the new file", CancelCountFile() + ".new", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(CancelCountFile());
    fs::remove_all(CancelCountFile() + ".new");
    fs::create_directories(c.folder);
    fe.lines.clear();
    EXPECT_EQ(CountCancel(row), 1);
    const std::string told = "The count of cancelled statements could not be written to " + CancelCountFile() + " : ";
    ASSERT_EQ(fe.lines.size(), 1u);
    EXPECT_NE(fe.lines[0].find(told + c.reason), std::string::npos) << fe.lines[0];
    EXPECT_EQ(fe.lines[0].find("Success"), std::string::npos) << fe.lines[0];
    EXPECT_TRUE(fs::is_directory(c.folder));
    fs::remove_all(c.folder);
  }
}

// The same rules against the PostgreSQL test server over ODBC.
class OdbcOutageTest : public OutageTest {
 protected:
  void SetUp() override {
    OutageTest::SetUp();
    if (IsSkipped()) return;
    if (!test::FindOdbcTestSpec(&spec_)) return;
    admin_ = db::CreateConnection(spec_.connector);
    admin_->Open(spec_);
  }
  // Ends the server session of conn, as an administrator or a failing
  // network would.
  void EndSession(db::Connection& conn) {
    const std::string pid = conn.Query(conn.dialect().SpidQuery()).Get(0, "SPID").AsString();
    admin_->Query("SELECT pg_terminate_backend(" + pid + ") AS ended");
  }

  db::ConnectSpec spec_;
  std::unique_ptr<db::Connection> admin_;
};

TEST_F(OdbcOutageTest, CommonDatabaseReconnectsOnTheNextCall) {
  ConnectDB_CommonSpec(spec_);
  const test::ServerDay day;

  // A read on the lost link reports it (once, in the System Error window);
  // the next call runs on a new link.
  EndSession(CommonDB());
  try {
    GetServerDate(0);
    ADD_FAILURE() << "the read should report the lost link";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.Kind(), db::DbErrorKind::kLinkLost) << e.what();
  }
  EXPECT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(day.Same(GetServerDate(0)), day.First());

  // A statement outside a unit of work runs again on the new link.
  EndSession(CommonDB());
  EXPECT_NO_THROW(CommonDB().ExecuteBatch("SELECT 1"));
  EXPECT_EQ(day.Same(GetServerDate(0)), day.First());
  EXPECT_EQ(fe.system_errors.size(), 1u);
}

TEST_F(OdbcOutageTest, HeadOfficePassWhoseStoreLinkIsCutLeavesTheRestOpen) {
  ConnectDB_ZEL(spec_.connector, spec_.host, spec_.database, spec_.user, spec_.password, "N");
  const std::string work = "work_" + std::to_string(getpid());
  StoreDB().ExecuteBatch("DROP TABLE IF EXISTS " + work);
  StoreDB().ExecuteBatch("CREATE TABLE " + work + " (code VARCHAR(10))");
  bool cut = false;
  RegisterStoreWriter(work, [this, &cut] {
    if (RemoteTrigger.StockCode != "K" || cut) return;
    cut = true;
    EndSession(StoreDB());
  });
  const std::vector<int64_t> ids = AddRows({"S1", "K", "S3"});

  ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "900");
  bool logged = false;
  for (const std::string& line : fe.lines)
    logged |= line.find("Lost link on [store] storehost STOREDB") != std::string::npos;
  EXPECT_TRUE(logged);

  // The next service row connects the store again.
  ConnectDB_ZEL(spec_.connector, spec_.host, spec_.database, spec_.user, spec_.password, "N");
  ProcessRemoteTriggers();
  EXPECT_EQ(Statuses(ids), "999");
  EXPECT_EQ(admin_->Query("SELECT COUNT(*) AS n FROM " + work).Get(0, "n").AsInteger(), 3);
  admin_->ExecuteBatch("DROP TABLE " + work);
}

}  // namespace
}  // namespace tarvo
