/*
 * Brings one stock item from head office into the store, or takes it out again. The handler stamps
 * the shared AuditRecord and branches on the transaction type: STKMSD looks the item up and then
 * deletes or archives it, while other types read the warehouses and the head-office rows and build
 * a single batch of upserts. The audit row closes each of these batches, so its FieldName and
 * FieldDesc are set just before it is added. Head office is read under the trigger's branch, while
 * the item itself is written under the stock branch. Kit costs and till rows follow only after the
 * commit.
 */
#include "masters/stock_item.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/audit.h"
#include "core/records/otltrig.h"
#include "core/records/stock_balance.h"
#include "core/toolkit.h"
#include "masters/kit_costs.h"

namespace tarvo {

namespace {

using namespace readings;

// One column of the item copy. The name serves both sides: the head-office row is read by it and
// the store statement written with it. The kind decides how the value is turned into statement
// text.
struct Column {
  std::string_view name;
  Reading kind;
  bool kept;  // left as it is when the store row exists
};

// STKMaster as the download writes it, in statement order.
constexpr Column kItemColumns[] = {
    {"CO", kText, true},
    {"Branch", kText, true},
    {"StockType", kText, true},
    {"StockCode", kText, true},
    {"LinkCode", kText, true},
    {"Description1", kText, false},
    {"Description2", kText, false},
    {"VATCode", kText, false},
    {"DeptCode", kText, false},
    {"SubDept", kText, false},
    {"Category1", kText, false},
    {"Category2", kText, false},
    {"Category3", kText, false},
    {"Category4", kText, false},
    {"Supplier", kText, false},
    {"SuppCode", kText, false},
    {"BarCode", kText, false},
    {"Variant", kText, false},
    {"Units", kInteger, false},
    {"Singles", kInteger, false},
    {"PackCase", kInteger, false},
    {"CasePall", kInteger, false},
    {"Weight", kFloat, false},
    {"Binlocation", kText, true},
    {"ItemLength", kFloat, false},
    {"ItemBreadth", kFloat, false},
    {"ItemHeight", kFloat, false},
    {"SerialTrack", kText, false},
    {"LinkedSerial", kText, false},
    {"KitFunction", kText, false},
    {"NegativeQty", kText, false},
    {"PurchaseItem", kText, false},
    {"SaleItem", kText, false},
    {"InventoryItem", kText, false},
    {"PrintLabel", kText, false},
    {"MiscGP", kFloat, false},
    {"QtyDecimal", kInteger, false},
    {"CostDecimal", kInteger, false},
    {"SellDecimal", kInteger, false},
    {"SqmBox", kFloat, false},
    {"TileSize", kText, false},
    {"TileGrade", kText, false},
    {"SCTemplate", kText, false},
    {"LengthColor", kInteger, false},
    {"LengthSize", kInteger, false},
    {"Descriptions", kText, false},
    {"Food", kText, false},
    {"KVI", kText, false},
    {"DivertCode", kText, false},
    {"ScaleType", kText, false},
    {"Status", kText, false},
    {"WTCaseStart", kInteger, false},
    {"WTCaseLength", kInteger, false},
    {"WTCaseFactor", kInteger, false},
    {"LastCostExcl", kFloat, true},
    {"LastCostIncl", kFloat, true},
    {"AvgCostExcl", kFloat, true},
    {"AvgCostIncl", kFloat, true},
    {"BuyCostExcl", kFloat, false},
    {"BuyCostIncl", kFloat, false},
    {"RebateAvgExcl", kFloat, true},
    {"RebateLastExcl", kFloat, true},
    {"CostCode", kText, false},
    {"Property01", kText, false},
    {"Property02", kText, false},
    {"Property03", kText, false},
    {"Property04", kText, false},
    {"Property05", kText, false},
    {"Property06", kText, false},
    {"Property07", kText, false},
    {"Property08", kText, false},
    {"Property09", kText, false},
    {"Property10", kText, false},
    {"PromFDate", kText, false},
    {"PromTDate", kText, false},
    {"PromFTime", kText, false},
    {"PromTTime", kText, false},
    {"PromMaxQty", kFloat, false},
    {"PromQtySold", kFloat, false},
    {"PromMCust", kFloat, false},
    {"PromPerm", kText, false},
    {"SugSell", kFloat, false},
    {"MinQty", kFloat, false},
    {"MaxQty", kFloat, false},
    {"ReOrderType", kText, false},
    {"DTODate", kText, false},
    {"DTOTime", kText, false},
    {"DTOUser", kText, false},
    {"DTOMacID", kText, false},
    {"CreateDate", kText, false},
    {"CreateTime", kText, false},
    {"CreateUser", kText, false},
    {"CreateMacID", kText, false},
    {"CustomsGroup", kText, false},
    {"CustomsRate", kFloat, false},
    {"DefaultWH", kText, false},
    {"ForeignBuyCost", kFloat, false},
    {"ForeignCCY", kText, false},
    {"Manufacturer", kText, false},
    {"LastCountedDate", kText, false},
    {"LastSaleDate", kText, false},
    {"LeadTimeDays", kInteger, false},
    {"GLSalesAcc", kText, false},
    {"GLExpenseAcc", kText, false},
    {"PackSize", kText, false},
    {"PurCardPrty", kInteger, false},
    {"AverageSTK", kInteger, false},
    {"CostPlusExcl", kFloat, false},
    {"CostPlusIncl", kFloat, false},
    {"DCItem", kText, false},
    {"TDSS", kText, false},
    {"SeasonCode", kText, false},
    {"ChangeSelling", kText, false},
    {"PurCardRule", kText, false},
    {"KitPrint", kText, false},
    {"KitBuildPer", kInteger, false},
    {"ItemID", kInteger, true},
    {"Frequency", kText, false},
    {"StockTakeDate", kText, false},
    {"OrdCase", kText, false},
    {"Express", kText, false},
    {"IgnorePallet", kText, false},
    {"Template", kText, false},
    {"SellBelowCost", kText, true},
    {"ExclGRVDisc", kText, false},
    {"Version", kText, false},
    {"ExpressItem", kText, false},
    {"ScaleItem", kText, false},
    {"BCAdjFactor", kFloat, false},
    {"BCAdjFrom", kText, false},
    {"BCAdjTo", kText, false},
    {"BCPriceIncr", kText, false},
    {"BaseCostExcl", kFloat, true},
    {"BaseCostIncl", kFloat, true},
    {"BCAdjFactorPerc", kFloat, false},
    {"BCAdjFactorVal", kFloat, false},
    {"Description3", kText, false},
    {"OutSesnOrd", kText, false},
    {"DefaultGP", kFloat, false},
    {"AllowReturns", kText, false},
    {"VirtualCard", kText, false},
    {"KitCostDesc1", kText, false},
    {"KitCostDesc2", kText, false},
    {"KitCostDesc3", kText, false},
    {"KitCost1", kFloat, false},
    {"KitCost2", kFloat, false},
    {"KitCost3", kFloat, false},
    {"KitWastePerc", kFloat, false},
    {"BinlocMax", kFloat, false},
    {"BinlocRate", kFloat, false},
    {"ReportingItem", kText, false},
    {"SaleGroup", kText, false},
    {"LastRecvSupp", kText, false},
    {"AvgSalesQty", kFloat, false},
    {"ScalePrice", kText, false},
    {"KitWeightTol", kFloat, false},
    {"GLPostGroup", kText, false},
    {"OnlineRange", kText, true},
    {"FabricItem", kText, false},
    {"TileItem", kText, false},
    {"TileBatchTrack", kText, false},
    {"TilePieces", kInteger, false},
    {"WeightedItem", kText, false},
    {"BestBeforeCode", kText, false},
    {"PalletItem", kText, false},
    {"SplitCodeItem", kText, false},
    {"TareWeight", kFloat, false},
    {"LoyaltyPnts", kInteger, false},
    {"KitCostFactor", kFloat, false},
    {"SellByDays", kInteger, false},
    {"DOZPin", kText, false},
    {"DispatchItem", kText, false},
    {"AutoPurOrder", kText, false},
    {"DispatchWH", kText, true},
    {"ShelfLifeDays", kInteger, false},
    {"ListCostExcl", kFloat, false},
    {"ListCostIncl", kFloat, false},
    {"CustomVATRate", kFloat, false},
    {"Notes", kText, false},
    {"SizeItem", kText, false},
    {"OEMNumber", kText, false},
    {"BeverageItem", kText, true},
    {"AlcoholVolume", kFloat, false},
    {"BrandID", kText, false},
    {"CasingTemplate", kText, false},
    {"ContainerID", kText, false},
    {"CountryOfOrigin", kText, false},
    {"DefaultLanguage", kText, false},
    {"BriefDescription", kText, false},
    {"IsEnabled", kText, false},
    {"IsHidden", kText, false},
    {"IsAlcoholic", kText, false},
    {"IsNarcotic", kText, false},
    {"FriendlyName", kText, false},
    {"PackageID", kText, false},
    {"PalletQuantity", kInteger, false},
    {"SubBrandID", kText, false},
    {"VariableWeight", kText, false},
    {"IsVariant", kText, false},
    {"MiscBuyoutItem", kText, false},
    {"FabricGramsSQM", kFloat, false},
    {"FabricWidth", kFloat, false},
    {"FabricGramsMeter", kFloat, false},
    {"FabricCoreWeight", kFloat, false},
    {"ScaleVerify", kText, false},
    {"ScaleTolerance", kFloat, false},
};

// The column that closes the update's set list, wherever it stands in the table. It must name an
// entry of kItemColumns that is not marked as kept; otherwise ItemUpsert would never note its
// position, and the value at position 0, CO, would be used for it.
constexpr const char* kLastUpdated = "FabricCoreWeight";

// CO, Branch and StockCode of the trigger: the item at head office.
SqlRow ItemKeys(const TTriggerRecord& t) {
  return SqlRow::Bracketed().Text("CO", t.CO).Text("Branch", t.Branch).Text("StockCode", t.StockCode);
}

// The item in the store: under the branch that keeps the store's stock.
SqlRow StoreItemKeys(const TTriggerRecord& t) {
  return SqlRow::Bracketed().Text("CO", t.CO).Text("Branch", StockBranch()).Text("StockCode", t.StockCode);
}

std::string ReadErrorText(const TTriggerRecord& t, const std::string& routine, const std::string& table) {
  return "[" + routine + "] - ERROR Reading " + table + " - [" + t.StockCode + "] Link[" + t.LinkCode + "]";
}

// A read error of these is logged without the database message and raised
// again: the row fails with it.
ReadFailure Raised(const std::string& text, int level, int direction) {
  return {.text = text, .with_message = false, .level = level, .direction = direction, .raise = true};
}

// Head-office rows of a read; a read error is raised again.
db::ResultSet ReadItemRows(const Select& read, const ReadFailure& failure) {
  db::ResultSet rows;
  // The result is not looked at because the failures passed in have raise set, so an error leaves
  // by exception. A failure without it would go unnoticed here.
  ReadOrFail(Database::kHeadOffice, read, rows, failure);
  return rows;
}

// ---- reads -----------------------------------------------------------------

bool svexa_stkms_Read_Warehouses(TTriggerRecord& t, db::ResultSet& whs) {
  // Read under the trigger's own branch, not the stock branch: these are the warehouses of the
  // store itself, although their balance rows are later written under the stock branch.
  return ReadOrFail(Database::kStore,
                    Select("[WH]")
                        .From("SysWH")
                        .Where(SqlRow::Bracketed().Text("CO", t.CO).Text("Branch", t.Branch))
                        .OrderBy("[WH] "),
                    whs, {.text = "SQL Error reading SysWH ", .row = &t});
}

// Head-office rows of the item; a read error is raised again.
db::ResultSet stkms_GetSourceData(const TTriggerRecord& t) {
  // The descending order matters: svexa_stkms_Update_TargetData judges the item by its last row. A
  // "K" row sorts behind types that start with a later letter, so it comes last among them and the
  // item is treated as a kit.
  return ReadItemRows(Select().From("STKMaster").Where(ItemKeys(t)).OrderBy("[StockType] DESC"),
                      Raised(ReadErrorText(t, "stkms_GetSourceData", "STKMaster"), 2, 1));
}

db::ResultSet ReadKitLines(const TTriggerRecord& t) {
  return ReadItemRows(Select().From("STKKitMaster").Gap(" ").Where(ItemKeys(t)),
                      Raised("ERROR Reading STKKitMaster - [" + t.StockCode + "] Link[" + t.LinkCode + "]", 0, 0));
}

// Unlike the kit lines and sizes, which are read for the whole stock code and raise their errors,
// split codes are read for the trigger's link code only, and an error returns false with its text
// on the row.
bool ReadSplitCodes(TTriggerRecord& t, db::ResultSet& splits) {
  return ReadOrFail(Database::kHeadOffice, stkms::SplitCodesRead(t), splits,
                    {.text = ReadErrorText(t, "svexa_stkms_Copy_SplitCodes", "STKMstSplitCodes"),
                     .level = 2,
                     .direction = 1,
                     .row = &t});
}

db::ResultSet ReadSizes(const TTriggerRecord& t) {
  return ReadItemRows(Select().From("STKMstSizes").Where(ItemKeys(t)),
                      Raised(ReadErrorText(t, "STKMS_RangeKitItems", "STKMstSizes"), 2, 1));
}

// ---- statements --------------------------------------------------------------

void svexa_stkms_Copy_KitMaster(const TTriggerRecord& t, const db::ResultSet& lines, WorkPart& batch) {
  // No lines from head office means no change: the store's own kit lines stay, they are not
  // cleared.
  if (lines.Empty()) return;
  // Every line of the kit goes before the new ones are added, so a component dropped at head
  // office also disappears here. With A and B in the store and A and C sent, A and C remain.
  AppendDelete(batch.Open(), "STKKitMaster", " " + WhereSql(StoreItemKeys(t)));
  batch.Close();
  SqlRow row(SqlRow::kBracketed);
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    // The row object is reused for all lines; without the clear, each insert would also carry the
    // fields of the lines before it.
    row.Clear();
    row.Text("CO", t.CO).Text("Branch", StockBranch());
    row.Field("StockCode", lines.Get(r, "StockCode"), kText);
    row.Field("KitStockCode", lines.Get(r, "KitStockCode"), kText);
    row.Field("KitLinkCode", lines.Get(r, "KitLinkCode"), kText);
    row.Field("KitQty", lines.Get(r, "KitQty"), kFloat);
    row.Field("KitLinkQty", lines.Get(r, "KitLinkQty"), kFloat);
    row.Field("KitUnits", lines.Get(r, "KitUnits"), kInteger);
    for (const char* c : {"DTODate", "DTOTime", "DTOUser", "DTOMacID", "KitFixedCost", "KitWaste", "KitProdItem"})
      row.Field(c, lines.Get(r, c), kText);
    db::Statement insert;
    AppendInsert(insert, "STKKitMaster", row);
    batch.Add(std::move(insert));
  }
}

void svexa_stkms_Copy_Sizes(const TTriggerRecord& t, const db::ResultSet& sizes, WorkPart& batch) {
  // As with kit lines, an empty list leaves the store's sizes alone. The list is also empty when
  // the item's last row does not have SizeItem "Y", because the sizes are then not read.
  if (sizes.Empty()) return;
  // Sizes of no quantity stay.
  AppendDelete(batch.Open(), "STKMstSizes",
               " " + WhereSql(StoreItemKeys(t), {Condition::Expression("[Quantity]", "<>", "0")}));
  batch.Close();
  const db::Dialect& d = StoreDB().dialect();
  static const char* const kAmounts[] = {"Quantity", "CostExcl", "CostIncl", "SellExcl", "SellIncl"};
  // Upserts, not plain inserts, because rows of quantity 0 survive the delete and may share a key
  // with a size being sent. Say the store has size S with quantity 0 and M with 4, and head office
  // sends S and L: M is deleted, S updated and L inserted.
  for (size_t r = 0; r < sizes.RowCount(); ++r) {
    SqlRow keys(SqlRow::kBracketed), set(SqlRow::kBracketed), row(SqlRow::kBracketed);
    keys.Field("CO", sizes.Get(r, "CO"), kText).Text("Branch", StockBranch());
    for (const char* k : {"StockCode", "LinkCode", "SizeCode"}) keys.Field(k, sizes.Get(r, k), kText);
    set.Field("Seq", sizes.Get(r, "Seq"), kInteger);
    for (const char* c : kAmounts) set.Field(c, sizes.Get(r, c), kFloat);
    // The full row for the insert case. It repeats the key columns, which the set list leaves out
    // because an update does not change them.
    row.Field("CO", sizes.Get(r, "CO"), kText).Text("Branch", StockBranch());
    for (const char* k : {"StockCode", "LinkCode"}) row.Field(k, sizes.Get(r, k), kText);
    row.Field("Seq", sizes.Get(r, "Seq"), kInteger);
    row.Field("SizeCode", sizes.Get(r, "SizeCode"), kText);
    for (const char* c : kAmounts) row.Field(c, sizes.Get(r, c), kFloat);
    batch.Add(UpsertStatement(d, "STKMstSizes", keys, set, row));
  }
}

// ---- de-range ------------------------------------------------------------------

// What the de-range finds out about the store's item.
struct DeRange {
  bool found = false;
  // RecID of the first row found. It only serves as a check before archiving; the update itself
  // goes by the item's keys.
  int64_t found_recid = 0;
  // True as soon as the store has one STKTxan row for the item, whatever its link code.
  bool txans = false;
  // Net sum over all balance rows of the item, so 5 in one warehouse and -5 in another give 0.
  double onhand = 0;
  bool active_kits = false;
};

// Errors are raised, so found still being false afterwards really means that the store has no such
// item, and the handler can rely on it to choose its path.
void svexa_stkms_Find_TargetData(const TTriggerRecord& t, DeRange& state) {
  db::ResultSet rs;
  ReadOrFail(Database::kStore,
             Select("[RecID], [StockCode]").From("STKMaster").Where(StoreItemKeys(t)).OrderBy("[StockType] DESC"), rs,
             Raised(ReadErrorText(t, "svexa_stkms_Find_TargetData", "STKMaster"), 2, 1));
  if (!rs.Empty()) {
    state.found = true;
    state.found_recid = WholeOf(rs, 0, "RecID");
  }
}

bool svexa_stkms_FindTxans(const TTriggerRecord& t, DeRange& state) {
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore, Select("COUNT(*) AS TxanCnt").From("STKTxan").Where(StoreItemKeys(t)), rs,
                  {.text = "SQL Error reading STKTXan "}))
    return false;
  state.txans = !rs.Empty() && WholeOf(rs, 0, "TxanCnt") > 0;
  return true;
}

