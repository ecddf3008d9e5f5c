/*
 * Queues one SVRTrig row for each offline till of a branch, or of all branches outside category
 * "H". The request travels in the global OtlTrigRequest: otltrig_Clear resets it, the caller fills
 * it, and otltrig_Write checks it, reads the tills and inserts the rows. SendOfflineTills runs
 * that sequence for a trigger record when a branch parameter allows it. Failures come back as
 * false, with the reason in OtlTrigRequest.ErrorText.
 */
#include "core/records/otltrig.h"

#include <exception>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/error_messages.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

// Stops at the first fault and puts its text in both ErrorText and LastError. A blank Branch is
// refused when AllBranches is "N", since a run over all branches takes its codes from SYSBranch
// instead.
bool otltrig_Validate() {
  TOtlTrigRequest& r = OtlTrigRequest;
  const char* error = nullptr;
  if (Trim(r.CO).empty())
    error = "Company Code is Blank";
  else if (r.AllBranches == "N" && Trim(r.Branch).empty())
    error = "Branch Code is Blank";
  else if (Trim(r.TxTp).empty())
    error = "Transaction Type is Blank";
  else if (Trim(r.SubAccount).empty())
    error = "Sub-Account Transaction Action CANNOT be Blank";
  if (!error) return true;
  r.ErrorText = error;
  SessionContext.LastError = r.ErrorText;
  return false;
}

// Reports a failed read the way the unit always has, and keeps the reason.
void ReadFailed(const std::string& table, const std::string& routine, const std::exception& e) {
  std::string text = "SQL Error on Table: " + table + " :-" + "\r" + e.what();
  ShowSystemError("999999", text, "Doz", routine);
  OtlTrigRequest.ErrorText = text;
  SessionContext.LastError = text;
}

// The doubled blanks in the column list are the unit's own text.
std::string InsertFor(const std::string& branch, const std::string& till, const std::string& date,
                      const std::string& time) {
  const TOtlTrigRequest& r = OtlTrigRequest;
  // Branch and till come from the parameters, because one request can fan out to many of both;
  // r.Branch is not used here. The till number is written twice, to TillNo and to Text3.
  return InsertSQL("SVRTrig", {{"[Status]", "0"},
                               {"[CO]", r.CO},
                               {"[Branch]", branch},
                               {"[TxTp]", r.TxTp},
                               {"[StockCode]", r.StockCode},
                               {"[LinkCode]", r.LinkCode},
                               {"[Description1]", r.Description1},
                               {"[PriceCode]", r.PriceCode},
                               {" [Account]", r.Account},
                               {"[SubAccount]", r.SubAccount},
                               {"[DocNo]", r.DocNo},
                               {"[TillNo]", till},
                               {"[Text1]", r.Text1},
                               {"[Text2]", r.Text2},
                               {"[Text3]", till},
                               {"[CreateDate]", date},
                               {"[CreateTime]", time},
                               {"[CreateUser]", SessionContext.UserCode},
                               {"[CreateMacID]", SessionContext.ComputerName},
                               {"[ProcessDate]", ""},
                               {"[ProcessTime]", ""},
                               {"[ProcessUser]", ""},
                               {"[ProcessMacID]", ""},
                               {" [ReturnMsg]", ""},
                               {"[SAPRetnCode]", ""},
                               {"[SAPRetnMsg]", ""},
                               {"[SAPKey]", ""},
                               {"[RetryCnt] ", IntToStr(r.RetryCnt)}});
}

// Reads the branch's offline tills and writes their rows in one batch.
bool otltrig_Insert_Triggers(const std::string& branch, const db::ResultSet& tills) {
  // Read once before the loop, so all rows of this batch carry the same date and time.
  std::string date = GetServerDate(0);
  std::string time = GetTimeStr();
  WorkPart batch;
  for (size_t i = 0; i < tills.RowCount(); ++i)
    batch.Add(InsertFor(branch, tills.Get(i, "TillNo").AsString(), date, time));
  if (RunUnitOfWork(Database::kStore, {batch})) return true;
  OtlTrigRequest.ErrorText = SessionContext.LastError;
  return false;
}

