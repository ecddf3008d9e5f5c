// The failure rules of the trigger passes: one row's failure never blocks the
// others, a failed write-back is retried in reduced form, scheduled rows do
// not starve due ones, a failed read leaves every row as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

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

using test::InsertTrigger;
using test::ReadTrigger;

// Fixture for failures in both passes. It adds a Work table to the store database, and the test
// handlers insert into it, so its row count shows which handler work survived a pass and which was
// rolled back.
class TriggerFailureTest : public test::TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so without this check the
    // CREATE TABLE would still run in a skipped test.
    if (IsSkipped()) return;
    StoreDB().ExecuteBatch("CREATE TABLE Work (Code TEXT)");
  }
  // Counts over the store connection itself, which also sees its own uncommitted rows; a low count
  // therefore proves a rollback, while a commit needs a separate InTransaction check.
  static int64_t WorkRows() { return StoreDB().Query("SELECT COUNT(*) AS n FROM Work").Get(0, "n").AsInteger(); }

  // A handler that checks it starts clean and records one unit of work.
  LegacyHandlerFn CleanStartHandler(TTriggerRecord& trigger) {
    // The trigger is captured by reference because the handler runs later, inside a pass, and must
    // see the row current at that time. Callers pass the globals LocalTrigger or RemoteTrigger,
    // which outlive the test; the captured fixture pointer is good only for the running test.
    return [this, &trigger] {
      // Leftover statement text or an open transaction on either connection means the previous row
      // was not cleaned up. It is counted rather than asserted, so the row still runs to its end.
      if (!SQLMemo1.empty() || !SQLMemo2.empty() || StoreDB().InTransaction() || HeadOfficeDB().InTransaction())
        ++dirty_starts;
      AddSQL1("INSERT INTO Work (Code) VALUES (" + QuotedStr(trigger.TxTp) + ")", "NEW");
      // A store row gets its final status from the handler. A head office handler sets none, and
      // its row still ends "9" when it returns true.
      if (&trigger == &LocalTrigger) trigger.Status = "9";
      return zel_ExecSQL(1);
    };
  }

  // Registers as TOrders a publisher that ends its row "9" with these texts.
  static void RegisterWritingPublisher(std::string request, std::string response, std::string message) {
    struct Writing : TPublisher {
      std::string request, response, message;
      bool Process(TTriggerRecord&) override {
        // The outcome goes into the global LocalTrigger, not the parameter; the pass takes the
        // texts to write back from there.
        LocalTrigger.Status = "9";
        LocalTrigger.APIRequest = request;
        LocalTrigger.APIResponse = response;
        LocalTrigger.ReturnMsg = message;
        return true;
      }
    };
    // The factory captures copies because it runs during a later pass, when the arguments of this
    // function are gone. Each call builds a new publisher and fills it again.
    RegisterPublisher("TOrders", [=] {
      auto p = std::make_unique<Writing>();
      p->request = request;
      p->response = response;
      p->message = message;
      return p;
    });
  }

  // GoogleTest builds a new fixture for each test, so the count starts at 0 every time.
  int dirty_starts = 0;
};

TEST_F(TriggerFailureTest, RaisingHeadOfficeHandlerFailsOnlyItsRow) {
  RegisterHandler("svexa_stkc1_Process", CleanStartHandler(RemoteTrigger));
  RegisterHandler("svexa_stkc3_Process", CleanStartHandler(RemoteTrigger));
  // Leaves behind everything a failing handler can: text in both memos, an open store transaction
  // with an insert in it, and an open head office transaction. Any of these reaching the next row
  // would raise dirty_starts.
  RegisterHandler("svexa_stkc2_Process", []() -> bool {
    AddSQL1("INSERT INTO Work (Code) VALUES ('pending')");
    AddSQL2("INSERT INTO Work (Code) VALUES ('pending')");
    StoreDB().Begin();
    StoreDB().ExecuteBatch("INSERT INTO Work (Code) VALUES ('uncommitted')");
    HeadOfficeDB().Begin();
    throw std::runtime_error("kaboom");
  });
  int64_t a = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  int64_t b = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC2"});
  // Inserted last so that it runs right after the failing row; its clean start is what shows the
  // cleanup.
  int64_t c = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC3"});
  ProcessRemoteTriggers();

  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), a).Status, "9");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), b).Status, "2");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), b).ReturnMsg, "[STKC2] - kaboom");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), c).Status, "9");
  // One row each from STKC1 and STKC3. A surviving 'uncommitted' insert would make it 3.
  EXPECT_EQ(WorkRows(), 2);  // the raising row's work was rolled back
  EXPECT_EQ(dirty_starts, 0);
  EXPECT_FALSE(StoreDB().InTransaction());
  EXPECT_FALSE(HeadOfficeDB().InTransaction());
}

