/*
 * Answers one trigger row by copying a contract header from the store database to head office. The
 * header is read first, and a failed or empty read ends the work there; otherwise delete, insert
 * and optional image update are composed as ordered parts and run together.
 */
#include "documents/contract_upload.h"

#include <string>

#include "core/globals.h"
#include "core/log.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

// Columns copied under the same name on both sides; Source, OnlineRange, Status and PromoImage are
// handled separately.
constexpr const char* kHeaderColumns[] = {"CO",      "Branch",  "CprNo",   "Description", "FromDate",
                                          "ToDate",  "CprType", "Scale",   "PriceRule",   "VIPProgressLevel",
                                          "DTODate", "DTOTime", "DTOUser", "DTOMacID"};

// The contract's header row in the store; false (with its texts) when it
// cannot be read or is missing.
bool ReadHeader(TTriggerRecord& t, const SqlRow& keys, db::ResultSet& rows) {
  const std::string cpr_no = t.DocNo;
  const bool read = ReadOrReport(Database::kStore, Select().From("STKCprHdr").Where(keys, kPlainAnd), rows,
                                 [&](const db::DbError& e) {
                                   LogNote("SQL ERROR - Reading remote STKCprHdr : " + cpr_no, 0, 0);
                                   t.ReturnMsg = "SQL ERROR - Reading remote STKCprHdr : " + cpr_no + "\r" + e.what();
                                 });
  if (read && !rows.Empty()) return true;
  // A failed read has already set its own ReturnMsg in the callback, so only a missing header gets
  // this text.
  if (read) {
    t.ReturnMsg = "[" + t.TxTp + "] - Source Contract Header NOT Found : " + cpr_no;
    LogNote(t.ReturnMsg, 0, 0);
  }
  LogNote("[" + t.TxTp + "] - Source Data not Found : " + t.StockCode, 0, 0);
  return false;
}

}  // namespace

bool svexa_stkpdf_Process(TTriggerRecord& t) {
  SqlRow keys;
  keys.Text("CO", t.CO).Text("Branch", t.Branch).Text("CprNo", t.DocNo);
  db::ResultSet rows;
  if (!ReadHeader(t, keys, rows)) return false;

  SqlRow target;
  target.Text("CO", t.CO).Text("Branch", t.Branch).Text("CPRNo", t.DocNo);
  const std::string where = WhereSql(target, kPlainAnd);
  std::vector<WorkPart> parts(3);
  AppendDelete(parts[0].Open(), "STKCprHdr", where);
  parts[0].Close();

  SqlRow header;
  // Only the first row found is copied.
  for (const char* column : kHeaderColumns) header.Field(column, rows.Get(0, column), Reading::kText);
  header.Text("Source", "G").Text("OnlineRange", "N").Field("Status", rows.Get(0, "Status"), Reading::kText);
  AppendInsert(parts[1].Open(), "STKCprHdr", header);
  parts[1].Close();

  // An empty image sends nothing: head office's new header has none.
  const std::string image = TextOf(rows, 0, "PromoImage");
  if (!image.empty()) {
    // Comes after the insert because its WHERE must find the new header row.
    AppendUpdate(parts[2].Open(), "STKCprHdr", SqlRow().Sql("PromoImage", ":imgBlob"), where);
    parts[2].Close();
    parts[2].params = {{.name = "imgBlob", .value = image, .binary = true}};
  }

  if (!RunUnitOfWork(Database::kHeadOffice, parts)) return false;  // the row gets the database's message
  // DispatchLocalRow presets "5", so returning true without this would close the row as not
  // catered for.
  t.Status = "9";
  return true;
}

}  // namespace tarvo
