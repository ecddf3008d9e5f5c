/*
 * Books a sister company's document in this store as a goods-received voucher or a return.
 * stkgrv_Create_GRV fills one GrvVoucher step by step: first the source rows, then the booking
 * made from them, then the creditor's values; after that the lines are merged and written. The
 * helpers return false when the row has to fail, and the two check functions give their finding
 * through a reference, which keeps a failed read apart from a plain no. The voucher itself is
 * written last, when every check has passed.
 */
#include "documents/grv_create.h"

#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"
#include "documents/grv_lines.h"
#include "globalstock/ranging.h"

namespace tarvo {

namespace {

// Once only: this document's voucher written already (created), or a voucher
// of the supplier and number that is not this document's (refused).
bool stkgrv_Check_GRV_Created(TTriggerRecord& t, const GrvVoucher& v, bool& created) {
  // Looks for the voucher by supplier and source document number, because its own number is not
  // drawn until stkgrv_Write_GRV.
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", SessionContext.CO)
                          .Text("Branch", StockBranch())
                          .Text("TxTp", v.type)
                          .Text("Account", v.supplier)
                          .Text("DocNo", t.DocNo);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("[GRVNo], [DocDate], [DocTotalIncl], [Docreference]").From("STKGRVHead").Gap(" ").Where(keys),
                  rs,
                  {.text = "[stkgrv_Check_GRV_Created] SQL Error Reading STKGRVHead: ", .row = &t, .separator = ""}))
    return false;
  std::vector<HeldDocument> held;
  // DocDate, DocTotalIncl and Docreference are the columns that stkgrv_Write_Head fills from
  // TranDate, TotalIncl and Reference of the source. Kept therefore gives a string comparable with
  // the one in v.booking, and a change to one side must be made on the other.
  for (size_t r = 0; r < rs.RowCount(); ++r)
    held.push_back({IntToStr(WholeOf(rs, r, "GRVNo")),
                    Kept(TextOf(rs, r, "DocDate"), FloatOf(rs, r, "DocTotalIncl"), TextOf(rs, r, "Docreference"))});
  const Booked booked = CheckBooked(v.booking, held, false, t);
  created = booked == Booked::kBooked;
  if (created) LogNote("GRV \"" + v.supplier + "/" + t.DocNo + "\" has already been created. Skipping process.", 0, 0);
  // True for a new document as well as for one already booked, and created tells them apart. Any
  // other outcome returns false and ends the handler.
  return booked == Booked::kNew || created;
}

// True when the store's STKMaster holds the item; false after a read error,
// its text in the row.
bool stkgrv_Check_Item(TTriggerRecord& t, const std::string& co, const std::string& branch,
                       const std::string& stock_code, const std::string& link_code, bool& found) {
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", co)
                          .Text("Branch", branch)
                          .Text("StockCode", stock_code)
                          .Text("LinkCode", link_code);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore, Select().From("STKMaster").Gap(" ").Where(keys), rs,
                  {.text = "[stkgrv_Check_Item] SQL Error Reading STKMaster: ", .row = &t, .separator = ""}))
    return false;
  found = !rs.Empty();
  return true;
}

bool stkgrv_Read_SourceData(TTriggerRecord& t, GrvVoucher& v) {
  constexpr const char* kRoutine = "[stkgrv_Read_SourceData] ";
  // The caller gives only the filter; the table is added here, so the read and its error text
  // cannot name different tables.
  auto read = [&](const std::string& table, Select select, db::ResultSet& rows) {
    return ReadOrFail(Database::kHeadOffice, select.From(table), rows,
                      {.text = kRoutine + std::string("SQL Error Reading : ") + table, .row = &t});
  };
  // The header is found by SourceBranch. Its Branch column can hold another value, which is why
  // the reads below take the branch from the row found.
  const SqlRow header_keys = SqlRow::Bracketed()
                                 .Text("CO", t.Text1)
                                 .Text("SourceBranch", t.Text2)
                                 .Text("TxTp", t.StockCode)
                                 .Text("Account", t.Account)
                                 .Text("DocNo", t.DocNo);
  if (!read("DocHeader", Select().Gap(" ").Where(header_keys), v.header)) return false;
  if (v.header.Empty())
    return FailRow(t, kRoutine + std::string("\"") + t.TxTp + "\" - DocHeader Data not Found : " + t.DocNo, 0, 0);
  const std::string co = TextOf(v.header, 0, "CO"), branch = TextOf(v.header, 0, "Branch");

  // Lines and serial numbers stand under the header's own company and branch.
  const SqlRow line_keys =
      SqlRow::Bracketed().Text("CO", co).Text("Branch", branch).Text("TxTp", t.StockCode).Text("DocNo", t.DocNo);
  // The order matters: stkgrv_Build_Lines keeps items in the order of their first line, and that
  // order gives the voucher its line numbers.
  if (!read("DocDetails", Select().Gap(" ").Where(line_keys).OrderBy("[RecID]"), v.lines)) return false;
  if (v.lines.Empty()) {
    LogNote("[" + t.TxTp + "] - DocDetails Data not Found : " + t.DocNo, 0, 0);
    t.ReturnMsg = "DocDetails Data not Found : " + t.DocNo;
    return false;
  }
  const SqlRow serial_keys = SqlRow::Bracketed()
                                 .Text("CO", co)
                                 .Text("Branch", branch)
                                 .Text("TxTp", t.StockCode)
                                 .Text("Account", t.Account)
                                 .Text("DocNo", t.DocNo);
  // Unlike header and lines, serial numbers may be absent: an empty result still returns true and
  // leads to no serial rows.
  return read("DocSerials", Select().Gap(" ").Where(serial_keys), v.serials);
}