// Raises its error instead of returning false. An unread balance must not pass for 0, since 0 is
// one of the conditions for deleting the item's rows.
void svexa_stkms_GetOnhand(const TTriggerRecord& t, DeRange& state) {
  db::ResultSet rs;
  ReadOrFail(Database::kStore, Select("SUM(Onhand) AS Onhand  ").From("STKBalance").Where(StoreItemKeys(t)), rs,
             {.text = "SQL Error reading STKBalance ", .raise = true});
  state.onhand = rs.Empty() ? 0 : FloatOf(rs, 0, "Onhand");
}

bool svexa_stkms_FindActiveKits(const TTriggerRecord& t, DeRange& state) {
  const SqlRow keys = SqlRow()
                          .Text("T0.CO", t.CO)
                          .Text("T0.Branch", StockBranch())
                          .Text("T0.KitStockCode", t.StockCode)
                          .Text("T1.Status", "A");
  db::ResultSet rs;
  const SqlRow kit_items =
      SqlRow().Sql("T1.CO", "T0.CO").Sql("T1.Branch", "T0.Branch").Sql("T1.StockCode", "T0.KitStockCode");
  const bool ok = ReadOrFail(
      Database::kStore,
      Select("COUNT(T0.StockCode) AS ActiveKitCnt ")
          .From("STKKITMaster T0")
          .Join("STKMaster T1", kit_items, {.join = "  INNER JOIN ", .on = "     ON ", .and_sep = "    AND "})
          .Gap(" ")
          .Where(keys),
      rs,
      {.text = "SQL Error on Table: STKKITMaster :-",
       .error_no = "999999",
       .program = "SysVEXA_STKMaster",
       .routine = "svexa_stkms_FindActiveKits"});
  // Only more than zero matters. The join can count one kit line several times when the joined
  // item has several link-code rows, so the figure is not a number of kits.
  if (ok) state.active_kits = !rs.Empty() && WholeOf(rs, 0, "ActiveKitCnt") > 0;
  return ok;
}

