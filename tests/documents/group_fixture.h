// Shared fixture of the group-document tests: two companies of one group,
// "A01" and "B01" (each with its trading branch of the same code and group
// code "GRP" in company parameter CO 64), their store databases (store.db and
// storeB.db) and the group's head office (hq.db), on the engine of
// DatabaseEngine (the embedded one unless a test says). At(co) makes the
// process the server of that company: its store connection, service row and
// login. The group-document handlers are registered.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/triggers/dispatch.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "documents/register.h"
#include "tests/support/anomaly.h"
#include "tests/support/rows.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

// A trigger row with every column the group documents use.
struct GroupRow {
  std::string TxTp;
  std::string CO = "A01";
  std::string Branch = "A01";
  std::string StockCode = "";
  std::string Account = "";
  std::string DocNo = "";
  std::string Text1 = "";
  std::string Text2 = "";
  std::string Text3 = "";
};

class GroupTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
    store_b_db = CreateOtherDb("storeB", "company");
    if (store_b_db.empty()) return;
    ClearHandlerRegistry();
    RegisterGroupDocumentHandlers();
    SetClock(&clock);
    SessionContext.ProgramVersion = "1.2.3";
    SessionContext.MacAddress = "00-11-22-33-44-55";
    At("A01");
  }
  void TearDown() override {
    ClearHandlerRegistry();
    RegisterEmbeddedDocNoProcedure();  // undo a test's stand-in
    CoreTest::TearDown();
  }

  // The server of company co ("A01" or "B01").
  void At(const std::string& co) {
    company = co;
    Reconnect();
    ServiceContext = {"hqhost", "HQDB", "storehost", co == "A01" ? "STOREA" : "STOREB", co, co};
    SessionContext.CO = SessionContext.Branch = co;
    SessionContext.SHSTK = SessionContext.SHCRD = SessionContext.SHDEB = co;
    SessionContext.AP = 7;
    ParameterList = {{"CO", 64, "Group code", "GRP"}, {"BRANCH", 2, "Voucher warehouse", "W1"}};
  }
  // Connects the current company's store and head office again when closed.
  void Reconnect() {
    const std::string path = StoreFile(company);
    if (!gData().Corvala || !gData().Corvala->IsOpen() || current_store != path) ConnectStoreAt(path);
    current_store = path;
    if (!gData().RemoteDB || !gData().RemoteDB->IsOpen()) ConnectHeadOfficeAt(hq_db);
  }
  // The document number generator answers 0: a stand-in procedure on the
  // embedded engine; on the server a trigger that keeps the current store's
  // counters at 0 (emptying the database drops it).
  void DocumentNumbersAreZero() {
    if (!StoreFile(company).starts_with(kOdbcPathPrefix)) {
      db::RegisterEmbeddedProcedure("CORVALA_GENERATE_NUMBER", [](db::Connection&, const db::Params&) {
        return db::ResultSet({"NUMBER"}, {{std::string("0")}});
      });
      return;
    }
    Exec(StoreFile(company),
         "CREATE OR REPLACE FUNCTION tarvo_zero_number() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN NEW.lastnumber := 0; RETURN NEW; END$$;"
         "CREATE TRIGGER zero_number BEFORE INSERT OR UPDATE ON DocNumberCounter FOR EACH ROW "
         "EXECUTE FUNCTION tarvo_zero_number()");
  }
  std::string StoreFile(const std::string& co) const { return co == "A01" ? store_db : store_b_db; }

  // "a|b;c|d": the rows of a query, NULL as "NULL".
  static std::string Rows(db::Connection& c, const std::string& sql) { return RowsText(c, sql, ";", false, "NULL"); }
  std::string Store(const std::string& sql) { return Rows(StoreDB(), sql); }
  std::string HeadOffice(const std::string& sql) { return Rows(HeadOfficeDB(), sql); }

  static int64_t Insert(db::Connection& c, const GroupRow& r) {
    c.ExecuteBatch(
        "INSERT INTO SvrTrig ([Status], [CO], [Branch], [TxTp], [StockCode], [Account], [DocNo], [Text1], [Text2], "
        "[Text3], [RetryCnt]) VALUES ('0'," +
        QuotedStr(r.CO) + "," + QuotedStr(r.Branch) + "," + QuotedStr(r.TxTp) + "," + QuotedStr(r.StockCode) + "," +
        QuotedStr(r.Account) + "," + QuotedStr(r.DocNo) + "," + QuotedStr(r.Text1) + "," + QuotedStr(r.Text2) + "," +
        QuotedStr(r.Text3) + ",'0')");
    return c.Query("SELECT MAX([RecID]) AS id FROM SvrTrig").Get(0, "id").AsInteger();
  }
  // The row's Status and ReturnMsg, "9|text".
  static std::string Outcome(db::Connection& c, int64_t id) {
    return Rows(c, "SELECT Status, ReturnMsg FROM SvrTrig WHERE RecID = " + QuotedStr(IntToStr(id)));
  }
  // Every open row of the database answered again.
  static void Reopen(db::Connection& c) { c.ExecuteBatch("UPDATE SvrTrig SET Status = '0', ReturnMsg = ''"); }

  // The registered handlers by kind; each must have a contract and be called
  // by a dispatch row as that kind.
  static std::map<std::string, HandlerKind> RegisteredAsDispatched() {
    std::map<std::string, HandlerKind> dispatched, registered;
    for (const DispatchedHandler& d : DispatchedHandlers()) dispatched[d.name] = d.kind;
    for (const HandlerContract& c : RegisteredContracts()) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(c.contract.empty());
      const auto row = dispatched.find(c.name);
      EXPECT_TRUE(row != dispatched.end()) << "no dispatch row calls it";
      if (row != dispatched.end()) {
        EXPECT_EQ(row->second, c.kind);
      }
      registered[c.name] = c.kind;
    }
    return registered;
  }

  // The record of a direct handler call: the keys of a row.
  static TTriggerRecord Record(const GroupRow& r) {
    TTriggerRecord t;
    t.CO = r.CO;
    t.Branch = r.Branch;
    t.TxTp = r.TxTp;
    t.StockCode = r.StockCode;
    t.Account = r.Account;
    t.DocNo = r.DocNo;
    t.Text1 = r.Text1;
    t.Text2 = r.Text2;
    t.Text3 = r.Text3;
    return t;
  }

  // Every database call of a pass failing in turn, with every fault kind
  // (SweepDatabaseFaults): what at() counts is either none or done, never in
  // between; a "9" row has it done, a "2" row none; and the next clean pass
  // finishes the work exactly once; an outage never fails the row. Each run starts from clear() (the trigger
  // tables of both databases emptied first) and one row (row()), answered by
  // the head-office pass or else the store pass.
  struct PassSweep {
    bool head_office = false;
    std::function<void()> clear{};
    std::function<int64_t()> row{};
    std::function<std::string()> at{};
    std::string none{}, done{};
    // What a "2" row may also leave: a step that fails after the first
    // commit ("" : none).
    std::string failed{};
    // The clean pass's write-back of a handler that sets Status itself ("9|").
    std::string processed{};
  };
  void SweepPass(const PassSweep& s) {
    int64_t id = 0;
    auto rows = [&]() -> db::Connection& { return s.head_office ? HeadOfficeDB() : StoreDB(); };
    auto pass = [&] { s.head_office ? ProcessRemoteTriggers() : ProcessLocalTriggers(); };
    for (const NamedFault& fault : FaultKinds()) {
      SCOPED_TRACE(fault.name);
      SweepDatabaseFaults(
          [&] {
            Reconnect();
            HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig");
            StoreDB().ExecuteBatch("DELETE FROM SvrTrig");
            s.clear();
            id = s.row();
          },
          pass,
          [&](int64_t) {
            Reconnect();
            const std::string now = s.at();
            EXPECT_TRUE(now == s.none || now == s.done || (!s.failed.empty() && now == s.failed)) << now;
            const std::string status = Outcome(rows(), id).substr(0, 1);
            // An outage is nobody's fault: the row stays open.
            if (IsOutagePlan(fault.plan)) {
              EXPECT_TRUE(status == "0" || status == "9") << "an outage closed the row: " << Outcome(rows(), id);
            }
            if (status == "9") {
              EXPECT_EQ(now, s.done);
            } else if (status == "2") {
              EXPECT_TRUE(now == s.none || (!s.failed.empty() && now == s.failed)) << now;
            }
            Reopen(rows());
            pass();
            const std::string processed = !s.processed.empty() ? s.processed
                                          : s.head_office      ? "9|Processed Successfully"
                                                               : "9|Processed Successfully.";
            EXPECT_EQ(Outcome(rows(), id), processed);
            EXPECT_EQ(s.at(), s.done);
          },
          1000, fault.plan);
    }
  }
  // The store pass's upload of row() to head office, cleared by clear_hq.
  void SweepUpload(const std::string& clear_hq, const std::function<int64_t()>& row,
                   const std::function<std::string()>& at_hq, const std::string& none, const std::string& done,
                   const std::string& failed = "") {
    SweepPass({.clear = [&] { HeadOfficeDB().ExecuteBatch(clear_hq); },
               .row = row,
               .at = at_hq,
               .none = none,
               .done = done,
               .failed = failed});
  }

  FakeClock clock;
  std::string store_b_db, company, current_store;
};

}  // namespace tarvo::test