// Every missing item is ranged before the voucher is composed; each ranging
// commits on its own.
bool stkgrv_Range_Items(TTriggerRecord& t, const GrvVoucher& v) {
  constexpr const char* kRoutine = "[stkgrv_Read_SourceData] ";
  const std::string co = TextOf(v.header, 0, "CO"), branch = TextOf(v.header, 0, "Branch");
  LogNote("Auto Range Stock Items", 0, 0);
  // One failed ranging turns this false and no later success resets it, yet the loop goes on to
  // the other items. A read error in stkgrv_Check_Item returns at once instead.
  bool ranged = true;
  for (size_t r = 0; r < v.lines.RowCount(); ++r) {
    const std::string stock_code = TextOf(v.lines, r, "StockCode");
    LogNote("Checking if Item Exists : [" + stock_code + "]", 0, 0);
    bool found = false;
    if (!stkgrv_Check_Item(t, t.CO, StockBranch(), stock_code, TextOf(v.lines, r, "LinkCode"), found)) return false;
    if (found) continue;
    // The message names the item by its source company and branch, for example "[A/01] -X1",
    // although the ranging below goes to the trigger's company and the stock branch.
    std::string item = "[";
    item.append(co).append("/").append(branch).append("] -").append(stock_code);
    LogNote(kRoutine + std::string("Auto-Range Item: ") + item, 0, 0);
    const RangeResult result =
        RangeStockItem({.mode = 1, .co = t.CO, .branch = StockBranch(), .stock_code = stock_code, .link_code = ""});
    if (!result.ok) ranged = FailRow(t, item + " - Range Failed: " + result.error_text, 0, 0);
  }
  return ranged;
}

bool stkgrv_Read_Creditor(TTriggerRecord& t, GrvVoucher& v) {
  const SqlRow keys = CreditorAccount(v.supplier);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("[Name], [GroupCode], [GRVCredPost] ").From("CRDMaster").Gap(" ").Where(keys), rs,
                  {.text = "[stkgrv_Read_Creditor] SQL Error Reading CRDMaster: ", .row = &t, .separator = ""}))
    return false;
  if (rs.Empty()) return FailRow(t, "[stkgrv_Read_Creditor] Supplier NOT FOUND : " + v.supplier, 0, 0);
  const std::string group = TextOf(rs, 0, "GroupCode");
  // The group is tested before anything is stored, so a creditor outside the group leaves the
  // voucher's name and posting value unset.
  if (!IsGroupAccount(group, GroupMatch::kExact))
    return FailRow(t, "Supplier is NOT SET As an InterCompany Group: " + group, 0, 0);
  v.supplier_name = TextOf(rs, 0, "Name");
  v.credit_post = TextOf(rs, 0, "GRVCredPost");
  return true;
}

}  // namespace

bool stkgrv_Create_GRV(TTriggerRecord& t) {
  GrvVoucher v;
  // A Text3 of nothing but spaces counts as blank: with Text1 "AB" the supplier is then "AB".
  v.supplier = Trim(t.Text3).empty() ? t.Text1 : t.Text3;
  const bool sale = t.StockCode == "POSASL";
  v.type = sale ? "STKGRV" : "STKRTD";
  v.kind = sale ? "G" : "R";
  // The source is read first: its content tells a re-run from a re-issue.
  if (!stkgrv_Read_SourceData(t, v)) return false;
  // The values in source stand in the order of source_table.identity: Text1 is CO, Text2 is
  // SourceBranch, StockCode is TxTp. Both contents must list the same columns, as they differ only
  // in rounding. The target number is left out here, because stkgrv_Write_GRV adds it once it is
  // drawn.
  v.booking = {.co = SessionContext.CO,
               .branch = StockBranch(),
               .doc_type = v.type,
               .target_key = v.supplier + "/" + t.DocNo,
               .source = {t.Text1, t.Text2, t.StockCode, t.Account, t.DocNo},
               .content = DocumentContent(TextOf(v.header, 0, "TranDate"), FloatOf(v.header, 0, "TotalIncl"), v.lines,
                                          {"StockCode", "LinkCode", "Quantity:q", "LineTotalIncl:f"}),
               .content_unrounded =
                   DocumentContent(TextOf(v.header, 0, "TranDate"), FloatOf(v.header, 0, "TotalIncl"), v.lines,
                                   {"StockCode", "LinkCode", "Quantity:q", "LineTotalIncl:f"}, ContentForm::kUnrounded),
               .kept = Kept(TextOf(v.header, 0, "TranDate"), FloatOf(v.header, 0, "TotalIncl"),
                            TextOf(v.header, 0, "Reference")),
               .source_table = {.table = "DocHeader",
                                .identity = {"CO", "SourceBranch", "TxTp", "Account", "DocNo"},
                                .kept = {"TranDate", "TotalIncl", "Reference"}}};

  LogNote("[stkgrv_Check_GRV_Created] Checking if GRV is created", 0, 0);
  bool created = false;
  if (!stkgrv_Check_GRV_Created(t, v, created)) return false;
  // Success is returned before ranging and the creditor check, so a repeated trigger does not fail
  // because an item or supplier has changed since the voucher was written.
  if (created) return true;
  // The creditor is not read when ranging has failed, so the row keeps the text of the ranging
  // error.
  if (!stkgrv_Range_Items(t, v) || !stkgrv_Read_Creditor(t, v)) return false;
  return stkgrv_Write_GRV(t, v, stkgrv_Build_Lines(v.lines));
}

}  // namespace tarvo
