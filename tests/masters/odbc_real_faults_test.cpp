// Real faults on the ODBC road, on the test server: the server ends the
// sessions in the middle of a head-office pass, a second connection holds
// the rows a copy writes until the copy's lock wait times out, and a second
// connection makes the copy a deadlock victim; the server stops in the middle
// of a pass of stock item rows and starts again; a statement time-out below
// the lock wait cancels the copy's statement. Each leaves the rows open
// (never failed, never answered for work not done), the store with its old
// rows or the new ones, and the next pass finishes the rows by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/strings.h"
#include "core/triggers/cancel_counts.h"
#include "core/triggers/passes.h"
#include "tests/masters/copy_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {
namespace {

namespace fs = std::filesystem;

class OdbcRealFaults : public CopyTest {
 protected:
  Engine DatabaseEngine() const override { return Engine::kOdbc; }

  void SetUp() override {
    CopyTest::SetUp();
    if (IsSkipped()) return;
    Exec(hq_db,
         "INSERT INTO STKCategory0 (CO, Category0, Description) VALUES ('A','C1','one'),('A','C2','two');"
         "INSERT INTO STKCategory1 (CO, Category1, Description) VALUES ('A','K1','k');"
         "INSERT INTO STKCategory2 (CO, Category2, Category1) VALUES ('A','L1','K1');");
  }

  // The store's old rows and one open head-office row per copy.
  void Reset() {
    ReconnectClosed();
    Exec(store_db,
         "DELETE FROM STKCategory0; DELETE FROM STKCategory1; DELETE FROM STKCategory2;"
         "INSERT INTO STKCategory0 (CO, Category0, Description) VALUES ('A','OLD','old');"
         "INSERT INTO STKCategory1 (CO, Category1) VALUES ('A','K0');");
    HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig");
    ids.clear();
    for (const char* txtp : {"STKC0", "STKC1", "STKC2"}) {
      TriggerRow row;
      row.TxTp = txtp;
      ids.push_back(InsertTrigger(HeadOfficeDB(), row));
    }
  }

  // The store's rows of each copy, old ("old") or new ("new"), or "torn".
  std::vector<std::string> Copies() {
    const char* tables[][3] = {{"STKCategory0", "A|OLD|old", "A|C1|one;A|C2|two"},
                               {"STKCategory1", "A|K0|NULL", "A|K1|k"},
                               {"STKCategory2", "", "A|L1|"}};
    std::vector<std::string> out;
    for (const auto& t : tables) {
      const std::string rows =
          StoreRows(std::string("SELECT CO, ") + (t[0] + 3) + ", Description FROM " + t[0] + " ORDER BY 2");
      out.push_back(rows == t[1] ? "old" : rows == t[2] ? "new" : "torn: " + rows);
    }
    return out;
  }

  // Each row open with its copy's rows either way, or answered with them new;
  // then a clean pass answers every row, with every copy made.
  void ExpectOpenOrDoneThenRecovered() {
    ReconnectClosed();
    const std::vector<std::string> copies = Copies();
    for (size_t i = 0; i < ids.size(); ++i) {
      const StoredTrigger t = ReadTrigger(HeadOfficeDB(), ids[i]);
      EXPECT_TRUE(t.Status == "0" || t.Status == "9") << t.Status << " " << t.ReturnMsg;
      if (t.Status == "9") {
        EXPECT_EQ(copies[i], "new") << i;
      }
      EXPECT_TRUE(copies[i] == "old" || copies[i] == "new") << copies[i];
    }
    ProcessRemoteTriggers();
    ReconnectClosed();
    for (int64_t id : ids) EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, "9");
    EXPECT_EQ(Copies(), (std::vector<std::string>{"new", "new", "new"}));
  }

  // A connection of its own to the server's first database.
  std::unique_ptr<db::Connection> Admin() {
    auto c = db::CreateConnection("SQL Server");
    c->Open(OdbcDatabaseSpec(odbc.server, odbc.server.database));
    return c;
  }

  std::vector<int64_t> ids;
};

// The server ends every session of the store and head-office databases at
// the n-th event step of the pass, for every n until the pass gets through.
TEST_F(OdbcRealFaults, SessionsEndedMidPass) {
  auto admin = Admin();
  int open_after_kill = 0;
  for (int at = 1; at < 200; ++at) {
    SCOPED_TRACE("ended at event " + std::to_string(at));
    Reset();
    int events = 0;
    bool ended = false;
    fe.on_events = [&] {
      if (++events != at) return;
      admin->Query("SELECT count(pg_terminate_backend(pid)) AS n FROM pg_stat_activity WHERE datname IN (" +
                   QuotedStr(odbc.store) + ", " + QuotedStr(odbc.hq) + ")");
      ended = true;
    };
    ProcessRemoteTriggers();
    fe.on_events = nullptr;
    CloseOdbcSqlConnections();
    if (!ended) break;
    // The cycle makes these connections again for its next service row.
    CloseDB_ZEL();
    CloseDB_Remote();
    ReconnectClosed();
    for (int64_t id : ids) open_after_kill += ReadTrigger(HeadOfficeDB(), id).Status == "0";
    ExpectOpenOrDoneThenRecovered();
    if (HasFailure()) break;
  }
  EXPECT_GT(open_after_kill, 0) << "no ended session left a row open";
}

