/*
 * Drives database work through injected faults and moves SvrTrig rows between tests and a
 * database. A sweep takes one plan, such as an entry of the fault table, and repeats setup, run
 * and verify with the fault one call later each time. The row helpers work over the caller's
 * connection, so a test can insert a row, let the code under test process it and read back the
 * result.
 */
#include "tests/support/anomaly.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/globals.h"
#include "core/strings.h"

namespace tarvo::test {

int64_t SweepDatabaseFaults(const std::function<void()>& setup, const std::function<void()>& run,
                            const std::function<void(int64_t n)>& verify, int64_t limit, const db::FaultPlan& plan) {
  for (int64_t n = 1; n <= limit; ++n) {
    // A plan still armed from earlier work would otherwise hit setup's own database calls.
    db::FaultInjector::Disarm();
    setup();
    db::FaultPlan armed = plan;
    armed.at = n;
    db::FaultInjector::Arm(armed);
    run();
    // Work that makes 3 calls fires at n = 1, 2 and 3; at n = 4 the count stays at 3, so fired is
    // false and the sweep ends with 4.
    bool fired = db::FaultInjector::Calls() >= n;
    db::FaultInjector::Disarm();
    {
      SCOPED_TRACE("database call " + std::to_string(n) + (fired ? " failed" : ": no fault reached"));
      verify(n);
    }
    // An ASSERT in a callback leaves only that callback, so the sweep has to look for it here.
    // EXPECT failures let it go on.
    if (::testing::Test::HasFatalFailure() || !fired) return n;
  }
  // The limit must exceed the number of calls by one: 3 calls with a limit of 3 end here, as the
  // run without a fault never came.
  ADD_FAILURE() << "the work still reached its fault after " << limit << " runs";
  return limit;
}

const std::vector<NamedFault>& FaultKinds() {
  using db::ConnectionRole;
  using K = db::DbErrorKind;
  static const std::vector<NamedFault> kinds = {
      {"statement", {.kind = K::kStatement}},
      {"store lock wait", {.kind = K::kTransient, .target = ConnectionRole::kStore}},
      {"store link lost for good", {.kind = K::kLinkLost, .persistent = true, .target = ConnectionRole::kStore}},
      {"head-office lock wait", {.kind = K::kTransient, .target = ConnectionRole::kHeadOffice}},
      {"head-office link lost for good",
       {.kind = K::kLinkLost, .persistent = true, .target = ConnectionRole::kHeadOffice}},
      {"common link lost", {.kind = K::kLinkLost, .target = ConnectionRole::kCommon}},
      {"common down for good", {.kind = K::kLinkLost, .persistent = true, .target = ConnectionRole::kCommon}},
  };
  return kinds;
}

void PrintTo(const NamedFault& fault, std::ostream* os) { *os << fault.name; }

std::string FaultTestName(const NamedFault& fault) {
  std::string name;
  // "head-office lock wait" becomes "headofficelockwait". Names that differ only in punctuation
  // would collide, and googletest requires unique ones.
  for (const char* c = fault.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

TriggerRow TriggerRowOf(const std::string& txtp, const TTriggerRecord& t) {
  TriggerRow row;
  row.TxTp = txtp;
  row.StockCode = t.StockCode;
  row.LinkCode = t.LinkCode;
  row.DocNo = t.DocNo;
  row.Account = t.Account;
  return row;
}

int64_t InsertTrigger(db::Connection& c, const TriggerRow& r) {
  c.ExecuteBatch(
      "INSERT INTO SvrTrig ([Status], [CO], [Branch], [TxTp], [StockCode], [LinkCode], [DocNo], [Account], [Text1], "
      "[APIRequest], [APIResponse], [ReturnMsg], [RetryCnt]) VALUES (" +
      QuotedStr(r.Status) + "," + QuotedStr(r.CO) + "," + QuotedStr(r.Branch) + "," + QuotedStr(r.TxTp) + "," +
      QuotedStr(r.StockCode) + "," + QuotedStr(r.LinkCode) + "," + QuotedStr(r.DocNo) + "," + QuotedStr(r.Account) +
      "," + QuotedStr(r.Text1) + "," + QuotedStr(r.APIRequest) + "," + QuotedStr(r.APIResponse) + "," +
      QuotedStr(r.ReturnMsg) + ",'0')");
  // The highest RecID is the new row's only while keys grow and nobody else inserts in between.
  return c.Query("SELECT MAX([RecID]) AS id FROM SvrTrig").Get(0, "id").AsInteger();
}

StoredTrigger ReadTrigger(db::Connection& c, int64_t recID) {
  db::ResultSet rs = c.Query("SELECT * FROM SvrTrig WHERE [RecID] = " + QuotedStr(IntToStr(recID)));
  StoredTrigger t;
  if (rs.Empty()) {
    // This failure does not stop the test: the caller goes on with a row of empty strings.
    ADD_FAILURE() << "no SvrTrig row " << recID;
    return t;
  }
  auto f = [&](const char* name) { return rs.Get(0, name).AsString(); };
  t.Status = f("Status");
  t.TxTp = f("TxTp");
  t.StockCode = f("StockCode");
  t.ReturnMsg = f("ReturnMsg");
  t.APIRequest = f("APIRequest");
  t.APIResponse = f("APIResponse");
  t.SAPRetnCode = f("SAPRetnCode");
  t.ProcessDate = f("ProcessDate");
  t.ProcessTime = f("ProcessTime");
  t.ProcessUser = f("ProcessUser");
  t.ProcessMacID = f("ProcessMacID");
  return t;
}

std::vector<int64_t> TriggersWithStatus(db::Connection& c, const std::string& status) {
  db::ResultSet rs = c.Query("SELECT [RecID] FROM SvrTrig WHERE [Status] = " + QuotedStr(status) + " ORDER BY [RecID]");
  std::vector<int64_t> ids;
  // Without a match the list is empty and no failure is recorded, unlike in ReadTrigger.
  for (size_t i = 0; i < rs.RowCount(); ++i) ids.push_back(rs.Get(i, "RecID").AsInteger());
  return ids;
}

}  // namespace tarvo::test
