// The two dispatch tables, run through the passes against embedded databases
// with recording handlers registered under the tables' names.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/data_modules.h"
#include "core/db/dialect.h"
#include "core/globals.h"
#include "core/toolkit.h"
#include "core/triggers/dispatch.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/anomaly.h"
#include "tests/support/server_day.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo {
namespace {

using test::InsertTrigger;
using test::ReadTrigger;
using test::TriggerRow;

// Runs the dispatch passes with recorders in the place of real handlers. A test registers them,
// inserts trigger rows, runs a pass and then reads back the stored rows along with calls and
// order, which the recorders fill.
class DispatchTest : public test::TriggerPassTest {
 protected:
  void SetUp() override { TriggerPassTest::SetUp(); }

  // Every name of the tables answers: head-office handlers true, uploads
  // and publishers "9" and true; each call is recorded with its RecID.
  void RegisterRecorders() {
    for (const DispatchedHandler& h : DispatchedHandlers()) {
      // The lambdas keep a copy of the name because they run later, during a pass, when h is gone.
      // They also keep this, so they may be called only while the test object lives.
      std::string name(h.name);
      if (h.kind == HandlerKind::kHeadOffice) {
        RegisterHandler(name, [this, name] {
          // The pass puts the row in work into RemoteTrigger, so its RecID tells which row the
          // call belongs to. The recorder leaves Status alone: for head-office rows a result of
          // true is enough for the pass to store 9.
          calls[RemoteTrigger.RecID].push_back(name);
          return true;
        });
      } else if (h.kind == HandlerKind::kStoreUpload) {
        RegisterHandler(name, [this, name] {
          calls[LocalTrigger.RecID].push_back(name);
          // An upload has to set the status itself. Returning true without it ends in status 5, as
          // StoreFailures shows for svexa_stkdst_Process.
          LocalTrigger.Status = "9";
          return true;
        });
      } else {
        RegisterPublisher(name, [this, name] { return std::make_unique<Recorder>(this, name); });
      }
    }
  }

  struct Recorder : TPublisher {
    Recorder(DispatchTest* t, std::string n) : test(t), name(std::move(n)) {}
    // Works on LocalTrigger rather than on the record passed in. The trace text ends in a blank,
    // yet the stored message ends in T1, so the pass has to trim it.
    bool Process(TTriggerRecord&) override {
      test->calls[LocalTrigger.RecID].push_back(name);
      test->order.push_back(LocalTrigger.TxTp);
      LocalTrigger.Status = "9";
      LocalTrigger.ReturnMsg = "Trace #Id:T1 ";
      return true;
    }
    DispatchTest* test;
    std::string name;
  };

  // Joins the names in call order with commas. Looking up an id that was not called adds an empty
  // entry to calls and gives an empty text, which the case tables use for no call.
  std::string Called(int64_t id) {
    std::string out;
    for (const auto& n : calls[id]) out += (out.empty() ? "" : ",") + n;
    return out;
  }