// A second connection holds the store's rows of the first copy: the copy's
// lock wait times out (the test databases wait three seconds at most).
TEST_F(OdbcRealFaults, LockTimeOutFromASecondConnection) {
  Reset();
  auto holder = db::CreateConnection("SQL Server");
  holder->Open(OdbcDatabaseSpec(odbc.server, odbc.store));
  holder->Begin();
  holder->Query("SELECT count(*) AS n FROM (SELECT 1 FROM STKCategory0 FOR UPDATE) held");
  ProcessRemoteTriggers();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[0]).Status, "0");
  holder->Rollback();
  ExpectOpenOrDoneThenRecovered();
}

// The same lock with the store's statement time-out below its lock wait:
// the server cancels the copy's statement (57014), a time-out as the lock
// wait's own is.
TEST_F(OdbcRealFaults, StatementTimeOutFromASecondConnection) {
  Reset();
  auto holder = db::CreateConnection("SQL Server");
  holder->Open(OdbcDatabaseSpec(odbc.server, odbc.store));
  holder->Begin();
  holder->Query("SELECT count(*) AS n FROM (SELECT 1 FROM STKCategory0 FOR UPDATE) held");
  StoreDB().ExecuteBatch("SET statement_timeout = '300ms'");
  ProcessRemoteTriggers();
  bool told = false;
  for (const std::string& line : fe.lines) told = told || line.find("statement timeout") != std::string::npos;
  EXPECT_TRUE(told) << "the pass did not meet the statement time-out";
  ReconnectClosed();
  for (int64_t id : ids) {
    const StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
    EXPECT_EQ(t.Status, "0") << t.ReturnMsg;
  }
  StoreDB().ExecuteBatch("RESET statement_timeout");
  holder->Rollback();
  ExpectOpenOrDoneThenRecovered();
}

// Four passes, a restart before each (the connections made again, the
// process-wide state reset; the program folder kept), over the three copies,
// the first one's statement ending each time: cancelled by the statement
// time-out (it always takes longer), or a lock wait (a second connection
// holds its rows). A cancelled row stays open for two passes, counted, and
// fails "2" with the reason in the third, whose pass answers the rows behind
// it. A lock wait that the server ends by its lock time-out is never
// counted, however often it comes; one that outlasts the statement time-out
// is cancelled (57014), and counted.
TEST_F(OdbcRealFaults, AStatementAlwaysCancelledFailsItsRowInTheThirdPass) {
  struct Case {
    const char* name;
    bool slow_inserts;  // into the store's STKCategory0
    const char* store_setting;
    bool held;  // a second connection holds the rows
    bool counted;
  };
  const Case cases[] = {
      {"cancelled", true, "statement_timeout = '300ms'", false, true},
      {"lock wait", false, "lock_timeout = '300ms'", true, false},
      {"lock wait past the statement time-out", false, "statement_timeout = '300ms'", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    fs::remove(CancelCountFile());
    auto store_admin = db::CreateConnection("SQL Server");
    store_admin->Open(OdbcDatabaseSpec(odbc.server, odbc.store));
    const ServerDatabaseSetting setting(*store_admin, odbc.store, c.store_setting, c.slow_inserts);
    auto holder = db::CreateConnection("SQL Server");
    holder->Open(OdbcDatabaseSpec(odbc.server, odbc.store));
    if (c.held) {
      holder->Begin();
      holder->Query("SELECT count(*) AS n FROM (SELECT 1 FROM STKCategory0 FOR UPDATE) held");
    }
    for (int pass = 1; pass <= 4; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass));
      const TSessionContext session = SessionContext;
      const TServiceContext service = ServiceContext;
      CloseDB_ZEL();
      CloseDB_Remote();
      ResetGlobals();
      SessionContext = session;
      ServiceContext = service;
      ReconnectClosed();
      fe.lines.clear();
      ProcessRemoteTriggers();
      ReconnectClosed();
      const std::string row = "SvrTrig [" + std::to_string(ids[0]) + "] [STKC0] - statement time-out or cancel ";
      const std::string told = c.counted && pass < 3    ? row + std::to_string(pass) + " of 3: the row stays open"
                               : c.counted && pass == 3 ? row + "3 of 3: the row fails"
                                                        : "";
      if (!told.empty()) {
        EXPECT_TRUE(fe.Logged(told)) << told;
      }
      if (!c.counted) {
        EXPECT_TRUE(std::none_of(fe.lines.begin(), fe.lines.end(),
                                 [](const std::string& l) { return l.find(" of 3") != std::string::npos; }));
      }
      const StoredTrigger first = ReadTrigger(HeadOfficeDB(), ids[0]);
      if (c.counted && pass >= 3) {
        EXPECT_EQ(first.Status, "2");
        EXPECT_TRUE(StartsWith(first.ReturnMsg, "[STKC0] - Statement time-out or cancel in 3 passes: [57014]"))
            << first.ReturnMsg;
        EXPECT_NE(first.ReturnMsg.find("statement timeout"), std::string::npos) << first.ReturnMsg;
      } else {
        EXPECT_EQ(first.Status, "0") << first.ReturnMsg;
      }
      const std::string behind = c.counted && pass >= 3 ? "9" : "0";
      for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[i]).Status, behind) << i;
      if (c.counted && pass == 3) {
        EXPECT_EQ(Copies(), (std::vector<std::string>{"old", "new", "new"}));
      }
      if (HasFailure()) break;
    }
    holder->Rollback();
  }
}