// A table the de-range deletes the item's rows from; bracketed spells the
// conditions [CO], [Branch].
struct ItemTable {
  // Lists of these drive the deletes, so a further table that holds item rows needs an entry in
  // the list that fits the branch its rows are kept under.
  const char* table;
  bool bracketed;
  // Lets one table be listed twice. STKAltStockCodes is cleared both where the item is the main
  // code and where it is the alternative code of another item.
  const char* item_column = "StockCode";
};

// Kept under the stock branch.
constexpr ItemTable kStockTables[] = {{"STKMaster", false},   {"STKPrice", false},   {"STKKitMaster", false},
                                      {"STKSerialMst", true}, {"STKMstSizes", true}, {"STKBalance", false},
                                      {"STKBalHist", false},  {"STKBalBins", true},  {"STKBalHistBins", true}};

// Their downloads keep head office's branch (the trigger's); ranging from a
// voucher writes barcodes under the stock branch.
constexpr ItemTable kSubMasters[] = {{"STKAltBarcodes", false},
                                     {"STKAltStockCodes", true},
                                     {"STKAltStockCodes", true, "AltStockCode"},
                                     {"STKAltSuppliers", false},
                                     {"STKMstAssItems", true}};

// Adds one delete to the batch and runs nothing itself. The branch comes from the caller because
// sub-master rows can stand under two branches, and the delete covers all link codes of the item.
void DeleteItemRows(const TTriggerRecord& t, const std::string& branch, const ItemTable& table, WorkPart& batch) {
  const SqlRow keys = SqlRow(table.bracketed ? SqlRow::kBracketed : SqlRow::kAsGiven)
                          .Text("CO", t.CO)
                          .Text("Branch", branch)
                          .Text(table.item_column, t.StockCode);
  std::string sql;
  AppendDelete(sql, table.table, WhereSql(keys, kPlainAnd));
  batch.Add(sql);
}