  std::map<int64_t, std::vector<std::string>> calls;
  // Filled by Recorder alone, so rows that go to plain handlers leave no trace here.
  std::vector<std::string> order;
};

TEST_F(DispatchTest, EveryTableNameIsCalledAsOneKind) {
  // emplace fails on a second entry of the same name, which catches a name listed twice. The
  // tables are then checked against this map; at throws, and so fails the test, if a table names a
  // handler that is not listed.
  std::map<std::string, HandlerKind> kinds;
  for (const DispatchedHandler& h : DispatchedHandlers())
    EXPECT_TRUE(kinds.emplace(h.name, h.kind).second) << "twice: " << h.name;
  // A row can name one handler for each setting of parameter 65, or none, which is an empty name.
  for (const RemoteDispatchRow& r : RemoteDispatchTable())
    for (const std::string& name : {r.handler, r.global_handler})
      if (!name.empty()) {
        EXPECT_EQ(kinds.at(name), HandlerKind::kHeadOffice) << name;
      }
  for (const LocalDispatchRow& r : LocalDispatchTable())
    if (r.action != LocalAction::kMarkProcessed) {
      EXPECT_EQ(kinds.at(r.handler),
                r.action == LocalAction::kUpload ? HandlerKind::kStoreUpload : HandlerKind::kPublisher)
          << r.handler;
    }
}

TEST_F(DispatchTest, StatementsOnSqlServer) {
  const db::Dialect& mssql = db::SqlServer();
  const test::ServerDay day;
  // A last RecID of 0 adds no condition, while 41 limits the read to the rows after that one, so a
  // caller can go through the table 200 rows at a time. The SQLite text has neither TOP nor a lock
  // hint.
  EXPECT_EQ(RemoteTriggerReadSQL(mssql, 0),
            "SELECT TOP(200) * FROM SVRTrig WITH (NOLOCK)\r\n WHERE [CO] = 'A'\r\n   AND [Branch] = '01'\r\n"
            "   AND [Status] = '0'\r\n   AND [TxTp] <> 'OTLSVR'\r\n ORDER BY [RecID] ");
  EXPECT_NE(RemoteTriggerReadSQL(mssql, 41).find("\r\n   AND [RecID] > '41'\r\n ORDER BY"), std::string::npos);
  EXPECT_EQ(RemoteTriggerReadSQL(db::SqliteDialect(), 0).substr(0, 29), "SELECT * FROM SVRTrig\r\n WHERE");
  // With true, types starting with BEEOD get sort key 1 and come after all others, which have 0;
  // RecID orders the rows inside each group. With false RecID alone decides.
  EXPECT_EQ(LocalTriggerReadSQL(mssql, true),
            "SELECT * FROM SVRTrig WITH (NOLOCK)  WHERE [CO] = 'A' AND [Branch] = '01' AND [Status] = '0' AND "
            "[TxTp] <> 'OTLSVR' ORDER BY CASE WHEN [TxTp] LIKE 'BEEOD%' THEN 1 ELSE 0 END, [RecID]");
  EXPECT_EQ(LocalTriggerReadSQL(mssql, false).substr(LocalTriggerReadSQL(mssql, false).size() - 18),
            " ORDER BY [RecID] ");
  // The first argument chooses the head-office form, which also writes SAPRetnCode and
  // ProcessMacID; the store form has neither column.
  EXPECT_EQ(day.Same(TriggerWriteBackSQL(true, false, "9", "it's done", 12, "rq", "rs")),
            "UPDATE SVRTrig SET  [Status] = '9', [SAPRetnCode] = '1.2.3', [ReturnMsg] = 'it''s done', "
            "[APIRequest] = 'rq', [APIResponse] = 'rs', [ProcessDate] = '" +
                day.First() +
                "', [ProcessTime] = '14:05:09', [ProcessUser] = 'TVStoreSvr', [ProcessMacID] = 'TESTPC' "
                "WHERE [RecID] = '12'");
  EXPECT_EQ(day.Same(TriggerWriteBackSQL(false, false, "5", "x", 3, "", "")),
            "UPDATE SVRTrig SET  [Status] = '5', [ReturnMsg] = 'x', [APIRequest] = '', [APIResponse] = '', "
            "[ProcessDate] = '" +
                day.First() + "', [ProcessTime] = '14:05:09', [ProcessUser] = 'TVStoreSvr' WHERE [RecID] = '3'");
  // Cut at 200 characters, never inside a character.
  std::string text = std::string(199, 'a') + "\xC3\xA9" + "tail";
  // The character at place 200 takes two bytes, so the kept text is 199 + 2 = 201 bytes. Cutting
  // at byte 200 would leave half of it.
  EXPECT_NE(TriggerWriteBackSQL(false, false, "2", text, 1, "", "").find("'" + text.substr(0, 201) + "',"),
            std::string::npos);
}

struct RemoteCase {
  const char* txtp;
  bool global;
  const char* handlers;  // comma-separated, in call order
};

TEST_F(DispatchTest, HeadOfficeTypesReachTheirHandlers) {
  // Matching differs from type to type, so the spellings here matter. Blanks around STKASA are
  // accepted, but a blank after STKDEP is not; STKC0X still reaches the STKC0 handler, but STKASAX
  // reaches none, nor does lower-case stkms. The same type can lead to another handler when
  // parameter 65 is G, as STKMS does.
  const RemoteCase cases[] = {
      {"STKMS", false, "svexa_stkms_Process"},
      {"STKMSD", false, "svexa_stkms_Process"},
      {"STKMS", true, "svexa_gsmms_Process"},
      {"STKSPA", true, "svexa_gsmsp_Process"},
      {"STKABC", false, "svexa_stkab_Process"},
      {" STKASA ", false, "svexa_stkasa_Process"},
      {"STKASAX", false, ""},
      {"STKAST", true, "svexa_gsmast_Process"},
      {"STKDEP", true, "svexa_gsmdep_Process"},
      {"STKDEP ", false, ""},
      {"STKIGP", true, "svexa_stkigp_Process"},
      {"STKPRP", true, "svexa_stkprp_Process"},
      {"STKC0X", true, "svexa_stkc0_Process"},
      {"STKC3", false, "svexa_stkc3_Process"},
      {"STKC3", true, "svexa_gsmc3_Process"},
      {"STKPSD", false, "svexa_stkps_Process"},
      {"STKVR", true, "svexa_gsmvr_Process"},
      {"STKXAD", true, "svexa_stkxa_Process"},
      {"STKCXD", false, "svexa_stkcx_Process"},
      {"STKVXD", true, "svexa_stkvx_Process"},
      {"STKQSA", false, "svexa_stkqs_Process"},
      {"STKBRD ", true, "svexa_gsmbrd_Process"},
      {"STKPKG", false, "svexa_stkpkg_Process"},
      {"STKBOM", true, "svexa_stkbom_Process"},
      {"POSVVR", false, "svexa_posvvr_Process"},
      {"CRDACU", false, "svexa_crdacu_Process"},
      {"CRDMSD", false, "svexa_crdms_Process"},
      {"CRDRBD", false, "svexa_crdrb_Process"},
      {"GSMCRI", false, "crdinv_Create_ManualInvoice"},
      {"GLGTGL", false, "svexa_glgtgl_Process"},
      {"PURORD", false, "svexa_po_Download_Order"},
      {"PURDLC", false, "svexa_deal_Download"},
      {"GSMMCR", false, "debdoc_Create_ManualDoc"},
      {"stkms", false, ""},
      {"NOSUCH", false, ""},
  };
  RegisterRecorders();
  const test::ServerDay day;
  for (bool global : {false, true}) {
    ModuleParams.Set("CO", 65, global ? "G" : "N");
    // The pointers go into cases, which outlives the map. Rows of the first round are at status 9
    // by the second, so the second pass no longer reads them.
    std::map<int64_t, const RemoteCase*> rows;
    for (const RemoteCase& c : cases)
      if (c.global == global) rows[InsertTrigger(HeadOfficeDB(), {.TxTp = c.txtp})] = &c;
    ProcessRemoteTriggers();
    for (const auto& [id, c] : rows) {
      SCOPED_TRACE(std::string("[") + c->txtp + "] 65=" + (global ? "G" : "N"));
      EXPECT_EQ(Called(id), c->handlers);
      test::StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
      // This holds for types without a handler too: an unknown type counts as processed here,
      // where a store row would get 5.
      EXPECT_EQ(t.Status, "9");
      EXPECT_EQ(t.SAPRetnCode, "1.2.3");
      EXPECT_EQ(t.ProcessUser, "TVStoreSvr");
      EXPECT_EQ(t.ProcessMacID, "TESTPC");
      EXPECT_EQ(day.Same(t.ProcessDate), day.First());
      EXPECT_EQ(t.ProcessTime, "14:05:09");
    }
  }
}

// One row, what its handler does and what the pass must store. The expected text depends on type,
// setting and row as well as on the handler's text.
struct OutcomeCase {
  TriggerRow row;
  bool global;
  // What the handler does: its result and the ReturnMsg it leaves.
  bool result;
  std::string handler_text;  // "": the handler writes no text
  const char* status;
  const char* text;
  bool failing_batch = false;  // the handler's store batch fails first
};

TEST_F(DispatchTest, HeadOfficeOutcomeTexts) {
  // For some types the success text adds the stock code and, if not blank, the link code. A
  // failure stores the handler's own text, a fixed text of the type in its place, or both joined.
  // STKAB shows two of these: its fixed text drops E1, while with parameter 65 at G E1 stays and
  // the codes follow it directly. S1 and D1 are not set in the rows but come with the test
  // record's defaults.
  const OutcomeCase cases[] = {
      {{.TxTp = "STKMS", .LinkCode = "L1"}, false, true, "", "9", "Processed Successfully - Stock Code : S1 [L1]"},
      {{.TxTp = "STKSP", .LinkCode = "  "}, false, true, "", "9", "Processed Successfully - Stock Code : S1"},
      {{.TxTp = "STKC0"}, false, true, "", "9", "Processed Successfully"},
      {{.TxTp = "NOSUCH", .LinkCode = "L1"}, false, true, "", "9", "Processed Successfully"},
      {{.TxTp = "STKMS"}, false, false, "E1", "2", "E1"},
      {{.TxTp = "STKAB", .LinkCode = "L1"},
       false,
       false,
       "E1",
       "2",
       "ERROR - Alternate Barcode NOT processed : \rStock Code : S1 - Link Code : L1"},
      {{.TxTp = "STKAB", .LinkCode = "L1"}, true, false, "E1", "2", "E1StockCode : S1 - LinkCode : L1"},
      {{.TxTp = "STKASA"}, false, false, "E1", "2", "ERROR - Alternate Suppliers NOT processed : \rStock Code : S1"},
      {{.TxTp = "STKASS", .LinkCode = "L1"}, true, false, "E1", "2", "E1StockCode : S1 - LinkCode : L1"},
      {{.TxTp = "STKC2"}, true, false, "E1", "2", "ERROR - GSM Stock Category 2 NOT processed : S1"},
      {{.TxTp = "STKC2"}, false, false, "E1", "2", "ERROR - Stock Category 2 NOT processed : S1"},
      {{.TxTp = "STKPS"}, true, false, "E1", "2", "ERROR - GSM Stock Pack Size NOT processed : S1"},
      {{.TxTp = "STKCX"}, false, false, "E1", "2", "ERROR - Combo Promotion NOT Ranged : D1"},
      {{.TxTp = "STKUMC"},
       false,
       false,
       "E1",
       "2",
       "ERROR - Unit of Measure Conversion file NOT processed : \rStock Code : S1"},
      {{.TxTp = "STKUMC"}, true, false, "E1", "2", "E1StockCode : S1"},
      {{.TxTp = "GLGCBT"}, false, false, "E1", "2", "ERROR - GLGAccCategory NOT processed : S1"},
      {{.TxTp = "POSVON"},
       false,
       false,
       "E1",
       "2",
       "ERROR - POS Voucher Orders : Generated Vouchers Ranging NOT processed\rE1"},
      {{.TxTp = "CRDMSX"}, false, false, "E1", "2", "ERROR - Creditor Master Ranging: NOT Processed\rE1"},
      // Without a text of the handler's: the Part's text alone.
      {{.TxTp = "CRDMS"}, false, false, "", "2", "ERROR - Creditor Master Ranging: NOT Processed"},
      {{.TxTp = "PURDL"}, false, false, "deal failed", "2", "deal failed"},
      {{.TxTp = "GSMGRV"}, false, false, "", "2", "[GSMGRV] - failed without a message"},
      // A text of an earlier run is never the handler's.
      {{.TxTp = "STKMS", .ReturnMsg = "an earlier run's text"},
       false,
       false,
       "",
       "2",
       "[STKMS] - failed without a message"},
      // Without a text of its own, the failed batch says why.
      {{.TxTp = "STKSP"}, false, false, "", "2", "[STKSP] - SQL Error\rno such table: nowhere", true},
      {{.TxTp = "CRDRB"}, false, false, "E1", "2", "ERROR - Creditor Master : Rebates: NOT Processed\rR1"},
      {{.TxTp = "STKVX"}, false, false, "E1", "2", "V1"},
      {{.TxTp = "STKDEP"}, false, false, std::string(250, 'x'), "2", "ERROR - Department Updates NOT processed"},
  };
  for (bool global : {false, true}) {
    ModuleParams.Set("CO", 65, global ? "G" : "");
    std::map<int64_t, const OutcomeCase*> rows;
    for (const OutcomeCase& c : cases)
      if (c.global == global) rows[InsertTrigger(HeadOfficeDB(), c.row)] = &c;
    // Registered again in each round because the lambda holds rows by reference, and the map of
    // the previous round no longer exists. One lambda serves all names and finds its case through
    // the RecID in RemoteTrigger.
    for (const DispatchedHandler& h : DispatchedHandlers())
      RegisterHandler(std::string(h.name), [&rows] {
        const OutcomeCase* c = rows.at(RemoteTrigger.RecID);
        // The batch fails on a table that does not exist and its result is dropped. The pass still
        // finds the error and uses it, since this case leaves no text of its own.
        if (c->failing_batch) {
          AddSQL1("INSERT INTO nowhere VALUES ('x')", "NEW");
          zel_ExecSQL(1);
        }
        if (!c->handler_text.empty()) RemoteTrigger.ReturnMsg = c->handler_text;
        // Both error texts are set in every call, yet only the STKVX and CRDRB rows expect them,
        // so a type that picked up the wrong one would be caught.
        VarPromErrorText = "V1";
        RebateErrorText = "R1";
        return c->result;
      });
    ProcessRemoteTriggers();
    for (const auto& [id, c] : rows) {
      SCOPED_TRACE("[" + c->row.TxTp + "] 65=" + (global ? "G" : ""));
      test::StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
      EXPECT_EQ(t.Status, c->status);
      EXPECT_EQ(t.ReturnMsg, c->text);
    }
  }
}

TEST_F(DispatchTest, HeadOfficeSpecialRows) {
  // A handler that sets status 9 itself keeps its empty ReturnMsg: the pass adds no success text.
  RegisterHandler("stkrtd_Create_CRN", [] {
    RemoteTrigger.Status = std::string("9");
    return true;
  });
  RegisterHandler("svexa_stkms_Process", [] {
    RemoteTrigger.ReturnMsg = std::string(250, 'e');
    return false;
  });
  int64_t crn = InsertTrigger(HeadOfficeDB(), {.TxTp = "GSMCRN"});
  int64_t blank = InsertTrigger(HeadOfficeDB(), {.TxTp = "   ", .APIRequest = "req", .APIResponse = "resp"});
  // STKPRP has a row in the table but no handler registered in this test, which is a failure and
  // not an unknown type.
  int64_t missing = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKPRP"});
  int64_t long_text = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKMS"});
  int64_t kept = InsertTrigger(HeadOfficeDB(), {.TxTp = "NOSUCH", .APIRequest = "rq", .APIResponse = "rs"});
  int64_t other_branch = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC0", .Branch = "02"});
  int64_t till = InsertTrigger(HeadOfficeDB(), {.TxTp = "OTLSVR"});
  ProcessRemoteTriggers();

  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), crn).Status, "9");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), crn).ReturnMsg, "");
  // A blank type gets status 1 and loses its stored request and response, while the unknown type
  // below keeps both.
  test::StoredTrigger b = ReadTrigger(HeadOfficeDB(), blank);
  EXPECT_EQ(b.Status, "1");
  EXPECT_EQ(b.ReturnMsg, "ERROR - TxTp is Blank");
  EXPECT_EQ(b.APIRequest, "");
  EXPECT_EQ(b.APIResponse, "");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), missing).Status, "2");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), missing).ReturnMsg, "[STKPRP] - not available in this build");
  // The row holds the first 200 characters; the log line keeps all 250.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), long_text).ReturnMsg, std::string(200, 'e'));
  EXPECT_TRUE(fe.Logged("[STKMS] - " + std::string(250, 'e')));
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), kept).APIRequest, "rq");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), kept).APIResponse, "rs");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), other_branch).Status, "0");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), till).Status, "0");
  // Seven rows were inserted. The ones of branch 02 and of type OTLSVR are not read, which leaves
  // 5.
  EXPECT_TRUE(fe.Logged("Records Found to Process : 5"));
  EXPECT_TRUE(fe.Logged("5 Records Processed..."));
}