TEST_F(TriggerFailureTest, RaisingStoreUploadOrPublisherFailsOnlyItsRow) {
  // Static because a local struct cannot use an automatic variable of the enclosing function.
  static int alive = 0;
  struct Raising : TPublisher {
    Raising() { ++alive; }
    ~Raising() override { --alive; }
    bool Process(TTriggerRecord&) override { throw std::runtime_error("platform gone"); }
  };
  RegisterPublisher("TBEESItem", [] { return std::make_unique<Raising>(); });
  RegisterHandler("svexa_stkbal_Process", CleanStartHandler(LocalTrigger));
  // Throws a std::logic_error type where the publisher throws a std::runtime_error, so the pass
  // has to contain both branches of std::exception.
  RegisterHandler("scos_STK_DailyCosts", []() -> bool {
    AddSQL1("INSERT INTO Work (Code) VALUES ('pending')");
    throw std::out_of_range("bad row");
  });
  int64_t a = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  int64_t b = InsertTrigger(StoreDB(), {.TxTp = "BEEITA"});
  int64_t c = InsertTrigger(StoreDB(), {.TxTp = "STKCOS"});
  // The same type as the first row, placed after both failures; it ends "9" only if the pass goes
  // on and the text left by STKCOS is gone.
  int64_t d = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  ProcessLocalTriggers();

  EXPECT_EQ(ReadTrigger(StoreDB(), a).Status, "9");
  EXPECT_EQ(ReadTrigger(StoreDB(), b).Status, "2");
  EXPECT_EQ(ReadTrigger(StoreDB(), b).ReturnMsg, "[BEEITA] - platform gone");
  EXPECT_EQ(ReadTrigger(StoreDB(), c).ReturnMsg, "[STKCOS] - bad row");
  EXPECT_EQ(ReadTrigger(StoreDB(), d).Status, "9");
  EXPECT_EQ(alive, 0);  // freed although Process raised
  EXPECT_EQ(dirty_starts, 0);
}

TEST_F(TriggerFailureTest, LostConnectionEndsThePassAndLeavesRowsOpen) {
  RegisterHandler("svexa_stkc1_Process", CleanStartHandler(RemoteTrigger));
  // The error kind is what matters here: a lost link is not the row's own failure, so the row
  // stays "0" for another try instead of becoming "2".
  RegisterHandler("svexa_stkc2_Process", []() -> bool { throw db::DbError("link down", db::DbErrorKind::kLinkLost); });
  int64_t a = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  int64_t b = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC2"});
  int64_t c = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  ProcessRemoteTriggers();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), a).Status, "9");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), b).Status, "0");
  // This row has the type that just succeeded, so its "0" shows that the pass stopped before
  // reaching it.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), c).Status, "0");
  EXPECT_TRUE(fe.Logged("Lost link - the pass ends, its open rows wait for the next pass\rlink down"));
}

TEST_F(TriggerFailureTest, FailedReadChangesNoRow) {
  RegisterHandler("svexa_stkc1_Process", CleanStartHandler(RemoteTrigger));
  RegisterHandler("svexa_stkbal_Process", CleanStartHandler(LocalTrigger));
  int64_t hq = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  int64_t store = InsertTrigger(StoreDB(), {.TxTp = "STKBAL"});
  db::FaultInjector::Arm(1);
  ProcessRemoteTriggers();
  // Armed again so that the store pass meets a fault on its own read. The rows are inserted before
  // the first arming and read back after Disarm, which keeps the faults away from the test's own
  // queries.
  db::FaultInjector::Arm(1);
  ProcessLocalTriggers();
  db::FaultInjector::Disarm();
  EXPECT_TRUE(fe.Logged("SQL Error reading SVRTrig on [hqhost] HQDB\rinjected fault"));
  EXPECT_TRUE(fe.Logged("SQL Error reading SVRTRIG on [storehost] STOREDB\rinjected fault"));
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), hq).Status, "0");
  EXPECT_EQ(ReadTrigger(StoreDB(), store).Status, "0");
  // No handler ran at all: each would have added a row.
  EXPECT_EQ(WorkRows(), 0);
}