// The item's sub-masters under the trigger's branch where that is not the
// stock branch: what the other store's de-range of a shared item leaves.
bool DeleteStoreBranchRows(const TTriggerRecord& t) {
  // With equal branches there is no second set of rows to look for, so the download counts as done
  // without a write.
  if (t.Branch == StockBranch()) return true;
  WorkPart batch;
  for (const ItemTable& table : kSubMasters) DeleteItemRows(t, t.Branch, table, batch);
  return RunUnitOfWork(Database::kStore, {batch});
}

// Chooses between three outcomes. Stock on hand or any transaction archives the item; with
// neither, and no active kit found, its rows are deleted from every listed table; with neither but
// an active kit, no item row is touched. For example, a balance of 0 with three transactions
// archives, because the history still refers to the item.
bool svexa_stkms_Delete_TargetData(const TTriggerRecord& t, DeRange& state) {
  state.onhand = 0;
  state.txans = false;
  // All three checks run before the batch is built, so a failed read leaves the store as it was.
  if (!svexa_stkms_FindTxans(t, state)) return false;
  svexa_stkms_GetOnhand(t, state);
  if (!svexa_stkms_FindActiveKits(t, state)) return false;

  WorkPart batch;
  if (state.onhand != 0 || state.txans) {
    if (state.found_recid > 0) {
      std::string sql;
      // Goes by company, branch and stock code, so every link code of the item gets Status "D",
      // not just the row that was found.
      AppendUpdate(sql, "STKMaster", SqlRow::Bracketed().Text("Status", "D"), WhereSql(StoreItemKeys(t)));
      batch.Add(sql);
      AuditRecord.FieldName = "DELETE";
      AuditRecord.FieldDesc = "MARK ITEM AS ARCHIVED";
    }
  } else if (!state.active_kits) {
    for (const ItemTable& table : kStockTables) DeleteItemRows(t, StockBranch(), table, batch);
    for (const ItemTable& table : kSubMasters) {
      // Sub-master rows may stand under the stock branch or the trigger's branch, so both are
      // cleared. Where the two are the same, the second delete is left out as it would only repeat
      // the first.
      DeleteItemRows(t, StockBranch(), table, batch);
      if (t.Branch != StockBranch()) DeleteItemRows(t, t.Branch, table, batch);
    }
    AuditRecord.FieldName = "DELETE";
    AuditRecord.FieldDesc = "MARK ITEM AS DELETED";
  }
  AddAuditSQL(batch, t);
  return RunUnitOfWork(Database::kStore, {batch});
}