TEST_F(DispatchTest, ScheduleGate) {
  RegisterRecorders();
  // The outcomes turn on the server's day: a run that crosses midnight runs again.
  test::OnOneServerDay([&] {
    // The body can run more than once, so it starts by undoing what an earlier run left: rows,
    // calls, log lines and the clock, which the end of the body moves to 23:59.
    HeadOfficeDB().ExecuteBatch("DELETE FROM SVRTrig");
    calls.clear();
    fe.lines.clear();
    clock.now = test::FakeClock().now;
    std::string today = GetServerDate(0), tomorrow = GetServerDate(1), yesterday = GetServerDate(-1);
    struct Case {
      std::string text1;
      const char* status;
    };
    // Date and time of day are tested apart. A row waits if its date lies ahead or if its time is
    // later than the clock's, even when its date is past: yesterday 23:00:00 waits at 14:05:09,
    // yesterday 00:00:00 runs. An equal time runs. The prefix has to open the text, so NOT
    // SCHEDULED is no schedule.
    const Case cases[] = {
        {"SCHEDULED: " + tomorrow + " 00:00:00", "0"},
        {"SCHEDULED: " + today + " 23:59:00", "0"},  // the clock says 14:05:09
        {"SCHEDULED: " + today + " 14:05:09", "9"},
        {"SCHEDULED: " + today + " 00:00:00", "9"},
        {"SCHEDULED: " + yesterday + " 23:00:00", "0"},  // the time of day still applies
        {"SCHEDULED: " + yesterday + " 00:00:00", "9"},
        {"SCHEDULED:", "9"},
        {"SCHEDULED: " + today + " ab:cd:ef", "2"},  // an unreadable time fails its row only
        {"NOT SCHEDULED: " + tomorrow, "9"},
    };
    std::vector<int64_t> ids;
    for (const Case& c : cases) ids.push_back(InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1", .Text1 = c.text1}));
    ProcessRemoteTriggers();
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(cases[i].text1);
      EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[i]).Status, cases[i].status);
      // One call for a row that ran, none for a waiting one, and none for the unreadable time,
      // which fails before its handler.
      EXPECT_EQ(calls[ids[i]].size(), std::string(cases[i].status) == "9" ? 1u : 0u);
    }
    // A row for a later day waits without lines of its own; one for later today says when.
    EXPECT_TRUE(fe.Logged("Records Scheduled for a Later Day : 1"));
    for (const std::string& line : fe.lines) EXPECT_EQ(line.find(tomorrow), std::string::npos) << line;
    EXPECT_TRUE(fe.Logged("[STKC1] - Scheduled to Download at: " + today + "-23:59:00"));
    EXPECT_TRUE(fe.Logged("Schedule Trigger : SCHEDULED: " + today + " 14:05:09 - Processing"));

    // The seconds stay at 9, so it is 23:59:09, later than both 23:59:00 and 23:00:00. The row for
    // tomorrow still waits because of its date.
    clock.now.hour = 23;
    clock.now.minute = 59;
    ProcessRemoteTriggers();
    EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[1]).Status, "9");
    EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[4]).Status, "9");
    EXPECT_EQ(ReadTrigger(HeadOfficeDB(), ids[0]).Status, "0");
  });
}

