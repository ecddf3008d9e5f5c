#include "documents/sales_upload.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/doc_header.h"
#include "core/records/doc_lines.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"

namespace tarvo {

namespace {

// What one call keeps.
struct SalesDocument {
  db::ResultSet header{}, lines{}, serials{};
};

// The document at the store and at head office.
SqlRow DocumentKeys(const TTriggerRecord& t) {
  return SqlRow::Bracketed()
      .Text("CO", t.CO)
      .Text("SourceBranch", t.Branch)
      .Text("Account", t.Account)
      .Text("TxTp", t.TxTp)
      .Text("DocNo", t.DocNo);
}

ReadFailure SourceReadError(const std::string& table, TTriggerRecord& t) {
  return {
      .text = "[svexa_possale_Read_SourceDoc] SQL Error Reading " + table + ". Details: ", .row = &t, .separator = ""};
}

bool svexa_possale_Read_SourceDoc(TTriggerRecord& t, SalesDocument& doc) {
  const SqlRow keys = DocumentKeys(t);
  if (!ReadOrFail(Database::kStore, Select().From("DOCHeader").Gap(" ").Where(keys), doc.header,
                  SourceReadError("DOCHEADER", t)))
    return false;
  if (doc.header.Empty())
    return FailRow(t,
                   "[110004] Source DocHeader NOT FOUND : [" + t.CO + "/" + t.Branch + "] [" + t.Account + "] [" +
                       t.TxTp + "] [" + t.DocNo + "]",
                   0, 0);
  // Lines and serial numbers stand under the header's own branch.
  const SqlRow line_keys = SqlRow::Bracketed()
                               .Text("CO", t.CO)
                               .Text("Branch", TextOf(doc.header, 0, "Branch"))
                               .Text("TxTp", t.TxTp)
                               .Text("DocNo", t.DocNo);
  auto read_lines = [&](const std::string& table, const std::string& text, db::ResultSet& rows) {
    return ReadOrFail(Database::kStore, Select().From(table).Gap(" ").Where(line_keys).OrderBy("[LineNo]"), rows,
                      SourceReadError(text, t));
  };
  return read_lines("DOCDetails", "DOCDETAILS", doc.lines) && read_lines("DOCSerials", "DOCSerials", doc.serials);
}

bool svexa_possale_Check_Uploaded(TTriggerRecord& t, bool& uploaded) {
  const SqlRow keys = DocumentKeys(t);
  db::ResultSet rs;
  if (!ReadOrReport(Database::kHeadOffice,
                    Select("[RecID], [TranDate], [SourceBranch] ").From("DOCHeader").Gap(" ").Where(keys), rs,
                    [&](const db::DbError& e) {
                      LogNote("SQL Error Reading Remote DOCHEADER\r" + std::string(e.what()), 0, 0);
                      t.ReturnMsg = "SQL Error reading Remote DOCHEADER. " + std::string(e.what());
                    }))
    return false;
  uploaded = !rs.Empty();
  return true;
}

// ---- the document's statements -------------------------------------------------------

bool svexa_possale_Write_DOCHeader(TTriggerRecord& t, const SalesDocument& doc, WorkPart& part) {
  TDocHeader h(StoreDB());
  h.Prepare();
  h.DocTable = "DOC";
  h.CheckDuplicate = "N";
  LogNote("Writing DOCHeader : " + TextOf(doc.header, 0, "DocNo"));
  // The server's own status columns start again at head office; the e-mail
  // address stays in the store.
  h.Assign(doc.header, 0, {"ServerStatus", "ServerDate", "ServerTime", "EMail"});
  const std::string result = h.GenerateSQL();
  if (result != "0") return FailRow(t, "[svexa_possale_Write_DOCHeader] Error Creating DOCHeader SQL: " + result, 0, 0);
  part.Add(h.ReturnSQL());
  return true;
}

// One statement per row of rows through a line record (TDocDetails,
// TDocSerials); the first refused row fails with failure + the record's
// answer. The log line ends with the number of rows.
template <class Record>
bool WriteLineRows(TTriggerRecord& t, const db::ResultSet& rows, std::initializer_list<std::string_view> kept,
                   const std::string& failure, const std::string& done, WorkPart& part) {
  Record record;
  for (size_t r = 0; r < rows.RowCount(); ++r) {
    record.Prepare();
    record.DocTable = "DOC";
    record.Assign(rows, r, kept);
    const std::string result = record.GenerateSQL();
    if (Trim(result) != "0") return FailRow(t, failure + result, 0, 0);
    part.Add(record.ReturnSQL());
  }
  LogNote(done + IntToStr(int64_t(rows.RowCount())) + ".");
  return true;
}

bool svexa_possale_Write_DOCDetails(TTriggerRecord& t, const SalesDocument& doc, WorkPart& part) {
  return WriteLineRows<TDocDetails>(t, doc.lines, {},
                                    "[svexa_possale_Write_DOCDetails] Error Creating DOCDetails SQL : ",
                                    "Document detail lines prepared for SQL commit. Total lines: ", part);
}

// A serial number's dispatch number starts again at 0.
bool svexa_possale_Write_DOCSerials(TTriggerRecord& t, const SalesDocument& doc, WorkPart& part) {
  return WriteLineRows<TDocSerials>(t, doc.serials, {"DispatchNo"},
                                    "[svexa_possale_Write_DOCSerials] Error Creating DOCSerials SQL : ",
                                    "Document line serial numbers prepared for SQL commit. Total lines: ", part);
}

// ---- the sister company ----------------------------------------------------------------

// Adds the GSMGRV row to part when the debtor is a sister company. False
// when the debtor is missing or unreadable or the row cannot be composed,
// with the row's text in failure (the document is uploaded all the same).
bool svexa_possale_Check_InterCompany(const TTriggerRecord& t, WorkPart& part, std::string& failure) {
  constexpr const char* kRoutine = "[svexa_possale_Check_InterCompany] ";
  SessionContext.LastError.clear();
  const SqlRow keys =
      SqlRow::Bracketed().Text("CO", SessionContext.CO).Text("Branch", DebtorBranch()).Text("Account", t.Account);
  db::ResultSet rs;
  if (!ReadOrReport(Database::kStore,
                    Select("[GroupCode], [InterCompany], [ICCompanyCode], [ICBranchCode] ")
                        .From("DEBMaster")
                        .Gap(" ")
                        .Where(keys),
                    rs, [&](const db::DbError& e) {
                      failure = kRoutine + std::string("SQL Error on Table: DEBMaster. Details: ") + e.what();
                    }))
    return false;
  if (rs.Empty()) {
    failure = kRoutine + std::string("Debtor master record NOT FOUND for: \"") + t.Account + "\"";
    return false;
  }

  const ResultRow debtor(rs, 0);
  std::string to_co, to_branch;
  if (debtor.Text("InterCompany") != "N") {
    to_co = debtor.Text("ICCompanyCode");
    to_branch = debtor.Text("ICBranchCode");
    if (Trim(to_co).empty() || Trim(to_branch).empty()) return true;
  } else {
    if (!IsGroupAccount(debtor.Text("GroupCode"), GroupMatch::kTrimmedParameter)) return true;
    to_co = to_branch = t.Account;
  }

  GroupTrigger row = GroupTriggerFrom(t, "GSMGRV", to_co, to_branch);
  row.create_mac = SessionContext.ComputerName;
  const std::string result = AddGroupTrigger(row, part);
  if (result == "0") return true;
  failure = kRoutine + std::string("Error writing insert SQL for \"SvrTrig\" object. Details: ") + result;
  return false;
}

}  // namespace

bool svexa_possale_Process(TTriggerRecord& t) {
  SalesDocument doc;
  if (!svexa_possale_Read_SourceDoc(t, doc)) return false;
  bool uploaded = false;
  if (!svexa_possale_Check_Uploaded(t, uploaded)) return false;
  WorkPart part;
  if (uploaded)
    LogNote("[" + t.TxTp + "] - Document Already Uploaded : " + t.DocNo, 0, 0);
  else if (!svexa_possale_Write_DOCHeader(t, doc, part) || !svexa_possale_Write_DOCDetails(t, doc, part) ||
           !svexa_possale_Write_DOCSerials(t, doc, part))
    return false;
  // A document at head office already runs only the inter-company step.
  std::string failure;
  const bool sister_done = svexa_possale_Check_InterCompany(t, part, failure);
  // The document and the sister company's row: one transaction; a failed
  // inter-company step still uploads the document, then fails the row.
  if (!RunUnitOfWork(Database::kHeadOffice, {part})) return false;
  if (!sister_done) return FailRow(t, failure, 0, 0);
  t.Status = "9";
  return true;
}

}  // namespace tarvo
