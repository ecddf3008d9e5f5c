// Ranging's trigger and audit rows (head office only) and the de-range.
#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/audit.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "globalstock/ranging_steps.h"

namespace tarvo::ranging {

namespace {

// Builds the three conditions that pick one item in one company and branch. item_column puts the
// code against another column, as the AltStockCode delete below needs.
SqlRow ItemKeys(const std::string& co, const std::string& branch, const std::string& stock_code,
                const char* item_column = "StockCode") {
  return SqlRow(SqlRow::kBracketed).Text("CO", co).Text("Branch", branch).Text(item_column, stock_code);
}

// Sum of the item's on-hand quantities at head office; a read error is
// raised after ErrorText has its text.
double tvorg_GetOnHand(TRangeRequest& r, const std::string& co, const std::string& branch,
                       const std::string& stock_code) {
  const SqlRow keys = ItemKeys(co, branch, stock_code);
  db::ResultSet rows;
  ReadOrFail(Database::kHeadOffice, Select("SUM(Onhand) AS [Onhand]").From("STKBalance").Where(keys), rows,
             {.text = "[tvorg_GetOnHand] SQL Error on Table: STKBalance :-",
              .log = false,
              .also = &r.ErrorText,
              .raise = true});
  // A failed read leaves by exception, so 0 here means either no row came back or the quantities
  // sum to 0, for example 3 in one row and -3 in another.
  return rows.Empty() ? 0 : FloatOf(rows, 0, "Onhand");
}

// found: whether STKTxan holds a row of the item.
bool tvorg_FindTxans(TRangeRequest& r, const std::string& co, const std::string& branch, const std::string& stock_code,
                     bool& found) {
  const SqlRow keys = ItemKeys(co, branch, stock_code);
  db::ResultSet rows;
  if (!ReadHeadOffice(r, Select("COUNT(*) as [Txans]").From("STKTxan").Gap(" ").Where(keys), rows,
                      "[tvorg_FindTxans] SQL Error on Table: STKTxan :-"))
    return false;
  // COUNT gives one row even when nothing matches, so the count decides and not the presence of a
  // row.
  found = !rows.Empty() && WholeOf(rows, 0, "Txans") > 0;
  return true;
}

// Queues the DELETE in the head-office part only. Nothing is removed until CommitItem runs that
// part.
void AddDelete(ItemWork& work, const std::string& table, const SqlRow& keys) {
  std::string sql;
  AppendDelete(sql, table, WhereSql(keys));
  work.hq.Add(sql);
}

// The item's rows at head office; its split codes stay.
void tvorg_DeleteStockItem(ItemWork& work, const std::string& co, const std::string& branch,
                           const std::string& stock_code) {
  const SqlRow keys = ItemKeys(co, branch, stock_code);
  for (const char* table : {"STKMaster", "STKPrice", "STKBalance", "STKBalHist", "STKBalBins", "STKBalHistBins",
                            "STKKitMaster", "STKMstSizes", "STKAltBarcodes", "STKAltStockCodes"})
    AddDelete(work, table, keys);
  // STKAltStockCodes is cleared from both sides: the loop above takes the rows filed under this
  // item, this line the rows that name it as the alternative of another item.
  AddDelete(work, "STKAltStockCodes", ItemKeys(co, branch, stock_code, "AltStockCode"));
  AddDelete(work, "STKAltSuppliers", keys);
  const TAppSettings& app = AppSettings;
  // The Woo tables are touched only when the app is active and of type WC; for other settings the
  // work ends with the stock tables.
  if (!SameText(app.AppActive, "Y") || !SameText(app.AppType, "WC")) return;
  // These tables are keyed by AppID and stock code, not by company and branch, so the keys above
  // cannot be reused.
  const SqlRow shop = SqlRow(SqlRow::kBracketed).Int("AppID", app.AppID).Text("StockCode", stock_code);
  for (const char* table : {"WooProductAttributes", "WooProductAttributeTerms", "WooProductCategories",
                            "WooProductTags", "WooRelatedProducts", "WooUpSellProducts", "WooCrossSellProducts"})
    AddDelete(work, table, shop);
}

}  // namespace

// Composes one trigger row and queues it with the item's other head-office statements, so the
// trigger is committed or rolled back together with the change it reports.
bool tvorg_WriteSvrTrig(TRangeRequest& r, ItemWork& work, const std::string& co, const std::string& branch,
                        const std::string& txtp, const std::string& stock_code, const std::string& link_code,
                        const std::string& description1, const std::string& price_code, const std::string& text1) {
  TSvrTrig trigger(StoreDB());
  trigger.Prepare();
  trigger.CO = co;
  trigger.Branch = branch;
  trigger.TxTp = txtp;
  trigger.StockCode = stock_code;
  trigger.LinkCode = link_code;
  trigger.Description1 = description1;
  trigger.PriceCode = price_code;
  trigger.Text1 = text1;
  trigger.CreateDate = work.ServerDate();
  trigger.CreateTime = GetTimeStr();
  trigger.CreateUser = SessionContext.UserCode;
  trigger.CreateMacID = SessionContext.ComputerName;
  const std::string result = trigger.GenerateSQL();
  // GenerateSQL answers "0" for success; other text is the reason and goes to the caller through
  // ErrorText.
  if (result != "0") {
    r.ErrorText = result;
    return false;
  }
  work.hq.Add(trigger.ReturnSQL());
  return true;
}

// Takes its content from the request, not from arguments, so the caller has to set FormCode,
// FieldName and AuditText first. The row joins the same head-office work as the change it records.
bool tvorg_WriteAudit(TRangeRequest& r, ItemWork& work, const std::string& co, const std::string& branch) {
  TSysAudit audit;
  audit.Prepare();
  audit.CO = co;
  audit.Branch = branch;
  audit.MODCode = "GSM";
  audit.FormCode = r.FormCode;
  audit.StockCode = r.StockCode;
  audit.LinkCode = r.LinkCode;
  audit.Description1 = r.Description1;
  audit.FieldName = r.FieldName;
  audit.FieldDesc = r.FieldName;
  audit.NewText = r.AuditText;
  audit.DTODate = work.ServerDate();
  audit.DTOTime = GetTimeStr();
  audit.DTOUser = "GRVRange";
  audit.DTOMACID = "TVStoreSvr";
  const std::string result = audit.GenerateSQL();
  if (result != "0") {
    r.ErrorText = "Error Writing SysAudit : " + result;
    return false;
  }
  work.hq.Add(audit.ReturnSQL());
  return true;
}

// Removes an item from the branch or marks it, depending on its stock and history. Stock on hand
// gives status D, no stock but transactions gives X, and neither gives an empty status, which
// means the rows are deleted. The reads come first and the writes are queued, so an early false
// leaves head office unchanged.
bool tvorg_DeRangeItem(TRangeRequest& r, const std::string& stock_code, const std::string& link_code,
                       const std::string& stock_type) {
  const SqlRow keys = ItemKeys(r.CO, r.Branch, stock_code);
  db::ResultSet items;
  if (!ReadHeadOffice(r, Select("[RecID], [Description1]").From("STKMaster").Where(keys), items,
                      "[tvorg_Update_Ranged_Items] SQL Error on Table: STKMaster :-"))
    return false;
  if (items.Empty()) {
    r.ErrorText = "[tvorg_DeRangeItem] Stock Item NOT FOUND : " + stock_code;
    return false;
  }
  const int64_t recid = WholeOf(items, 0, "RecID");
  const std::string description = TextOf(items, 0, "Description1");

  ItemWork work;
  std::string status = "D";
  // Only a sum of exactly 0 leads to the transaction check; an on-hand of -2 keeps status D just
  // as 5 does.
  if (tvorg_GetOnHand(r, r.CO, r.Branch, stock_code) == 0) {
    bool txans = false;
    // A failed read must stop here: txans would still be false and the item would be deleted
    // despite its history.
    if (!tvorg_FindTxans(r, r.CO, r.Branch, stock_code, txans)) return false;
    status = txans ? "X" : "";
  }
  if (status.empty()) {
    tvorg_DeleteStockItem(work, r.CO, r.Branch, stock_code);
  } else {
    // A parent item is marked on all its rows, any other item on its first.
    const SqlRow where = stock_type == "P" ? keys : SqlRow(SqlRow::kBracketed).Int("RecID", recid);
    std::string sql;
    AppendUpdate(sql, "STKMaster", SqlRow(SqlRow::kBracketed).Text("Status", status), WhereSql(where));
    work.hq.Add(sql);
  }
  // The trigger is queued for a deleted item as well as for a marked one, with the description
  // read before the rows go.
  if (!tvorg_WriteSvrTrig(r, work, r.CO, r.Branch, "STKMSD", stock_code, link_code, description, "", "")) return false;
  // These three fields are what tvorg_WriteAudit reads, so they are set just before it and replace
  // what the request held.
  r.FormCode = "GSMRGD";
  r.FieldName = "DERANGE";
  r.AuditText = "De-Range from Branch : " + r.Branch;
  if (!tvorg_WriteAudit(r, work, r.CO, r.Branch)) return false;
  // With false for store, only the head-office part is run.
  return CommitItem(r, work, false);
}

}  // namespace tarvo::ranging