TEST_F(TriggerFailureTest, WriteBackTooLongForItsColumnIsRetriedReduced) {
  // The store's APIResponse column holds 1000 characters.
  StoreDB().ExecuteBatch(
      "CREATE TRIGGER ResponseWidth BEFORE UPDATE ON SvrTrig WHEN length(NEW.APIResponse) > 1000 "
      "BEGIN SELECT RAISE(ABORT, 'String or binary data would be truncated'); END");
  // 5000 characters exceed the 1000 allowed, so the first write-back fails. The retry cuts the
  // response to 200 characters, while the short request, the status and the message are kept
  // whole.
  RegisterWritingPublisher("GET /orders", std::string(5000, 'r'), "Trace #Id:T9");
  int64_t id = InsertTrigger(StoreDB(), {.TxTp = "BEEODG"});
  ProcessLocalTriggers();

  test::StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "9");
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:T9");
  EXPECT_EQ(t.APIRequest, "GET /orders");
  EXPECT_EQ(t.APIResponse, std::string(200, 'r'));
  // A retry that succeeds stays off the operator's screen; the first error goes to the log and the
  // error file only.
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_TRUE(std::filesystem::exists(SessionContext.ProgramFolder + "SQL/SQLError-SVRTrig.TXT"));
  bool logged = false;
  for (const auto& l : fe.lines) logged |= l.find("String or binary data would be truncated") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(TriggerFailureTest, WriteBackThatCannotCloseTheRowTellsTheOperator) {
  // The condition looks at the stored row, not at the new values, so no shortened write-back can
  // get through either.
  HeadOfficeDB().ExecuteBatch(
      "CREATE TRIGGER NoUpdates BEFORE UPDATE ON SvrTrig WHEN OLD.StockCode = 'LOCKED' "
      "BEGIN SELECT RAISE(ABORT, 'row is locked'); END");
  RegisterHandler("svexa_stkc1_Process", CleanStartHandler(RemoteTrigger));
  int64_t locked = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1", .StockCode = "LOCKED"});
  int64_t next = InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  // Called directly first to check the return value; the row stays "0" and the pass below picks it
  // up again.
  EXPECT_FALSE(UpdateRemoteTrigger("9", "x", locked, "", ""));
  ProcessRemoteTriggers();
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), locked).Status, "0");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), next).Status, "9");
  // One message from the direct call and one from the pass. ASSERT stops the test here, since the
  // next line indexes the list.
  ASSERT_EQ(fe.messages.size(), 2u);
  EXPECT_EQ(fe.messages[0], "SQL Error\rrow is locked");
  EXPECT_TRUE(std::filesystem::exists(RemoteErrorFile()));
  EXPECT_FALSE(HeadOfficeDB().InTransaction());
}

// A key holding a NUL cannot be composed: its row fails alone naming the
// field, and the write-back shows the character instead of failing on it.
TEST_F(TriggerFailureTest, ARowWhoseKeyHoldsANulFailsAloneNamingTheField) {
  RegisterHandler("svexa_stkbal_Process", [] {
    SqlRow row(SqlRow::kBracketed);
    row.Text("Account", LocalTrigger.Account);
    std::string sql;
    AppendInsert(sql, "Work", row);
    AddSQL1(sql, "NEW");
    LocalTrigger.Status = "9";
    return zel_ExecSQL(1);
  });
  // The handler also fills Account, so the table needs that column.
  StoreDB().ExecuteBatch("ALTER TABLE Work ADD COLUMN Account TEXT");
  int64_t bad = InsertTrigger(StoreDB(), {.TxTp = "STKBAL", .Account = "A"});
  int64_t good = InsertTrigger(StoreDB(), {.TxTp = "STKBAL", .Account = "C"});
  // The NUL is built inside SQL with char(0), because a NUL cannot stand in the statement text
  // itself.
  StoreDB().ExecuteBatch("UPDATE SvrTrig SET Account = 'A' || char(0) || 'B' WHERE RecID = " + IntToStr(bad));
  ProcessLocalTriggers();
  test::StoredTrigger t = ReadTrigger(StoreDB(), bad);
  EXPECT_EQ(t.Status, "2");
  // The expected text holds four visible characters, a backslash and x00, where the key had one
  // NUL.
  EXPECT_EQ(t.ReturnMsg, "[STKBAL] - the text of Account holds a NUL character: A\\x00B");
  EXPECT_EQ(ReadTrigger(StoreDB(), good).Status, "9");
  EXPECT_EQ(WorkRows(), 1);
  EXPECT_TRUE(fe.messages.empty());
  for (const std::string& line : fe.lines) EXPECT_EQ(line.find('\0'), std::string::npos);
}

