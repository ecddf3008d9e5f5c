/*
 * Replaces one selling price in the store with its head-office row. The handler reads the source
 * row first and the store's row second; both findings meet in one PriceState, which later decides
 * on the delete and supplies the audit texts. Nothing is written before both reads have succeeded.
 * The offline tills are told last, once the batch has committed.
 */
#include "masters/selling_price.h"

#include <string>
#include <string_view>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/records/audit.h"
#include "core/records/otltrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

// What the download finds out, for one trigger.
struct PriceState {
  // Stays 0 when the store has no row, so the audit of a new price shows 0 as its old value.
  double store_price = 0;
  double hq_price = 0;
  bool store_found = false;
  // The stamp of the head-office row. The audit row takes it over, so it shows who changed the
  // price there and when, not the moment of the download.
  std::string DTODate, DTOTime, DTOUser, DTOMacID;
};

// The price's keys in database: at head office under the trigger's branch,
// in the store under the branch that keeps its stock.
SqlRow KeyColumns(const TTriggerRecord& t, Database database) {
  return SqlRow(SqlRow::kBracketed)
      .Text("CO", t.CO)
      .Text("Branch", database == Database::kStore ? StockBranch() : t.Branch)
      .Text("StockCode", t.StockCode)
      .Text("LinkCode", t.LinkCode)
      .Text("PriceCode", t.PriceCode);
}

// Store-side keys only, because the delete runs there. They must stay the same keys that ReadPrice
// searches the store with, or the delete would miss the row that was found.
std::string KeyWhere(const TTriggerRecord& t) { return WhereSql(KeyColumns(t, Database::kStore)); }

// Reads the rows of the key; a statement error is logged and left in ReturnMsg.
bool ReadPrice(TTriggerRecord& t, Database database, const std::string& columns, db::ResultSet& rows) {
  return ReadOrFail(database, Select(columns).From("STKPrice").Where(KeyColumns(t, database)), rows,
                    {.text = "SQL Error reading STKPRICE", .row = &t});
}

// Missing is kept apart from error because a read error has already left its text in ReturnMsg,
// while a missing row gets its text from the handler.
enum class Read { kFound, kMissing, kError };

Read stksp_GetSourceData(TTriggerRecord& t, db::ResultSet& source, PriceState& state) {
  if (!ReadPrice(t, Database::kHeadOffice, "*", source)) return Read::kError;
  if (source.Empty()) return Read::kMissing;
  state.hq_price = FloatOf(source, 0, "Incl");
  state.DTODate = TextOf(source, 0, "DTODate");
  state.DTOTime = TextOf(source, 0, "DTOTime");
  state.DTOUser = TextOf(source, 0, "DTOUser");
  state.DTOMacID = TextOf(source, 0, "DTOMacID");
  return Read::kFound;
}

// False means a read error only. A price the store does not have yet is a normal result: true,
// with store_found left false.
bool stksp_Find_TargetData(TTriggerRecord& t, PriceState& state) {
  db::ResultSet rs;
  if (!ReadPrice(t, Database::kStore, "RecID, Incl", rs)) return false;
  if (!rs.Empty()) {
    state.store_found = true;
    state.store_price = FloatOf(rs, 0, "Incl");
  }
  return true;
}

// Takes every value but Branch from row 0 of source, by column name, so the read before it has to
// fetch all of these columns.
std::string InsertStatement(const db::ResultSet& source) {
  static const char* const kText1[] = {"CO",        "Branch",      "StockCode", "LinkCode",
                                       "PriceCode", "Description", "FromDate",  "ToDate"};
  static const char* const kAmounts[] = {"Excl",  "Incl",     "Mup",      "Gp",   "Discp",
                                         "Discv", "Maxdiscp", "Maxdiscv", "Mingp"};
  SqlRow row(SqlRow::kBracketed);
  auto text = [&](const char* c) { row.Field(c, source.Get(0, c), Reading::kText); };
  auto amount = [&](const char* c) { row.Field(c, source.Get(0, c), Reading::kFloat); };
  // The store keeps the price under its stock branch.
  for (const char* c : kText1)
    if (std::string_view(c) == "Branch")
      row.Text(c, StockBranch());
    else
      text(c);
  for (const char* c : kAmounts) amount(c);
  text("Pricerule");
  text("Rounding");
  amount("Defaultmup");
  amount("Defaultgp");
  for (const char* c : {"DTODate", "DTOTime", "DTOUser", "DTOMacID", "Version"}) text(c);
  std::string sql;
  AppendInsert(sql, "STKPRICE", row);
  return sql;
}

void FillAudit(const TTriggerRecord& t, const PriceState& state) {
  // The audit record is shared, so it is cleared first; otherwise fields of an earlier trigger
  // could end up in this row.
  ClearAuditRecord();
  TAuditRecord& a = AuditRecord;
  a.ModCode = "STK";
  a.FormCode = "STKPRC";
  a.Account = t.PriceCode;
  a.StockCode = t.StockCode;
  a.LinkCode = t.LinkCode;
  a.FieldName = "SELLPRICE";
  a.FieldDesc = "Add/Update SELLING PRICE : " + t.PriceCode;
  a.OldText = "Previous Price : " + FloatToStr(state.store_price);
  a.NewText = "New Price: " + FloatToStr(state.hq_price);
  a.OldValue = state.store_price;
  a.NewValue = state.hq_price;
  a.DTODate = state.DTODate;
  a.DTOTime = state.DTOTime;
  a.DTOUser = state.DTOUser;
  a.DTOMacID = state.DTOMacID;
}

// The store's rows of the key (when there are any), the head-office row and
// its audit row: one transaction.
bool stksp_Add_TargetData(TTriggerRecord& t, const db::ResultSet& source, const PriceState& state) {
  WorkPart batch;
  // The delete comes before the insert in the same batch, so the old and the new price never stand
  // side by side, and a failed insert leaves the old price in place.
  if (state.store_found) {
    std::string sql;
    AppendDelete(sql, "STKPrice", KeyWhere(t));
    batch.Add(sql);
  }
  batch.Add(InsertStatement(source));
  FillAudit(t, state);
  AddAuditSQL(batch, t);
  if (!RunUnitOfWork(Database::kStore, {batch})) return false;

  // The price is already committed here, so false from this call does not mean that the price is
  // unchanged.
  return SendOfflineTills(t, [&t](TOtlTrigRequest& r) {
    r.StockCode = t.StockCode;
    r.LinkCode = t.LinkCode;
    r.PriceCode = t.PriceCode;
    r.Description1 = t.Description1;
    r.SubAccount = "STKSPA";
  });
}

}  // namespace

bool svexa_stksp_Process(TTriggerRecord& t) {
  PriceState state;
  db::ResultSet source;
  switch (stksp_GetSourceData(t, source, state)) {
    case Read::kError:
      return false;
    case Read::kMissing:
      LogNote("[" + t.TxTp + "] - Source Data not Found : [" + t.StockCode + "/" + t.LinkCode + "] - " + t.PriceCode);
      t.ReturnMsg = "[SysSTKPrice - stksp_GetSourceData] : Selling Price NOT FOUND on Global DB";
      return false;
    case Read::kFound:
      break;
  }
  if (!stksp_Find_TargetData(t, state)) return false;
  // With SVR 1 at "N", a store price of 10 stays 10 even if head office has 12, and neither an
  // audit row nor till rows follow. A price the store lacks is still added.
  if (GetParamValue("SVR", 1) == "N" && state.store_found) return true;
  return stksp_Add_TargetData(t, source, state);
}

}  // namespace tarvo