// A second connection locks the sub-departments, waits until the copy waits
// for them, then asks for the departments the copy holds: the server ends
// the copy's transaction as the deadlock victim (40P01).
TEST_F(OdbcRealFaults, DeadlockVictim) {
  ReconnectClosed();
  Exec(hq_db,
       "INSERT INTO STKDept (CO, DeptCode) VALUES ('A','D1');"
       "INSERT INTO STKSubDept (CO, DeptCode, Subdept) VALUES ('A','D1','S1');");
  Exec(store_db,
       "DELETE FROM STKDept; DELETE FROM STKSubDept; INSERT INTO STKDept (CO, DeptCode) VALUES ('A','D0');"
       "INSERT INTO STKSubDept (CO, DeptCode, Subdept) VALUES ('A','D0','S0');");
  HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig");
  TriggerRow row;
  row.TxTp = "STKDEP";
  const int64_t id = InsertTrigger(HeadOfficeDB(), row);
  const std::string before = StoreRows("SELECT DeptCode FROM STKDept UNION ALL SELECT Subdept FROM STKSubDept");

  auto other = db::CreateConnection("SQL Server");
  other->Open(OdbcDatabaseSpec(odbc.server, odbc.store));
  other->ExecuteBatch("SET deadlock_timeout = '20s'; SET lock_timeout = 0");  // the copy's session finds the cycle
  other->Begin();
  other->ExecuteBatch("DELETE FROM STKSubDept");
  auto watcher = Admin();
  std::string other_error;
  std::thread second([&] {
    try {
      for (int i = 0; i < 500; ++i) {
        const db::ResultSet w = watcher->Query(
            "SELECT count(*) AS n FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE NOT l.granted "
            "AND a.datname = " +
            QuotedStr(odbc.store));
        if (w.Get(0, "n").AsInteger() > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      other->ExecuteBatch("DELETE FROM STKDept");
    } catch (const std::exception& e) {
      other_error = e.what();
    }
  });
  ProcessRemoteTriggers();
  second.join();
  EXPECT_EQ(other_error, "");
  other->Rollback();
  bool told = false;
  for (const std::string& line : fe.lines) told = told || line.find("deadlock") != std::string::npos;
  EXPECT_TRUE(told) << "the pass did not meet the deadlock";
  ReconnectClosed();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, "0");
  EXPECT_EQ(StoreRows("SELECT DeptCode FROM STKDept UNION ALL SELECT Subdept FROM STKSubDept"), before);
  ProcessRemoteTriggers();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, "9");
  EXPECT_EQ(StoreRows("SELECT 'D' || DeptCode FROM STKDept UNION ALL SELECT 'S' || Subdept FROM STKSubDept ORDER BY 1"),
            "DD1;SS1");
}

// The database server stops in the middle of a pass of stock item rows, at a
// few steps of the pass, and starts again after it: every row is open or
// answered with its item whole, no item is half-written, and the next pass
// (on connections made again, as the cycle makes them for its next service
// row) finishes every row by itself.
// Stopping the one test server ends every program's sessions on it: ctest
// runs this suite on its own (tests/CMakeLists.txt).
class OdbcServerRestart : public OdbcRealFaults {};