// The try covers the read alone; the insert after it reports its own failure through LastError.
bool otltrig_Read_Offline_Tills(const std::string& branch) {
  db::ResultSet tills;
  try {
    db::Connection& store = StoreDB();
    const std::string nolock = store.dialect().NoLock();
    tills = store.Query("SELECT TillNo FROM POSTillMaster" + nolock + "\r\n" + " WHERE [CO] = " +
                        QuotedStr(OtlTrigRequest.CO) + "\r\n" + "   AND [Branch] = " + QuotedStr(branch) + "\r\n" +
                        "   AND [OfflineTill] = " + QuotedStr("Y") + "\r\n" + " ORDER BY [TillNo] ");
  } catch (const std::exception& e) {
    ReadFailed("POSTillMaster", "otltrig_Read_Offline_Tills", e);
    return false;
  }
  // A branch without offline tills counts as success, with nothing written.
  if (tills.Empty()) return true;
  return otltrig_Insert_Triggers(branch, tills);
}

// Ignores OtlTrigRequest.Branch. In standard SQL a NULL BranchCategory fails the "<>" test as
// well, so such a branch is skipped along with category "H".
bool otltrig_Read_Branches() {
  db::ResultSet branches;
  try {
    db::Connection& store = StoreDB();
    branches =
        store.Query(std::string("SELECT [Branch], [BranchCategory], [BranchType] ") + "\r\n" + " FROM SYSBranch" +
                    store.dialect().NoLock() + " " + "\r\n" + " WHERE [CO] = " + QuotedStr(OtlTrigRequest.CO) + "\r\n" +
                    "   AND [BranchCategory] <> " + QuotedStr("H") + "\r\n" + " ORDER BY [Branch] ");
  } catch (const std::exception& e) {
    ReadFailed("SYSBranch", "otltrig_Read_Branches", e);
    return false;
  }
  bool ok = true;
  // A failing branch does not stop the rest. With three branches and the second failing, the first
  // and third still get their rows, the result is false and ErrorText tells of the second; if
  // several fail, the last one's text remains.
  for (size_t i = 0; i < branches.RowCount(); ++i)
    if (!otltrig_Read_Offline_Tills(branches.Get(i, "Branch").AsString())) ok = false;
  return ok;
}

}  // namespace

// Must run before the request is filled, as it replaces the whole of it.
void otltrig_Clear() {
  TOtlTrigRequest& r = OtlTrigRequest;
  r = TOtlTrigRequest{};
  r.TxTp = "OTLSVR";
  r.AllBranches = "N";
}

bool otltrig_Write() {
  if (!otltrig_Validate()) return false;
  // Drops the text of an earlier failure, so what stands there afterwards belongs to this run.
  OtlTrigRequest.ErrorText.clear();
  if (OtlTrigRequest.AllBranches == "Y") return otltrig_Read_Branches();
  return otltrig_Read_Offline_Tills(OtlTrigRequest.Branch);
}

bool SendOfflineTills(TTriggerRecord& row, const std::function<void(TOtlTrigRequest&)>& fill) {
  // With the parameter not "Y" there is nothing to send: the result is true and OtlTrigRequest
  // stays untouched.
  if (GetParamValue("BRANCH", 134) != "Y") return true;
  otltrig_Clear();
  OtlTrigRequest.CO = SessionContext.CO;
  OtlTrigRequest.Branch = SessionContext.Branch;
  // Runs after CO and Branch are set, so fill may override them or set AllBranches to "Y".
  // SubAccount is its task too, as validation refuses a blank one and it is not set here.
  if (fill) fill(OtlTrigRequest);
  if (otltrig_Write()) return true;
  // The change is committed but the offline tills will not hear of it: no success.
  return FailRow(row, "[" + row.TxTp + "] - Offline Till Triggers NOT written : " + OtlTrigRequest.ErrorText);
}

}  // namespace tarvo
