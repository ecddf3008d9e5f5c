#include "documents/group_accounts.h"

#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

std::string GroupCodeParameter() { return GetParamValue("CO", 64); }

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
  const std::string result = trig.GenerateSQL();
  if (result == "0") part.Add(trig.ReturnSQL());
  return result;
}

bool DrawDocumentNumber(const std::string& co, const std::string& branch, const std::string& module,
                        const std::string& txtp, TTriggerRecord& row, const std::string& failure, std::string& number) {
  std::string reason;
  try {
    sld_GenerateDocNo(co, branch, module, txtp, number);
  } catch (const db::DbError& e) {
    if (e.IsOutage()) throw;  // nobody's fault: the row stays open
    reason = e.what();
  } catch (const LookupError& e) {
    reason = e.what();
  }
  if (reason.empty() && Trim(number) != "0" && !Trim(number).empty()) return true;
  number = "0";
  return FailRow(row, reason.empty() ? failure : failure + "\r" + reason, 0, 0);
}

}  // namespace tarvo