TEST_F(OdbcServerRestart, StoppedAndStartedMidPass) {
  const std::vector<std::string> items = {"S1", "S2", "S3"};
  auto reset = [&] {
    ReconnectClosed();
    for (const char* t : {"STKMaster", "STKBalance", "SysAudit", "SysWH", "SvrTrig"}) {
      Exec(store_db, std::string("DELETE FROM ") + t);
      Exec(hq_db, std::string("DELETE FROM ") + t);
    }
    Exec(store_db, "INSERT INTO SysWH (CO, Branch, WH) VALUES ('A','01','W1')");
    ids.clear();
    for (const std::string& item : items) {
      Exec(hq_db,
           "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl) "
           "VALUES ('A','01','N','" +
               item + "','','new " + item + "','A','9'),('A','01','N','" + item + "','L1','new " + item +
               " L1','A','9')");
      Exec(store_db,
           "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl) "
           "VALUES ('A','01','N','" +
               item + "','','old','A','3')");
      TriggerRow row;
      row.TxTp = "STKMS";
      row.StockCode = item;
      ids.push_back(InsertTrigger(HeadOfficeDB(), row));
    }
  };
  // An item's rows in the store: "old", "new" (with its balance and audit
  // rows), or "torn: " and what there is.
  auto item_state = [&](const std::string& item) {
    const std::string where = " WHERE StockCode = " + QuotedStr(item);
    const std::string rows =
        StoreRows("SELECT LinkCode, Description1, LastCostExcl FROM STKMaster" + where + " ORDER BY LinkCode") + "/" +
        StoreRows("SELECT count(*) FROM STKBalance" + where) + "/" + StoreRows("SELECT count(*) FROM SysAudit" + where);
    if (rows == "|old|3/0/0") return std::string("old");
    if (rows == "|new " + item + "|3;L1|new " + item + " L1|9/1/1") return std::string("new");
    return "torn: " + rows;
  };
  ParameterList = {{"CO", 1, "", "15"}};
  VatRateList = {{"S", "Standard", 15, "", ""}};

  reset();
  int steps = 0;
  fe.on_events = [&] { ++steps; };
  ProcessRemoteTriggers();
  fe.on_events = nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    ASSERT_EQ(ReadTrigger(HeadOfficeDB(), ids[i]).Status, "9") << items[i];
    ASSERT_EQ(item_state(items[i]), "new");
  }
  ASSERT_GT(steps, 3);

  // Every row open or answered with its item whole, no item half-written.
  auto expect_open_or_done = [&](int* open) {
    for (size_t i = 0; i < items.size(); ++i) {
      const StoredTrigger t = ReadTrigger(HeadOfficeDB(), ids[i]);
      const std::string state = item_state(items[i]);
      EXPECT_TRUE(t.Status == "0" || t.Status == "9") << items[i] << ": " << t.Status << " " << t.ReturnMsg;
      // A download run again writes its audit row again.
      EXPECT_TRUE(state == "old" || state == "new" || state.ends_with("|9/1/2")) << items[i] << ": " << state;
      if (t.Status == "9") {
        EXPECT_NE(state, "old") << items[i];
      }
      *open += t.Status == "0";
    }
  };
  int left_open = 0;
  for (int at : {1, steps / 3, 2 * steps / 3, steps - 1}) {
    SCOPED_TRACE("stopped at step " + std::to_string(at) + " of " + std::to_string(steps));
    reset();
    CloseOdbcSqlConnections();
    int step = 0;
    std::string reason;
    bool halted = false;
    fe.on_events = [&] {
      if (++step == at) halted = HaltOdbcTestServer(&reason);
    };
    ProcessRemoteTriggers();
    fe.on_events = nullptr;
    if (!halted) {
      // No server of the fixture's own: nothing here may stop it.
      if (!reason.empty() && step >= at) GTEST_SKIP() << reason;
      FAIL() << "the pass did not reach step " << at;
    }
    ASSERT_TRUE(ResumeOdbcTestServer(&reason)) << reason;
    // The cycle makes the store and head-office connections again for its
    // next service row; the common connection makes itself again after its
    // first call meets the lost link, which ends that pass.
    int open = 0;
    for (int pass = 1; pass <= 2; ++pass) {
      SCOPED_TRACE("pass " + std::to_string(pass) + " after the restart");
      CloseDB_ZEL();
      CloseDB_Remote();
      ReconnectClosed();
      open = 0;
      expect_open_or_done(&open);
      if (pass == 1) left_open += open;
      if (open == 0) break;
      ProcessRemoteTriggers();
    }
    CloseDB_ZEL();
    CloseDB_Remote();
    ReconnectClosed();
    open = 0;
    expect_open_or_done(&open);
    EXPECT_EQ(open, 0) << "the second pass after the restart left rows open";
    if (HasFailure()) break;
  }
  EXPECT_GT(left_open, 0) << "no stop of the server left a row open";
}

}  // namespace
}  // namespace tarvo::test
