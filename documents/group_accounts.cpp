#include "documents/group_accounts.h"

#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

std::string GroupCodeParameter() { return GetParamValue("CO", 64); }

SqlRow CreditorAccount(const std::string& account) {
  return SqlRow::Bracketed()
      .Text("CO", SessionContext.CO)
      .Text("Branch", SessionContext.SHCRD)
      .Text("Account", account);
}

bool IsGroupAccount(std::string_view group_code, GroupMatch match) {
  const std::string param = GroupCodeParameter();
  if (Trim(param).empty() || Trim(group_code).empty()) return false;
  return group_code == (match == GroupMatch::kTrimmedParameter ? Trim(param) : param);
}

GroupTrigger GroupTriggerFrom(const TTriggerRecord& source, std::string txtp, std::string to_co,
                              std::string to_branch) {
  return {.txtp = std::move(txtp),
          .to_co = std::move(to_co),
          .to_branch = std::move(to_branch),
          .from_co = source.CO,
          .from_branch = source.Branch,
          .source_type = source.TxTp,
          .account = source.Account,
          .doc_no = source.DocNo};
}

std::string AddGroupTrigger(const GroupTrigger& t, WorkPart& part) {
  SessionContext.LastError.clear();
  TSvrTrig trig(StoreDB());
  trig.Prepare();
  trig.CO = t.to_co;
  trig.Branch = t.to_branch;
  trig.TxTp = t.txtp;
  trig.StockCode = t.source_type;
  trig.Account = t.account;
  trig.DocNo = t.doc_no;
  trig.Text1 = t.from_co;
  trig.Text2 = t.from_branch;
  trig.Text3 = t.text3;
  trig.CreateDate = GetServerDate(0);
  trig.CreateTime = GetTimeStr();
  trig.CreateUser = SessionContext.UserCode;
  trig.CreateMacID = t.create_mac;
  std::string result = trig.GenerateSQL();
  if (result == "0") part.Add(trig.ReturnSQL());
  return result;
}

namespace {

SqlRow BookedAt(const BookedDocument& doc) {
  return SqlRow::Bracketed().Text("CO", doc.co).Text("Branch", doc.branch).Text("DocType", doc.doc_type);
}

std::string Described(const SourceDocument& s) {
  return s.co + "/" + s.branch + " " + s.type + " " + s.account + " " + s.doc_no;
}

}  // namespace

Booked CheckBooked(const BookedDocument& doc, size_t held, bool one_per_key, TTriggerRecord& row) {
  const SourceDocument& s = doc.source;
  SqlRow source = BookedAt(doc);
  source.Text("SrcCO", s.co).Text("SrcBranch", s.branch).Text("SrcType", s.type).Text("SrcAccount", s.account);
  source.Text("SrcDocNo", s.doc_no);
  SqlRow key = BookedAt(doc);
  key.Text("TargetKey", doc.target_key);
  db::ResultSet booked, of_key;
  auto read = [&](const SqlRow& keys, db::ResultSet& rows) {
    return ReadOrFail(
        Database::kStore,
        Select("[SrcCO], [SrcBranch], [SrcType], [SrcAccount], [SrcDocNo]").From("SvrBookedDoc").Gap(" ").Where(keys),
        rows, SqlReadError("SvrBookedDoc", row));
  };
  if (!read(source, booked)) return Booked::kFailed;
  if (!booked.Empty()) {
    LogNote("[" + row.TxTp + "] - " + doc.doc_type + " " + doc.target_key + " already booked from " + Described(s), 0,
            0);
    return Booked::kBooked;
  }
  if (held == 0) return Booked::kNew;
  if (!read(key, of_key)) return Booked::kFailed;
  if (!one_per_key && held <= of_key.RowCount()) return Booked::kNew;
  std::string other = "a document this server did not book";
  if (one_per_key && !of_key.Empty())
    other = Described({TextOf(of_key, 0, "SrcCO"), TextOf(of_key, 0, "SrcBranch"), TextOf(of_key, 0, "SrcType"),
                       TextOf(of_key, 0, "SrcAccount"), TextOf(of_key, 0, "SrcDocNo")});
  FailRow(row,
          "[" + row.TxTp + "] - " + doc.doc_type + " " + doc.target_key + " is held already for " + other +
              "; not booked for " + Described(s),
          0, 0);
  return Booked::kRefused;
}

void AddBooked(const BookedDocument& doc, WorkPart& part) {
  const SourceDocument& s = doc.source;
  SqlRow row = BookedAt(doc);
  row.Text("TargetKey", doc.target_key).Text("SrcCO", s.co).Text("SrcBranch", s.branch).Text("SrcType", s.type);
  row.Text("SrcAccount", s.account).Text("SrcDocNo", s.doc_no);
  row.Text("DTODate", GetServerDate(0)).Text("DTOTime", GetTimeStr());
  AppendInsert(part.Open(), "SvrBookedDoc", row);
  part.Close();
}

bool DrawDocumentNumber(const std::string& co, const std::string& branch, const std::string& module,
                        const std::string& txtp, TTriggerRecord& row, const std::string& failure, std::string& number) {
  std::string reason;
  try {
    RunOrReport([&] { sld_GenerateDocNo(co, branch, module, txtp, number); },
                [&](const std::exception& e) { reason = e.what(); }, Caught::kStatementError);
  } catch (const LookupError& e) {
    reason = e.what();
  }
  if (reason.empty() && Trim(number) != "0" && !Trim(number).empty()) return true;
  number = "0";
  return FailRow(row, reason.empty() ? failure : failure + "\r" + reason, 0, 0);
}

}  // namespace tarvo