struct LocalCase {
  TriggerRow row;
  const char* handlers;
  const char* status;
  const char* text;
};

TEST_F(DispatchTest, StoreTypesReachTheirHandlers) {
  // Whether case counts depends on the type: beeitd reaches TBEESItem, but beecrd and posasl are
  // not known. POSCSH and POSCSR are marked processed without a call. Unknown types get 5 here,
  // not the 9 of the head-office pass.
  const LocalCase cases[] = {
      {{.TxTp = "POSCSH"}, "", "9", "Processed Successfully."},
      {{.TxTp = "POSCSR"}, "", "9", "Processed Successfully."},
      {{.TxTp = "POSASL"}, "svexa_possale_Process", "9", "Processed Successfully."},
      {{.TxTp = "STKRTD"}, "svexa_stkgrv_UploadGRV", "9", "Processed Successfully."},
      {{.TxTp = "STKXAB"}, "svexa_stkpdf_Process", "9", "Processed Successfully."},
      {{.TxTp = "POSVVU"}, "svexa_posvvu_Process", "9", "Processed Successfully."},
      {{.TxTp = "DEBMIN"}, "debmin_Upload_ManualDoc", "9", "Processed Successfully."},
      {{.TxTp = "STKBLD"}, "svexa_stkbld_Process", "9", "Processed Successfully."},
      {{.TxTp = "PURORD"}, "svexa_pou_Upload_Order", "9", "Processed Successfully."},
      {{.TxTp = "BEEITA"}, "TBEESItem", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "beeitd"}, "TBEESItem", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "BEECXU"}, "TComboAccounts", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "BEEACA"}, "TAccounts", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "BEECRD"}, "TCredits", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "beecrd"}, "", "5", "Transaction Type NOT catered for in Service"},
      {{.TxTp = "BEEODM"}, "TOrders", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "BEEIVU"}, "TInvoices", "9", "Processed Successfully. Trace #Id:T1"},
      {{.TxTp = "STKGCP"}, "", "5", "Transaction Type NOT catered for in Service"},
      {{.TxTp = "posasl"}, "", "5", "Transaction Type NOT catered for in Service"},
      {{.TxTp = " ", .APIRequest = "rq", .APIResponse = "rs"}, "", "1", "ERROR - TxTp is Blank"},
  };
  RegisterRecorders();
  std::map<int64_t, const LocalCase*> rows;
  for (const LocalCase& c : cases) rows[InsertTrigger(StoreDB(), c.row)] = &c;
  ProcessLocalTriggers();
  for (const auto& [id, c] : rows) {
    SCOPED_TRACE("[" + c->row.TxTp + "]");
    EXPECT_EQ(Called(id), c->handlers);
    test::StoredTrigger t = ReadTrigger(StoreDB(), id);
    EXPECT_EQ(t.Status, c->status);
    EXPECT_EQ(t.ReturnMsg, c->text);
    // Holds for the blank type too, which keeps its request here but loses it in the head-office
    // pass.
    EXPECT_EQ(t.APIRequest, c->row.APIRequest);
    EXPECT_EQ(t.ProcessUser, "TVStoreSvr");
    EXPECT_EQ(t.ProcessMacID, "");
    EXPECT_EQ(t.SAPRetnCode, "");
  }
  EXPECT_TRUE(fe.Logged("Processing BEES Accounts Changes : [BEEACA]AC1"));
  EXPECT_TRUE(fe.Logged("Processing Document: [POSASL] - D1"));
  EXPECT_TRUE(fe.Logged("[POSCSH] - Processed Successfully."));
}