// ---- upsert ----------------------------------------------------------------------

bool svexa_stkms_Update_TargetData(TTriggerRecord& t, const db::ResultSet& items, const db::ResultSet& whs) {
  // Needs at least one row, which the handler has checked. With none, the unsigned subtraction
  // would wrap round to a huge index.
  const size_t last = items.RowCount() - 1;
  const std::string last_type = TextOf(items, last, "StockType");
  const std::string last_size_item = TextOf(items, last, "SizeItem");
  const bool is_kit = last_type == "K";

  // Everything the batch needs is read before anything is written.
  size_t kit_row = items.RowCount();
  // Finds the first "K" row with KitFunction "1"; kit_row equal to the row count means there is
  // none. Stopping at the first hit makes the kit lines go into the batch once, even when several
  // link codes qualify.
  for (size_t r = 0; r < items.RowCount() && kit_row == items.RowCount(); ++r)
    if (TextOf(items, r, "StockType") == "K" && TextOf(items, r, "KitFunction") == "1") kit_row = r;
  db::ResultSet kit_lines;
  if (kit_row < items.RowCount()) kit_lines = ReadKitLines(t);
  db::ResultSet splits;
  if (!ReadSplitCodes(t, splits)) return false;
  db::ResultSet sizes;
  if (last_size_item == "Y") sizes = ReadSizes(t);
  // The cost recalculation needs the standard VAT rate but runs after the commit. Testing the rate
  // here makes a bad parameter fail the row while the item is still unwritten, instead of leaving
  // a stored kit without its costs.
  if (is_kit) {
    double rate = 0;
    std::string error;
    if (!sckc_StandardVATRate(rate, error)) return FailRow(t, "[" + t.TxTp + "] - " + error);
  }
  // The zero balance rows carry the download's own stamp.
  const std::string date = AuditRecord.DTODate;
  const std::string time = AuditRecord.DTOTime;

  const db::Dialect& d = StoreDB().dialect();
  WorkPart batch;
  for (size_t r = 0; r < items.RowCount(); ++r) {
    batch.Add(stkms::ItemUpsert(d, t, items, r));
    // The kit lines follow directly on the item row they belong to, within the same batch, so
    // neither is stored without the other.
    if (r == kit_row) svexa_stkms_Copy_KitMaster(t, kit_lines, batch);
  }
  for (size_t r = 0; r < splits.RowCount(); ++r) batch.Add(stkms::SplitCodeUpsert(d, t, splits, r));
  const std::string stock_code = TextOf(items, last, "StockCode");
  // One balance row for each warehouse of the store. An empty warehouse list is no error; the item
  // is then stored without new balance rows.
  for (size_t r = 0; r < whs.RowCount(); ++r)
    batch.Add(stkms::BalanceUpsert(d, t, stock_code, TextOf(whs, r, "WH"), date, time));
  svexa_stkms_Copy_Sizes(t, sizes, batch);
  AuditRecord.FieldName = "INSERT/UPDATE";
  AuditRecord.FieldDesc = "INSERT/UPDATE STOCK ITEM";
  AddAuditSQL(batch, t);
  if (!RunUnitOfWork(Database::kStore, {batch})) return false;

  // The item is committed; a failed recalculation still fails the row, with its reason.
  TKitCostCalc kit;
  // This cannot be part of the batch: it reads the kit's row and lines back from the store, so
  // they have to be committed first. Without an error text it returns plain false and leaves
  // ReturnMsg alone.
  if (is_kit && !sckc_CalcKitCosts(t.StockCode, "Y", kit))
    return kit.ErrorMessage.empty() ? false : FailRow(t, "[" + t.TxTp + "] - " + kit.ErrorMessage);

  // Reached only when the kit costs, if any, have succeeded, so the tills are not sent a kit whose
  // costs are unfinished.
  return SendOfflineTills(t, [&t](TOtlTrigRequest& r) {
    r.StockCode = t.StockCode;
    r.Description1 = t.Description1;
    r.SubAccount = "STKMST";
  });
}

}  // namespace

