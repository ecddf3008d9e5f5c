#include "core/triggers/passes.h"

#include <exception>
#include <optional>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/triggers/cancel_counts.h"
#include "core/triggers/dispatch.h"
#include "core/triggers/handlers.h"
#include "core/triggers/trigger_record.h"

namespace tarvo {

namespace {

constexpr size_t kRemoteRowsPerPass = 200;
constexpr size_t kReturnMsgWidth = 200;
const char* const kProcessUser = "TVStoreSvr";

std::string SvrTrigErrorFile() { return SessionContext.ProgramFolder + "SQL/SQLError-SVRTrig.TXT"; }

void CopyRow(const db::TQuery& q, TTriggerRecord& t) {
  t.RecID = q.FieldByName("RecID").AsInteger();
  t.Status = q.FieldByName("Status").AsString();
  for (const TriggerColumn& c : kTriggerColumns) t.*c.field = q.FieldByName(c.name).AsString();
  t.APIRequest = q.FieldByName("APIRequest").AsString();
  t.APIResponse = q.FieldByName("APIResponse").AsString();
  t.ReturnMsg = q.FieldByName("ReturnMsg").AsString();
}

// Before a row's handlers: empty batches, no outage seen, no error text and
// no outcome text of an earlier run (the row's stored ReturnMsg is never the
// handler's).
void StartRow(TTriggerRecord& t) {
  ClearSQL1();
  ClearSQL2();
  db::OutageLatch::Reset();
  SessionContext.LastError.clear();
  t.ReturnMsg.clear();
}

// After a row raised or met an outage: nothing of its handler stays pending
// or open.
void AbandonRowWork() {
  if (gData().Corvala) gData().Corvala->Rollback();
  if (gData().RemoteDB) gData().RemoteDB->Rollback();
  ClearSQL1();
  ClearSQL2();
}

// A lost link or a lock wait met during the row, also one a handler turned
// into a false result, is no fault of the row: its work is rolled back, the
// row stays open and the pass ends (raised to the pass's handler).
void EndPassOnOutage() {
  if (!db::OutageLatch::Tripped()) return;
  AbandonRowWork();
  throw db::OutageLatch::Error();
}

// The row in its database, for its count of cancelled statements.
CancelledRow CountedRow(const TTriggerRecord& t, bool head_office) {
  const TServiceContext& s = ServiceContext;
  return {head_office ? "head office " + s.HQHost + "/" + s.HQDatabase : "store " + s.StoreHost + "/" + s.StoreDatabase,
          t.RecID, t.TxTp};
}

// After a row's handlers: an outage they met (raised, or noted in the latch)
// rolls back the row's work and ends the pass with the row open, unless it
// is a cancelled statement (its time-out or a cancel) that the row has now
// met in kCancelsToFail passes: then the row fails with the reason, its text
// given (the latch reset). A lock wait, a lost link or a full disk is never
// counted.
std::optional<std::string> RowOutage(const TTriggerRecord& t, bool head_office, const db::DbError* raised) {
  if (!raised && !db::OutageLatch::Tripped()) return std::nullopt;
  const db::DbError outage = raised ? *raised : db::OutageLatch::Error();
  AbandonRowWork();
  if (!outage.Cancelled()) throw outage;
  const int count = CountCancel(CountedRow(t, head_office));
  const std::string row = "SvrTrig [" + IntToStr(t.RecID) + "] [" + t.TxTp + "] - statement time-out or cancel " +
                          IntToStr(count) + " of " + IntToStr(kCancelsToFail);
  if (count < kCancelsToFail) {
    LogNote(row + ": the row stays open", 1, 1);
    throw outage;
  }
  LogNote(row + ": the row fails", 2, 1);
  db::OutageLatch::Reset();
  return "[" + t.TxTp + "] - Statement time-out or cancel in " + IntToStr(count) + " passes: " + outage.what();
}

// A pass ended by what it raised: an outage names the database it met, other
// errors the trigger table the pass reads. The outage is told then: what
// comes after the pass starts afresh.
void LogPassEnd(const std::exception& e, const std::string& reading) {
  const auto* outage = dynamic_cast<const db::DbError*>(&e);
  if (outage && outage->IsOutage())
    LogNote(OutageLine(*outage), 2, 1);
  else
    LogNote(reading + "\r" + e.what(), 2, 1);
  db::OutageLatch::Reset();
}

// The outcome's log line: "[type] - " before it unless it starts so already.
std::string OutcomeLine(const std::string& txtp, const std::string& outcome) {
  const std::string prefix = "[" + txtp + "] - ";
  return StartsWith(outcome, prefix) ? outcome : prefix + outcome;
}

std::string NotAvailable(const std::string& txtp) { return "[" + txtp + "] - not available in this build"; }

// A failure text; never empty. Without a text of the handler's own, the
// message of what failed during this row (LastError) says why.
std::string FailureText(std::string text, const std::string& txtp) {
  if (!Trim(text).empty()) return text;
  if (!Trim(SessionContext.LastError).empty()) return "[" + txtp + "] - " + SessionContext.LastError;
  return "[" + txtp + "] - failed without a message";
}

// ---- write-back ------------------------------------------------------------------

struct WriteBackTarget {
  bool head_office;
  db::Connection* (*connection)();
  std::string error_file;
};

db::Connection* StoreConnection() { return &StoreDB(); }
db::Connection* HeadOfficeConnection() { return &HeadOfficeDB(); }

}  // namespace

db::Statement TriggerWriteBack(bool head_office, bool reduced, const std::string& status, const std::string& outcome,
                               int64_t recID, const std::string& apiRequest, const std::string& apiResponse) {
  db::Statement st;
  // The program's own texts: a control character never keeps a row open.
  auto text = [&st, reduced](const std::string& value, bool always_cut) {
    const std::string printable = PrintableText(value);
    st.AddText(reduced || always_cut ? Utf8Left(printable, kReturnMsgWidth) : printable);
  };
  std::string& sql = st.Text();
  sql += "UPDATE SVRTrig SET  [Status] = ";
  st.AddText(status).Text() += ",";
  if (head_office && !reduced) {
    sql += " [SAPRetnCode] = ";
    st.AddText(SessionContext.ProgramVersion).Text() += ",";
  }
  sql += " [ReturnMsg] = ";
  text(outcome, true);
  sql += ", [APIRequest] = ";
  text(apiRequest, false);
  sql += ", [APIResponse] = ";
  text(apiResponse, false);
  // The reduced form does without the common database.
  sql += ", [ProcessDate] = ";
  st.AddText(reduced ? GetLocalDateStr() : GetServerDate(0)).Text() += ",";
  sql += " [ProcessTime] = ";
  st.AddText(GetTimeStr()).Text() += ",";
  sql += " [ProcessUser] = ";
  st.AddText(kProcessUser);
  if (head_office && !reduced) {
    sql += ", [ProcessMacID] = ";
    st.AddText(SessionContext.ComputerName);
  }
  sql += " WHERE [RecID] = ";
  st.AddInteger(recID);
  return st;
}

std::string TriggerWriteBackSQL(bool head_office, bool reduced, const std::string& status, const std::string& outcome,
                                int64_t recID, const std::string& apiRequest, const std::string& apiResponse) {
  return TriggerWriteBack(head_office, reduced, status, outcome, recID, apiRequest, apiResponse).Render();
}

std::string RemoteTriggerReadSQL(const db::Dialect& dialect, int64_t after_recid) {
  const TServiceContext& s = ServiceContext;
  db::TQuery q;
  q.Add("SELECT " + dialect.TopPrefix(static_cast<int>(kRemoteRowsPerPass)) + "* FROM SVRTrig" + dialect.NoLock());
  q.Add(" WHERE [CO] = " + QuotedStr(s.ServiceCO));
  q.Add("   AND [Branch] = " + QuotedStr(s.ServiceBranch));
  q.Add("   AND [Status] = " + QuotedStr("0"));
  q.Add("   AND [TxTp] <> " + QuotedStr("OTLSVR"));
  // Later pages read past rows that wait for their schedule.
  if (after_recid > 0) q.Add("   AND [RecID] > " + QuotedStr(IntToStr(after_recid)));
  q.Add(" ORDER BY [RecID] " + dialect.LimitSuffix(static_cast<int>(kRemoteRowsPerPass)));
  return q.SQL();
}

std::string LocalTriggerReadSQL(const db::Dialect& dialect, bool orders_last) {
  const TServiceContext& s = ServiceContext;
  std::string sql = "SELECT * FROM SVRTrig" + dialect.NoLock() + " ";
  sql += " WHERE [CO] = " + QuotedStr(s.ServiceCO);
  sql += " AND [Branch] = " + QuotedStr(s.ServiceBranch);
  sql += " AND [Status] = " + QuotedStr("0");
  sql += " AND [TxTp] <> " + QuotedStr("OTLSVR");
  if (orders_last)
    sql += " ORDER BY CASE WHEN [TxTp] LIKE " + QuotedStr("BEEOD%") + " THEN 1 ELSE 0 END, [RecID]";
  else
    sql += " ORDER BY [RecID] ";
  return sql;
}

namespace {

bool WriteBack(const WriteBackTarget& target, const std::string& status, const std::string& outcome, int64_t recID,
               const std::string& apiRequest, const std::string& apiResponse) {
  std::string error;
  // The full form, the reduced one, then the row closed with a plain text: a
  // statement error never leaves the row to run again.
  for (int form = 0; form < 3; ++form) {
    const bool reduced = form > 0;
    db::Statement sql;
    db::Connection* conn = nullptr;
    bool composed = false;
    try {
      if (form < 2)
        sql = TriggerWriteBack(target.head_office, reduced, status, outcome, recID, apiRequest, apiResponse);
      else
        sql = TriggerWriteBack(target.head_office, true, status, "The outcome could not be written back: " + error,
                               recID, "", "");
      composed = true;
      conn = target.connection();
      db::Transaction t(*conn);
      conn->Execute(sql);
      t.Commit();
      if (form == 1) LogNote("SVRTrig [" + IntToStr(recID) + "] written back without its full texts", 1, 1);
      if (form == 2) LogNote("SVRTrig [" + IntToStr(recID) + "] closed without its outcome", 2, 1);
      return true;
    } catch (const std::exception& e) {
      if (conn) conn->Rollback();
      WriteErrorFile(target.error_file, sql.Render());
      error = e.what();
      LogNote("SQL Error writing back SVRTrig [" + IntToStr(recID) + "] : " + error, 2, 1);
      // The other forms help when the full one could not be composed or was
      // refused; not when the trigger table's own link or lock failed.
      if (composed && db::IsOutage(e)) break;
    }
  }
  ShowErrorMessage(std::string("SQL Error") + "\r" + error);
  return false;
}

// ---- head office -----------------------------------------------------------------

// What one head-office pass keeps between its rows.
struct RemotePass {
  std::optional<std::string> today;
  // The server's date, read once per pass when a schedule needs it.
  const std::string& Today() {
    if (!today) today = GetServerDate(0);
    return *today;
  }
};

std::string ScheduledDate(const TTriggerRecord& t) { return t.Text1.size() > 11 ? t.Text1.substr(11, 10) : ""; }

// True when the row's schedule marker names a later day: such a row stays
// open without a log line of its own (its page logs one line for all).
bool ScheduledForLaterDay(const TTriggerRecord& t, RemotePass& pass) {
  return LeftStr(t.Text1, 10) == "SCHEDULED:" && ScheduledDate(t) > pass.Today();
}

// True when the row carries a schedule marker whose time of day is still
// ahead; such a row stays open.
bool ScheduledForLater(const TTriggerRecord& t, RemotePass& pass) {
  if (LeftStr(t.Text1, 10) != "SCHEDULED:") return false;
  LogNote("Schedule Trigger : " + t.Text1, 0, 2);
  std::string date = ScheduledDate(t);
  std::string time = t.Text1.size() > 22 ? t.Text1.substr(22, 8) : "";
  std::string now = GetTimeStr();
  bool later = date > pass.Today() || (Trim(time) != "00:00:00" && TimeToSeconds(now) < TimeToSeconds(time));
  if (later) {
    LogNote("[" + t.TxTp + "] - Scheduled to Download at: " + date + "-" + time, 0, 2);
    return true;
  }
  LogNote("Schedule Trigger : " + t.Text1 + " - Processing", 0, 2);
  return false;
}

// Makes every head-office test for the row; returns the outcome text.
std::string RunRemoteTests(TTriggerRecord& t) {
  t.Status.clear();
  std::string outcome, detail;
  for (const RemoteDispatchRow& row : RemoteDispatchTable()) {
    if (!MatchesTxTp(row.match, row.codes, t.TxTp)) continue;
    if (row.detail) detail = ItemDetail(t);
    if (!row.log_line.empty()) LogNote(ExpandTriggerText(row.log_line, t, detail), 0, 2);
    bool global = !row.global_handler.empty() && UseGlobalStock();
    HandlerFn handler = FindHandler(global ? row.global_handler : row.handler);
    if (!handler) {
      t.Status = "2";
      outcome = NotAvailable(t.TxTp);
      continue;
    }
    if (!handler(t)) {
      t.Status = "2";
      outcome = FailureText(ExpandTriggerText(global ? row.global_failure : row.failure, t, detail), t.TxTp);
    }
  }
  if (t.Status.empty()) {
    t.Status = "9";
    outcome = "Processed Successfully" + detail;
  }
  return outcome;
}

enum class RowEnd { kAnswered, kWaiting, kLaterDay };

struct RemotePage {
  size_t handled = 0;     // rows looked at
  size_t dispatched = 0;  // rows answered or attempted (not waiting)
  size_t waiting = 0;     // scheduled rows left open
  size_t later_day = 0;   // ... of them, those scheduled for a later day
  int64_t last_recid = 0;
};

RowEnd DispatchRemoteRow(const db::TQuery& q, size_t counter, size_t total, RemotePass& pass) {
  TTriggerRecord& t = RemoteTrigger;
  CopyRow(q, t);
  StartRow(t);
  const bool blank = Trim(t.TxTp).empty();
  if (!blank && ScheduledForLaterDay(t, pass)) return RowEnd::kLaterDay;
  LogNote("Processing : " + IntToStr(static_cast<int64_t>(counter)) + "/" + IntToStr(static_cast<int64_t>(total)), 0,
          2);
  LogNote("Transaction Type : [" + t.TxTp + "]", 0, 2);
  if (blank) {
    t.Status = "1";
    UpdateRemoteTrigger("1", "ERROR - TxTp is Blank", t.RecID, "", "");
    EndPassOnOutage();
    return RowEnd::kAnswered;
  }
  std::string outcome;
  std::optional<std::string> cancelled;
  try {
    if (ScheduledForLater(t, pass)) return RowEnd::kWaiting;
    outcome = RunRemoteTests(t);
  } catch (const std::exception& e) {
    AbandonRowWork();
    const auto* outage = dynamic_cast<const db::DbError*>(&e);
    if (outage && outage->IsOutage()) {
      cancelled = RowOutage(t, true, outage);
    } else if (!(cancelled = RowOutage(t, true, nullptr))) {
      t.Status = "2";
      outcome = FailureText("[" + t.TxTp + "] - " + e.what(), t.TxTp);
      LogNote(outcome, 2, 1);
    }
  }
  if (!cancelled) cancelled = RowOutage(t, true, nullptr);
  if (cancelled) {
    t.Status = "2";
    outcome = *cancelled;
  }
  LogNote(OutcomeLine(t.TxTp, outcome), 0, 1);
  const bool answered = UpdateRemoteTrigger(t.Status, outcome, t.RecID, t.APIRequest, t.APIResponse);
  EndPassOnOutage();
  if (answered) ForgetCancels(CountedRow(t, true));
  return RowEnd::kAnswered;
}

RemotePage DispatchRemotePage(size_t budget, RemotePass& pass) {
  db::TQuery& q = gData().remQryTrig;
  RemotePage page;
  size_t total = q.RecordCount();
  for (q.First(); !q.Eof() && page.dispatched < budget; q.Next()) {
    ++page.handled;
    page.last_recid = q.FieldByName("RecID").AsInteger();
    switch (DispatchRemoteRow(q, page.handled, total, pass)) {
      case RowEnd::kAnswered:
        ++page.dispatched;
        break;
      case RowEnd::kLaterDay:
        ++page.later_day;
        [[fallthrough]];
      case RowEnd::kWaiting:
        ++page.waiting;
        break;
    }
  }
  if (page.later_day > 0)
    LogNote("Records Scheduled for a Later Day : " + IntToStr(static_cast<int64_t>(page.later_day)), 0, 1);
  return page;
}

// ---- store -------------------------------------------------------------------------

void DispatchLocalRow(const db::TQuery& q, size_t counter, size_t total) {
  TTriggerRecord& t = LocalTrigger;
  CopyRow(q, t);
  LogNote("LOCAL Triggers: " + IntToStr(static_cast<int64_t>(counter)) + "/" + IntToStr(static_cast<int64_t>(total)) +
              " - [" + t.TxTp + "]",
          0, 1);
  StartRow(t);
  t.Status = "5";
  std::string outcome = "Transaction Type NOT catered for in Service";
  std::string handler_text;
  std::optional<std::string> cancelled;
  if (Trim(t.TxTp).empty()) {
    outcome = "ERROR - TxTp is Blank";
    t.Status = "1";
  }
  try {
    for (const LocalDispatchRow& row : LocalDispatchTable()) {
      if (!MatchesTxTp(row.match, row.codes, t.TxTp)) continue;
      if (row.action == LocalAction::kMarkProcessed) {
        t.Status = "9";
        continue;
      }
      if (!row.log_line.empty()) LogNote(ExpandTriggerText(row.log_line, t), 0, 2);
      if (row.action == LocalAction::kUpload) {
        HandlerFn handler = FindHandler(row.handler);
        if (!handler) {
          t.Status = "2";
          outcome = NotAvailable(t.TxTp);
        } else if (!handler(t)) {
          t.Status = "2";
          outcome = FailureText(row.failure.empty() ? t.ReturnMsg : row.failure, t.TxTp);
        }
        continue;
      }
      PublisherFactory factory = FindPublisher(row.handler);
      std::unique_ptr<TPublisher> publisher = factory ? factory() : nullptr;
      if (!publisher) {
        t.Status = "2";
        outcome = NotAvailable(t.TxTp);
        continue;
      }
      if (!publisher->Process(t)) {
        outcome = FailureText(t.ReturnMsg, t.TxTp);
        t.Status = "2";
      }
      handler_text = t.ReturnMsg;
    }
  } catch (const std::exception& e) {
    AbandonRowWork();
    const auto* outage = dynamic_cast<const db::DbError*>(&e);
    if (outage && outage->IsOutage()) {
      cancelled = RowOutage(t, false, outage);
    } else if (!(cancelled = RowOutage(t, false, nullptr))) {
      t.Status = "2";
      outcome = "[" + t.TxTp + "] - " + e.what();
      LogNote(outcome, 2, 1);
    }
  }
  if (!cancelled) cancelled = RowOutage(t, false, nullptr);
  if (cancelled) {
    t.Status = "2";
    outcome = *cancelled;
  }
  if (t.Status == "9") outcome = Trim("Processed Successfully. " + handler_text);
  LogNote(OutcomeLine(t.TxTp, outcome), 0, 1);
  const bool answered =
      !Trim(t.Status).empty() && UpdateLocalTrigger(t.Status, outcome, t.RecID, t.APIRequest, t.APIResponse);
  EndPassOnOutage();
  if (answered) ForgetCancels(CountedRow(t, false));
}

}  // namespace

bool UpdateRemoteTrigger(const std::string& status, const std::string& outcome, int64_t recID,
                         const std::string& apiRequest, const std::string& apiResponse) {
  WriteBackTarget target{true, &HeadOfficeConnection, RemoteErrorFile()};
  return WriteBack(target, status, outcome, recID, apiRequest, apiResponse);
}

bool UpdateLocalTrigger(const std::string& status, const std::string& outcome, int64_t recID,
                        const std::string& apiRequest, const std::string& apiResponse) {
  WriteBackTarget target{false, &StoreConnection, SvrTrigErrorFile()};
  return WriteBack(target, status, outcome, recID, apiRequest, apiResponse);
}

void DispatchRemoteTriggers() {
  RemotePass pass;
  DispatchRemotePage(kRemoteRowsPerPass, pass);
}

void ProcessRemoteTriggers() {
  const TServiceContext& s = ServiceContext;
  LogNote("Reading SVRTRIG on [" + s.HQHost + "] " + s.HQDatabase + "...", 0, 2);
  try {
    db::TQuery& q = gData().remQryTrig;
    RemotePass pass;
    size_t dispatched = 0;
    int64_t after = 0;
    for (bool first = true;; first = false) {
      q.Close();
      q.SetSQL(RemoteTriggerReadSQL(HeadOfficeDB().dialect(), first ? 0 : after));
      q.Open();
      size_t read = q.RecordCount();
      if (read == 0) {
        if (first) LogNote("NO Records to Process", 1, 1);
        break;
      }
      LogNote("Records Found to Process : " + IntToStr(static_cast<int64_t>(read)), 0, 1);
      RemotePage page = DispatchRemotePage(kRemoteRowsPerPass - dispatched, pass);
      LogNote(IntToStr(static_cast<int64_t>(page.handled)) + " Records Processed...", 0, 1);
      dispatched += page.dispatched;
      if (read < kRemoteRowsPerPass || page.waiting == 0 || dispatched >= kRemoteRowsPerPass) break;
      after = page.last_recid;
    }
  } catch (const std::exception& e) {
    LogPassEnd(e, "SQL Error reading SVRTrig on [" + s.HQHost + "] " + s.HQDatabase);
  }
}

void DispatchLocalTriggers() {
  db::TQuery& q = gData().vQryTrig;
  size_t total = q.RecordCount();
  size_t counter = 0;
  for (q.First(); !q.Eof(); q.Next()) DispatchLocalRow(q, ++counter, total);
}

void ProcessLocalTriggers() {
  const TServiceContext& s = ServiceContext;
  LogNote("Reading SVRTRIG on [" + s.StoreHost + "] " + s.StoreDatabase + "...", 0, 0);
  try {
    std::string sql = LocalTriggerReadSQL(StoreDB().dialect(), ModuleParams.Get("SYS", 198) == "Y");
    db::TQuery& q = gData().vQryTrig;
    q.Close();
    q.SetSQL(sql);
    q.Open();
    size_t read = q.RecordCount();
    if (read == 0) {
      LogNote("NO Local Triggers to Process", 1, 1);
      return;
    }
    LogNote("Local Triggers to Process : " + IntToStr(static_cast<int64_t>(read)), 0, 2);
    DispatchLocalTriggers();
    LogNote(IntToStr(static_cast<int64_t>(read)) + " Records Processed...", 0, 2);
  } catch (const std::exception& e) {
    LogPassEnd(e, "SQL Error reading SVRTRIG on [" + s.StoreHost + "] " + s.StoreDatabase);
  }
}

}  // namespace tarvo