TEST_F(DispatchTest, StoreFailures) {
  RegisterHandler("svexa_posvvu_Process", [] {
    LocalTrigger.ReturnMsg = "ignored";
    return false;
  });
  // The handler's false outweighs the status 9 it set: the row is stored with 2, and its text is
  // kept.
  RegisterHandler("svexa_stkbal_Process", [] {
    LocalTrigger.Status = "9";
    LocalTrigger.ReturnMsg = "bal failed";
    return false;
  });
  RegisterHandler("svexa_stkdst_Process", [] { return true; });  // true without marking its row
  RegisterHandler("svexa_stkpdf_Process", [] { return false; });
  RegisterHandler("svexa_stkbld_Process", [] {
    AddSQL1("INSERT INTO nowhere VALUES ('x')", "NEW");
    return rem_ExecSQL(1);
  });
  struct Failing : TPublisher {
    bool Process(TTriggerRecord&) override {
      LocalTrigger.APIRequest = "sent";
      LocalTrigger.APIResponse = "refused";
      LocalTrigger.ReturnMsg = "price failed";
      LocalTrigger.Status = "9";
      return false;
    }
  };
  RegisterPublisher("TPrices", [] { return std::make_unique<Failing>(); });
  int64_t vvu = InsertTrigger(StoreDB(), {.TxTp = "POSVVU"});
  int64_t bal = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  int64_t dst = InsertTrigger(StoreDB(), {.TxTp = "STKDST"});
  // The old text must not be reported as this run's, since the handler leaves none.
  int64_t pdf = InsertTrigger(StoreDB(), {.TxTp = "STKXAA", .ReturnMsg = "an earlier run's text"});
  int64_t bld = InsertTrigger(StoreDB(), {.TxTp = "STKBLD"});
  int64_t price = InsertTrigger(StoreDB(), {.TxTp = "BEEPRA"});
  int64_t cos = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  ProcessLocalTriggers();

  auto expect = [&](int64_t id, const char* status, const std::string& text) {
    test::StoredTrigger t = ReadTrigger(StoreDB(), id);
    EXPECT_EQ(t.Status, status) << t.TxTp;
    EXPECT_EQ(t.ReturnMsg, text) << t.TxTp;
  };
  expect(vvu, "2", "ERROR - POS Vodacom Voucher Redeemed: Upload Vouchers Update NOT processed");
  expect(bal, "2", "bal failed");
  expect(dst, "5", "Transaction Type NOT catered for in Service");
  expect(pdf, "2", "[STKXAA] - failed without a message");
  expect(bld, "2", "[STKBLD] - SQL Error\rno such table: nowhere");
  expect(price, "2", "price failed");
  expect(cos, "2", "[STKCOS] - not available in this build");
  EXPECT_EQ(ReadTrigger(StoreDB(), price).APIRequest, "sent");
  EXPECT_EQ(ReadTrigger(StoreDB(), price).APIResponse, "refused");
}