namespace stkms {

// Builds one item row keyed down to the link code, so each link code is inserted or updated by
// itself. The insert and set lists are filled in one pass over kItemColumns: a value is converted
// once for the insert, and the set list then refers to that same entry.
db::Statement ItemUpsert(const db::Dialect& dialect, const TTriggerRecord& t, const db::ResultSet& items, size_t row) {
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", t.CO)
                          .Text("Branch", StockBranch())
                          .Text("StockCode", TextOf(items, row, "StockCode"))
                          .Text("LinkCode", TextOf(items, row, "LinkCode"));
  // Only "D" from head office replaces the status of an existing row. If the store has "D" and
  // head office sends "A", the item stays "D"; a new row takes whatever status is sent.
  const bool set_status = TextOf(items, row, "Status") == "D";
  SqlRow set(SqlRow::kBracketed), insert(SqlRow::kBracketed);
  size_t last = 0;  // kLastUpdated's item of insert
  for (const Column& c : kItemColumns) {
    // Each value as its statement text, bound as text.
    // The store keeps the item under its stock branch.
    insert.Typed(c.name, db::ValueKind::kText,
                 c.name == std::string_view("Branch") ? StockBranch() : FieldText(items.Get(row, c.name), c.kind));
    // These columns are already in the insert list by now, so leaving them out here affects
    // existing rows only: the store keeps its own costs, bin location and the like.
    if (c.kept || (c.name == "Status" && !set_status)) continue;
    // Only the position is noted here; the column joins the set list after the loop, so that it
    // ends the list.
    if (c.name == kLastUpdated) {
      last = insert.Size() - 1;
      continue;
    }
    // Size() - 1 is the entry just added to the insert list, so this line has to stay behind the
    // Typed call of the same pass.
    set.ItemOf(c.name, insert, insert.Size() - 1);
  }
  set.ItemOf(kLastUpdated, insert, last);
  return UpsertStatement(dialect, "STKMaster", keys, set, insert, true);
}

Select SplitCodesRead(const TTriggerRecord& t) {
  return Select().From("STKMstSplitCodes").Gap(" ").Where(ItemKeys(t).Text("LinkCode", t.LinkCode));
}

db::Statement SplitCodeUpsert(const db::Dialect& dialect, const TTriggerRecord& t, const db::ResultSet& splits,
                              size_t row) {
  // Read as a whole number once and then used for both the key and the insert, so the row searched
  // for and the row written carry the same code.
  const std::string split = FieldText(splits.Get(row, "SplitCode"), kInteger);
  SqlRow keys = StoreItemKeys(t);
  keys.Text("LinkCode", t.LinkCode).Text("SplitCode", split);
  static const std::pair<const char*, Reading> kValues[] = {
      {"Description1", kText}, {"Units", kInteger},     {"PriceExcl", kFloat}, {"PriceIncl", kFloat},
      {"PromfDate", kText},    {"PromtDate", kText},    {"Promftime", kText},  {"Promttime", kText},
      {"PrommaxQty", kFloat},  {"PromQtysold", kFloat}, {"Prommcust", kFloat}, {"DTODate", kText},
      {"DTOTime", kText},      {"DTOUser", kText},      {"DTOMacID", kText}};
  SqlRow set(SqlRow::kBracketed);
  // Starts as a copy of the keys, so the insert is complete once the values are added, while the
  // set list holds the values alone and never changes a key.
  SqlRow insert = keys;
  for (const auto& [name, kind] : kValues) {
    std::string value = FieldText(splits.Get(row, name), kind);
    set.Text(name, value);
    insert.Text(name, value);
  }
  return UpsertStatement(dialect, "STKMstSplitCodes", keys, set, insert, true);
}

// An existing balance row only gets a new stamp, so its quantity on hand survives a repeated
// download. The zero row is used only where the warehouse has none for the item yet.
db::Statement BalanceUpsert(const db::Dialect& dialect, const TTriggerRecord& t, const std::string& stock_code,
                            const std::string& wh, const std::string& date, const std::string& time) {
  const SqlRow keys =
      SqlRow::Bracketed().Text("CO", t.CO).Text("Branch", StockBranch()).Text("StockCode", stock_code).Text("Wh", wh);
  SqlRow set(SqlRow::kBracketed);
  set.Text("DTODate", date).Text("DTOTime", time);
  // User and machine come from the session, while date and time are handed in, so all balance rows
  // of one download show the same moment.
  set.Text("DTOUser", SessionContext.UserCode).Text("DTOMacID", SessionContext.ComputerName);
  const SqlRow row = NewStockBalanceRow(t.CO, StockBranch(), stock_code, wh, date, time);
  return UpsertStatement(dialect, "STKBalance", keys, set, row);
}

// Gives the upsert as plain text. The download itself puts the statement object into its batch;
// because this form renders the same object, the two cannot drift apart.
std::string ItemStatement(const db::Dialect& dialect, const TTriggerRecord& t, const db::ResultSet& items, size_t row) {
  return ItemUpsert(dialect, t, items, row).Render();
}

std::string SplitCodeStatement(const db::Dialect& dialect, const TTriggerRecord& t, const db::ResultSet& splits,
                               size_t row) {
  return SplitCodeUpsert(dialect, t, splits, row).Render();
}

std::string BalanceStatement(const db::Dialect& dialect, const TTriggerRecord& t, const std::string& stock_code,
                             const std::string& wh, const std::string& date, const std::string& time) {
  return BalanceUpsert(dialect, t, stock_code, wh, date, time).Render();
}

}  // namespace stkms