// The program's own texts are written with their control characters shown.
TEST_F(TriggerFailureTest, OwnTextsWithControlCharactersAreWrittenBack) {
  // The lengths are given because a plain C string would end at its first NUL: 4 is r, q, NUL and
  // 0x01, and 9 is the eight characters of the JSON plus its NUL.
  RegisterWritingPublisher(std::string("rq\0\x01", 4), std::string("{\"ok\":1}\0", 9),
                           std::string("Trace #Id:\0T1\r\n\tend", 19));
  int64_t id = InsertTrigger(StoreDB(), {.TxTp = "BEEODM"});
  ProcessLocalTriggers();
  test::StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "9");
  // Carriage return, line feed and tab pass through unchanged; the NUL is spelled out.
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:\\x00T1\r\n\tend");
  EXPECT_EQ(t.APIRequest, "rq\\x00\\x01");
  EXPECT_EQ(t.APIResponse, "{\"ok\":1}\\x00");
  EXPECT_TRUE(fe.messages.empty());
}

// A write-back refused for its texts closes the row with a plain text rather
// than leaving it to run again.
TEST_F(TriggerFailureTest, WriteBackRefusedForItsTextsClosesTheRowPlainly) {
  // Refuses any non-empty request. The reduced form still carries a short one such as "payload",
  // so only a write without the request can close the row.
  StoreDB().ExecuteBatch(
      "CREATE TRIGGER NoRequests BEFORE UPDATE ON SvrTrig WHEN NEW.APIRequest <> '' "
      "BEGIN SELECT RAISE(ABORT, 'requests refused'); END");
  RegisterWritingPublisher("payload", "", "Trace #Id:T2");
  int64_t id = InsertTrigger(StoreDB(), {.TxTp = "BEEODM"});
  ProcessLocalTriggers();
  test::StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "9");
  // The publisher's own message is given up for the database error, but its status "9" is kept, so
  // the order is not sent twice.
  EXPECT_EQ(t.ReturnMsg, "The outcome could not be written back: requests refused");
  EXPECT_EQ(t.APIRequest, "");
  EXPECT_TRUE(fe.messages.empty());
  EXPECT_TRUE(fe.Logged("SVRTrig [" + IntToStr(id) + "] closed without its outcome"));
}

TEST_F(TriggerFailureTest, ScheduledBacklogDoesNotStarveDueRows) {
  int handled = 0;
  RegisterHandler("svexa_stkc1_Process", [&handled] {
    ++handled;
    return true;
  });
  std::string later = "SCHEDULED: " + GetServerDate(2) + " 00:00:00";  // later even past midnight
  HeadOfficeDB().Begin();
  // The scheduled rows go in first, and 250 of them are more than one pass dispatches, so counting
  // them against the limit of 200 would leave no room for due rows.
  for (int i = 0; i < 250; ++i) InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1", .Text1 = later});
  for (int i = 0; i < 210; ++i) InsertTrigger(HeadOfficeDB(), {.TxTp = "STKC1"});
  HeadOfficeDB().Commit();

  // Drops earlier lines so that the checks below see this pass alone.
  fe.lines.clear();
  db::FaultInjector::Arm(db::FaultPlan{.target = db::ConnectionRole::kCommon});  // counts, never fails
  ProcessRemoteTriggers();
  EXPECT_EQ(handled, 200);  // at most 200 rows are dispatched per pass
  EXPECT_EQ(test::TriggersWithStatus(HeadOfficeDB(), "9").size(), 200u);
  // 250 scheduled rows plus the 10 due rows over the limit: 460 - 200 = 260.
  EXPECT_EQ(test::TriggersWithStatus(HeadOfficeDB(), "0").size(), 260u);
  // Rows waiting for a later day cost no query and no line of their own.
  EXPECT_LE(db::FaultInjector::Calls(), 200 + 1);  // the write-backs' server dates and one for the schedules
  db::FaultInjector::Disarm();
  // The search is case-sensitive: it matches the marker in a row's Text1 but not the "Scheduled"
  // of the summary lines.
  for (const std::string& line : fe.lines) EXPECT_EQ(line.find("SCHEDULED"), std::string::npos) << line;
  // The 250 scheduled rows are reported as 200 and 50, so the pass read on after a first batch
  // with nothing due in it.
  EXPECT_TRUE(fe.Logged("Records Scheduled for a Later Day : 200"));
  EXPECT_TRUE(fe.Logged("Records Scheduled for a Later Day : 50"));

  ProcessRemoteTriggers();
  // The second pass takes the 10 due rows left over, 200 + 10, and the scheduled ones stay open.
  EXPECT_EQ(handled, 210);
  EXPECT_EQ(test::TriggersWithStatus(HeadOfficeDB(), "0").size(), 250u);
}

}  // namespace
}  // namespace tarvo