TEST_F(DispatchTest, OrderRowsLastWhenSystemParameter198IsY) {
  RegisterRecorders();
  for (const char* p198 : {"Y", "N"}) {
    SCOPED_TRACE(std::string("SYS 198 = ") + p198);
    ModuleParams.Set("SYS", 198, p198);
    // The rows of the first round are at status 9 by the second and are not read again, so
    // clearing order is enough to start afresh.
    order.clear();
    InsertTrigger(StoreDB(), {.TxTp = "BEEODG"});
    InsertTrigger(StoreDB(), {.TxTp = "BEEITA"});
    InsertTrigger(StoreDB(), {.TxTp = "BEEODA"});
    InsertTrigger(StoreDB(), {.TxTp = "BEEINA"});
    ProcessLocalTriggers();
    // With Y the BEEOD rows move behind the others, and both groups keep their insertion order:
    // BEEODG before BEEODA. With N the rows run as inserted.
    std::vector<std::string> expected = std::string(p198) == "Y"
                                            ? std::vector<std::string>{"BEEITA", "BEEINA", "BEEODG", "BEEODA"}
                                            : std::vector<std::string>{"BEEODG", "BEEITA", "BEEODA", "BEEINA"};
    EXPECT_EQ(order, expected);
  }
}

}  // namespace
}  // namespace tarvo