bool svexa_stkms_Process(TTriggerRecord& t) {
  ClearAuditRecord();
  AuditRecord.ModCode = "STK";
  AuditRecord.FormCode = "STKMST";
  AuditRecord.StockCode = t.StockCode;
  // Taken once at the start. The audit row uses this stamp, and the balance rows copy its date and
  // time, so it must be set before the update begins.
  AuditRecord.DTODate = GetServerDate(0);
  AuditRecord.DTOTime = GetTimeStr();
  AuditRecord.DTOUser = SessionContext.UserCode;
  AuditRecord.DTOMacID = SessionContext.ComputerName;

  // Only this exact type removes the item; every other type that reaches this handler is treated
  // as an add or change.
  if (t.TxTp == "STKMSD") {
    DeRange state;
    svexa_stkms_Find_TargetData(t, state);
    // An item that is not in the store is no error: what may remain under the trigger's branch is
    // cleared, and no audit row is written for it.
    if (!state.found) return DeleteStoreBranchRows(t);
    return svexa_stkms_Delete_TargetData(t, state);
  }

  db::ResultSet whs;
  if (!svexa_stkms_Read_Warehouses(t, whs)) return false;
  db::ResultSet items = stkms_GetSourceData(t);
  // Besides reporting the missing item, this protects the update step, which takes the last row
  // without checking that there is one.
  if (items.Empty()) {
    LogNote("[" + t.TxTp + "] - Source Data not Found : " + t.StockCode + "/" + t.LinkCode, 2, 1);
    t.ReturnMsg = "Source Data NOT FOUND";
    return false;
  }
  return svexa_stkms_Update_TargetData(t, items, whs);
}

}  // namespace tarvo
