#include "masters/stock_item.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/records/audit.h"
#include "core/records/otltrig.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"
#include "masters/kit_costs.h"

namespace tarvo {

namespace {

enum Kind { kText, kInteger, kFloat };

struct Column {
  const char* name;
  Kind kind;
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

constexpr const char* kLastUpdated = "FabricCoreWeight";

// A source value as statement text: NULL gives "" or "0".
std::string Value(const db::ResultSet& rs, size_t row, const std::string& column, Kind kind) {
  db::Field f = rs.Get(row, column);
  switch (kind) {
    case kInteger:
      return IntToStr(f.AsInteger());
    case kFloat:
      return FloatToStr(f.AsFloat());
    case kText:
      break;
  }
  return f.AsString();
}

using Keys = std::vector<std::pair<std::string, std::string>>;

// " WHERE [k1] = 'v1'   AND [k2] = 'v2' ..."
std::string Where(const Keys& keys) {
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i)
    out += (i == 0 ? " WHERE [" : "   AND [") + keys[i].first + "] = " + QuotedStr(keys[i].second);
  return out;
}

// "[a], [b], ..." and "'x','y',..." of one row.
struct ColumnValues {
  std::string names, values;
  void Add(const std::string& name, const std::string& value) {
    names += (names.empty() ? "[" : ", [") + name + "]";
    values += (values.empty() ? "" : ",") + QuotedStr(value);
  }
  std::string Insert(const std::string& table) const {
    return "INSERT INTO " + table + " ( " + names + " ) VALUES ( " + values + ")";
  }
};

// "[a] = 'x',[b] = 'y'"
struct Assignments {
  std::string text;
  void Add(const std::string& name, const std::string& value) {
    text += (text.empty() ? "[" : ",[") + name + "] = " + QuotedStr(value);
  }
};

std::string Upsert(const db::Dialect& d, const std::string& table, const Keys& keys, const Assignments& set,
                   const ColumnValues& row) {
  std::string where = Where(keys);
  return d.IfExistsUpdateElseInsert("SELECT [RecID] FROM " + table + d.NoLock() + where,
                                    "UPDATE " + table + " SET " + set.text + where, row.Insert(table), " ");
}

std::string ReadErrorText(const std::string& routine, const std::string& table) {
  return "[" + routine + "] - ERROR Reading " + table + " - [" + RemoteTrigger.StockCode + "] Link[" +
         RemoteTrigger.LinkCode + "]";
}

// Fails the row with text in the log and ReturnMsg.
bool Fail(const std::string& text) {
  LogNote(text, 2, 1);
  RemoteTrigger.ReturnMsg = text;
  return false;
}

// ---- reads -----------------------------------------------------------------

bool svexa_stkms_Read_Warehouses(db::ResultSet& whs) {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& store = StoreDB();
    whs = store.Query("SELECT [WH] FROM SysWH" + store.dialect().NoLock() + " WHERE [CO] = " + QuotedStr(t.CO) +
                      "   AND [Branch] = " + QuotedStr(t.Branch) + " ORDER BY [WH] ");
    return true;
  } catch (const db::DbError& e) {
    std::string text = std::string("SQL Error reading SysWH ") + "\r" + e.what();
    LogNote(text, 0, 0);
    RemoteTrigger.ReturnMsg = text;
    return false;
  }
}

// Head-office rows of the item; a read error is raised again.
db::ResultSet stkms_GetSourceData() {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& hq = HeadOfficeDB();
    return hq.Query("SELECT * FROM STKMaster" + hq.dialect().NoLock() +
                    Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}}) +
                    " ORDER BY [StockType] DESC");
  } catch (const db::DbError&) {
    LogNote(ReadErrorText("stkms_GetSourceData", "STKMaster"), 2, 1);
    throw;
  }
}

db::ResultSet ReadKitLines() {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& hq = HeadOfficeDB();
    return hq.Query("SELECT * FROM STKKitMaster" + hq.dialect().NoLock() + " " +
                    Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}}));
  } catch (const db::DbError&) {
    LogNote("ERROR Reading STKKitMaster - [" + t.StockCode + "] Link[" + t.LinkCode + "]", 0, 0);
    throw;
  }
}

bool ReadSplitCodes(db::ResultSet& splits) {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& hq = HeadOfficeDB();
    splits = hq.Query("SELECT * FROM STKMstSplitCodes" + hq.dialect().NoLock() + " " +
                      Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}, {"LinkCode", t.LinkCode}}));
    return true;
  } catch (const db::DbError& e) {
    return Fail(ReadErrorText("svexa_stkms_Copy_SplitCodes", "STKMstSplitCodes") + "\r" + e.what());
  }
}

db::ResultSet ReadSizes() {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& hq = HeadOfficeDB();
    return hq.Query("SELECT * FROM STKMstSizes" + hq.dialect().NoLock() +
                    Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}}));
  } catch (const db::DbError&) {
    LogNote(ReadErrorText("STKMS_RangeKitItems", "STKMstSizes"), 2, 1);
    throw;
  }
}

// ---- statements --------------------------------------------------------------

void svexa_stkms_Copy_KitMaster(const db::ResultSet& lines) {
  const TTriggerRecord& t = RemoteTrigger;
  if (lines.Empty()) return;
  AddSQL1("DELETE FROM STKKitMaster " + Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}}));
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    ColumnValues row;
    row.Add("CO", t.CO);
    row.Add("Branch", t.Branch);
    row.Add("StockCode", Value(lines, r, "StockCode", kText));
    row.Add("KitStockCode", Value(lines, r, "KitStockCode", kText));
    row.Add("KitLinkCode", Value(lines, r, "KitLinkCode", kText));
    row.Add("KitQty", Value(lines, r, "KitQty", kFloat));
    row.Add("KitLinkQty", Value(lines, r, "KitLinkQty", kFloat));
    row.Add("KitUnits", Value(lines, r, "KitUnits", kInteger));
    for (const char* c : {"DTODate", "DTOTime", "DTOUser", "DTOMacID", "KitFixedCost", "KitWaste", "KitProdItem"})
      row.Add(c, Value(lines, r, c, kText));
    AddSQL1(row.Insert("STKKitMaster"));
  }
}

void svexa_stkms_Copy_Sizes(const db::ResultSet& sizes) {
  const TTriggerRecord& t = RemoteTrigger;
  if (sizes.Empty()) return;
  AddSQL1("DELETE FROM STKMstSizes " + Where({{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}}) +
          "   AND [Quantity] <> 0");
  const db::Dialect& d = StoreDB().dialect();
  static const char* const kAmounts[] = {"Quantity", "CostExcl", "CostIncl", "SellExcl", "SellIncl"};
  for (size_t r = 0; r < sizes.RowCount(); ++r) {
    Keys keys = {{"CO", Value(sizes, r, "CO", kText)},
                 {"Branch", Value(sizes, r, "Branch", kText)},
                 {"StockCode", Value(sizes, r, "StockCode", kText)},
                 {"LinkCode", Value(sizes, r, "LinkCode", kText)},
                 {"SizeCode", Value(sizes, r, "SizeCode", kText)}};
    Assignments set;
    set.Add("Seq", Value(sizes, r, "Seq", kInteger));
    for (const char* c : kAmounts) set.Add(c, Value(sizes, r, c, kFloat));
    ColumnValues row;
    for (int i = 0; i < 4; ++i) row.Add(keys[i].first, keys[i].second);
    row.Add("Seq", Value(sizes, r, "Seq", kInteger));
    row.Add("SizeCode", keys[4].second);
    for (const char* c : kAmounts) row.Add(c, Value(sizes, r, c, kFloat));
    AddSQL1(Upsert(d, "STKMstSizes", keys, set, row));
  }
}

// ---- de-range ------------------------------------------------------------------

struct DeRangeState {
  bool found = false;
  int64_t found_recid = 0;
  bool txans = false;
  double onhand = 0;
  bool active_kits = false;
};
DeRangeState state;

Keys ItemKeys() {
  const TTriggerRecord& t = RemoteTrigger;
  return {{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}};
}

void svexa_stkms_Find_TargetData() {
  try {
    db::Connection& store = StoreDB();
    db::ResultSet rs = store.Query("SELECT [RecID], [StockCode] FROM STKMaster" + store.dialect().NoLock() +
                                   Where(ItemKeys()) + " ORDER BY [StockType] DESC");
    if (!rs.Empty()) {
      state.found = true;
      state.found_recid = rs.Get(0, "RecID").AsInteger();
    }
  } catch (const db::DbError&) {
    LogNote(ReadErrorText("svexa_stkms_Find_TargetData", "STKMaster"), 2, 1);
    throw;
  }
}

bool svexa_stkms_FindTxans() {
  try {
    db::Connection& store = StoreDB();
    db::ResultSet rs =
        store.Query("SELECT COUNT(*) AS TxanCnt FROM STKTxan" + store.dialect().NoLock() + Where(ItemKeys()));
    state.txans = !rs.Empty() && rs.Get(0, "TxanCnt").AsInteger() > 0;
    return true;
  } catch (const db::DbError& e) {
    LogNote(std::string("SQL Error reading STKTXan ") + "\r" + e.what(), 0, 0);
    return false;
  }
}

void svexa_stkms_GetOnhand() {
  try {
    db::Connection& store = StoreDB();
    db::ResultSet rs = store.Query(std::string("SELECT SUM(Onhand) AS Onhand ") + "  FROM STKBalance" +
                                   store.dialect().NoLock() + Where(ItemKeys()));
    state.onhand = rs.Empty() ? 0 : rs.Get(0, "Onhand").AsFloat();
  } catch (const db::DbError& e) {
    LogNote(std::string("SQL Error reading STKBalance ") + "\r" + e.what(), 0, 0);
    throw;
  }
}

bool svexa_stkms_FindActiveKits() {
  const TTriggerRecord& t = RemoteTrigger;
  try {
    db::Connection& store = StoreDB();
    const std::string nolock = store.dialect().NoLock();
    db::ResultSet rs = store.Query(std::string("SELECT COUNT(T0.StockCode) AS ActiveKitCnt") +
                                   "  FROM STKKITMaster T0" + nolock + " " + " INNER JOIN STKMaster T1" + nolock +
                                   " " + "    ON T1.CO = T0.CO " + "   AND T1.Branch = T0.Branch " +
                                   "   AND T1.StockCode = T0.KitStockCode " + " WHERE T0.CO = " + QuotedStr(t.CO) +
                                   "   AND T0.Branch = " + QuotedStr(t.Branch) +
                                   "   AND T0.KitStockCode = " + QuotedStr(t.StockCode) +
                                   "   AND T1.Status = " + QuotedStr("A"));
    state.active_kits = !rs.Empty() && rs.Get(0, "ActiveKitCnt").AsInteger() > 0;
    return true;
  } catch (const db::DbError& e) {
    ShowSystemError("999999", std::string("SQL Error on Table: STKKITMaster :-") + "\r" + e.what(),
                    "SysVEXA_STKMaster", "svexa_stkms_FindActiveKits");
    return false;
  }
}

// DELETE of the item's rows; bracketed spells the conditions [CO], [Branch].
std::string DeleteItemRows(const std::string& table, bool bracketed, const std::string& item_column = "StockCode") {
  const TTriggerRecord& t = RemoteTrigger;
  auto col = [bracketed](const std::string& c) { return bracketed ? "[" + c + "]" : c; };
  return "DELETE FROM " + table + " WHERE " + col("CO") + " = " + QuotedStr(t.CO) + " AND " + col("Branch") +
         " = " + QuotedStr(t.Branch) + " AND " + col(item_column) + " = " + QuotedStr(t.StockCode);
}

bool svexa_stkms_Delete_TargetData() {
  state.onhand = 0;
  state.txans = false;
  if (!svexa_stkms_FindTxans()) return false;
  svexa_stkms_GetOnhand();
  if (!svexa_stkms_FindActiveKits()) return false;

  ClearSQL1();
  if (state.onhand != 0 || state.txans) {
    if (state.found_recid > 0) {
      AddSQL1("UPDATE STKMaster SET [Status] = " + QuotedStr("D") + Where(ItemKeys()));
      AuditRecord.FieldName = "DELETE";
      AuditRecord.FieldDesc = "MARK ITEM AS ARCHIVED";
    }
  } else if (!state.active_kits) {
    AddSQL1(DeleteItemRows("STKMaster", false));
    AddSQL1(DeleteItemRows("STKPrice", false));
    AddSQL1(DeleteItemRows("STKKitMaster", false));
    AddSQL1(DeleteItemRows("STKSerialMst", true));
    AddSQL1(DeleteItemRows("STKMstSizes", true));
    AddSQL1(DeleteItemRows("STKBalance", false));
    AddSQL1(DeleteItemRows("STKBalHist", false));
    AddSQL1(DeleteItemRows("STKBalBins", true));
    AddSQL1(DeleteItemRows("STKBalHistBins", true));
    AddSQL1(DeleteItemRows("STKAltBarcodes", false));
    AddSQL1(DeleteItemRows("STKAltStockCodes", true));
    AddSQL1(DeleteItemRows("STKAltStockCodes", true, "AltStockCode"));
    AddSQL1(DeleteItemRows("STKAltSuppliers", false));
    AddSQL1(DeleteItemRows("STKMstAssItems", true));
    AuditRecord.FieldName = "DELETE";
    AuditRecord.FieldDesc = "MARK ITEM AS DELETED";
  }
  AddAuditSQL();
  return zel_ExecSQL(1);
}

// ---- upsert ----------------------------------------------------------------------

bool svexa_stkms_Update_TargetData(const db::ResultSet& items, const db::ResultSet& whs) {
  const TTriggerRecord& t = RemoteTrigger;
  const size_t last = items.RowCount() - 1;
  const std::string last_type = items.Get(last, "StockType").AsString();
  const std::string last_size_item = items.Get(last, "SizeItem").AsString();
  const bool is_kit = last_type == "K";

  // Everything the batch needs is read before anything is written.
  size_t kit_row = items.RowCount();
  for (size_t r = 0; r < items.RowCount() && kit_row == items.RowCount(); ++r)
    if (items.Get(r, "StockType").AsString() == "K" && items.Get(r, "KitFunction").AsString() == "1") kit_row = r;
  db::ResultSet kit_lines;
  if (kit_row < items.RowCount()) kit_lines = ReadKitLines();
  db::ResultSet splits;
  if (!ReadSplitCodes(splits)) return false;
  db::ResultSet sizes;
  if (last_size_item == "Y") sizes = ReadSizes();
  if (is_kit) {
    double rate = 0;
    std::string error;
    if (!sckc_StandardVATRate(rate, error)) return Fail("[" + t.TxTp + "] - " + error);
  }
  // The zero balance rows carry the download's own stamp.
  const std::string date = AuditRecord.DTODate;
  const std::string time = AuditRecord.DTOTime;

  const db::Dialect& d = StoreDB().dialect();
  ClearSQL1();
  for (size_t r = 0; r < items.RowCount(); ++r) {
    AddSQL1(stkms::ItemStatement(d, items, r));
    if (r == kit_row) svexa_stkms_Copy_KitMaster(kit_lines);
  }
  for (size_t r = 0; r < splits.RowCount(); ++r) AddSQL1(stkms::SplitCodeStatement(d, splits, r));
  const std::string stock_code = items.Get(last, "StockCode").AsString();
  for (size_t r = 0; r < whs.RowCount(); ++r)
    AddSQL1(stkms::BalanceStatement(d, stock_code, whs.Get(r, "WH").AsString(), date, time));
  svexa_stkms_Copy_Sizes(sizes);
  AuditRecord.FieldName = "INSERT/UPDATE";
  AuditRecord.FieldDesc = "INSERT/UPDATE STOCK ITEM";
  AddAuditSQL();
  if (!zel_ExecSQL(1)) return false;

  // The item is committed; a failed recalculation still fails the row, with its reason.
  if (is_kit && !sckc_CalcKitCosts(t.StockCode, "Y"))
    return KitCostCalc.ErrorMessage.empty() ? false : Fail("[" + t.TxTp + "] - " + KitCostCalc.ErrorMessage);

  if (GetParamValue("BRANCH", 134) == "Y") {
    otltrig_Clear();
    OtlTrigRequest.CO = SessionContext.CO;
    OtlTrigRequest.Branch = SessionContext.Branch;
    OtlTrigRequest.StockCode = t.StockCode;
    OtlTrigRequest.Description1 = t.Description1;
    OtlTrigRequest.SubAccount = "STKMST";
    if (!otltrig_Write())
      return Fail("[" + t.TxTp + "] - Offline Till Triggers NOT written : " + OtlTrigRequest.ErrorText);
  }
  return true;
}

}  // namespace

namespace stkms {

std::string ItemStatement(const db::Dialect& dialect, const db::ResultSet& items, size_t row) {
  const TTriggerRecord& t = RemoteTrigger;
  Keys keys = {{"CO", t.CO},
               {"Branch", t.Branch},
               {"StockCode", items.Get(row, "StockCode").AsString()},
               {"LinkCode", items.Get(row, "LinkCode").AsString()}};
  const bool set_status = items.Get(row, "Status").AsString() == "D";
  Assignments set;
  ColumnValues insert;
  std::string last_value;
  for (const Column& c : kItemColumns) {
    std::string value = Value(items, row, c.name, c.kind);
    insert.Add(c.name, value);
    if (c.kept) continue;
    if (std::string(c.name) == "Status" && !set_status) continue;
    if (std::string(c.name) == kLastUpdated) {
      last_value = value;
      continue;
    }
    set.Add(c.name, value);
  }
  set.Add(kLastUpdated, last_value);
  return Upsert(dialect, "STKMaster", keys, set, insert);
}

std::string SplitCodeStatement(const db::Dialect& dialect, const db::ResultSet& splits, size_t row) {
  const TTriggerRecord& t = RemoteTrigger;
  const std::string split = Value(splits, row, "SplitCode", kInteger);
  Keys keys = {{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", t.StockCode}, {"LinkCode", t.LinkCode},
               {"SplitCode", split}};
  static const std::pair<const char*, Kind> kValues[] = {
      {"Description1", kText}, {"Units", kInteger},    {"PriceExcl", kFloat},   {"PriceIncl", kFloat},
      {"PromfDate", kText},    {"PromtDate", kText},   {"Promftime", kText},    {"Promttime", kText},
      {"PrommaxQty", kFloat},  {"PromQtysold", kFloat}, {"Prommcust", kFloat},  {"DTODate", kText},
      {"DTOTime", kText},      {"DTOUser", kText},     {"DTOMacID", kText}};
  Assignments set;
  ColumnValues insert;
  for (const auto& k : keys) insert.Add(k.first, k.second);
  for (const auto& [name, kind] : kValues) {
    std::string value = Value(splits, row, name, kind);
    set.Add(name, value);
    insert.Add(name, value);
  }
  return Upsert(dialect, "STKMstSplitCodes", keys, set, insert);
}

std::string BalanceStatement(const db::Dialect& dialect, const std::string& stock_code, const std::string& wh,
                             const std::string& date, const std::string& time) {
  const TTriggerRecord& t = RemoteTrigger;
  Keys keys = {{"CO", t.CO}, {"Branch", t.Branch}, {"StockCode", stock_code}, {"Wh", wh}};
  Assignments set;
  set.Add("DTODate", date);
  set.Add("DTOTime", time);
  set.Add("DTOUser", SessionContext.UserCode);
  set.Add("DTOMacID", SessionContext.ComputerName);
  ColumnValues row;
  row.Add("CO", t.CO);
  row.Add("Branch", t.Branch);
  row.Add("StockCode", stock_code);
  row.Add("LinkCode", "");
  row.Add("AP", "0");
  row.Add("Wh", wh);
  for (const char* c : {"OnHand", "SalesOrder", "PurOrder", "Laybye", "Dispatch", "Consignment", "Unpacked",
                        "Intransit"})
    row.Add(c, "0");
  row.Add("Lastsupplier", " ");
  row.Add("LastQuantity", "0");
  row.Add("LastCostExcl", "0");
  row.Add("Lastinvoiceno", " ");
  row.Add("LastGRVNo", "0");
  for (int i = 1; i <= 5; ++i) row.Add("Binloc" + std::to_string(i), " ");
  row.Add("DTODate", date);
  row.Add("DTOTime", time);
  row.Add("DTOUser", SessionContext.UserCode);
  row.Add("DTOMacID", SessionContext.ComputerName);
  for (int i = 1; i <= 31; ++i) row.Add(std::string("OnHand") + (i < 10 ? "0" : "") + std::to_string(i), "0");
  row.Add("Damaged", "0");
  return Upsert(dialect, "STKBalance", keys, set, row);
}

}  // namespace stkms

bool svexa_stkms_Process() {
  ClearSQL1();
  ClearSQL2();
  const TTriggerRecord& t = RemoteTrigger;
  ClearAuditRecord();
  state = DeRangeState{};
  AuditRecord.ModCode = "STK";
  AuditRecord.FormCode = "STKMST";
  AuditRecord.StockCode = t.StockCode;
  AuditRecord.DTODate = GetServerDate(0);
  AuditRecord.DTOTime = GetTimeStr();
  AuditRecord.DTOUser = SessionContext.UserCode;
  AuditRecord.DTOMacID = SessionContext.ComputerName;

  if (t.TxTp == "STKMSD") {
    svexa_stkms_Find_TargetData();
    if (!state.found) return true;
    return svexa_stkms_Delete_TargetData();
  }

  db::ResultSet whs;
  if (!svexa_stkms_Read_Warehouses(whs)) return false;
  db::ResultSet items = stkms_GetSourceData();
  if (items.Empty()) {
    LogNote("[" + t.TxTp + "] - Source Data not Found : " + t.StockCode + "/" + t.LinkCode, 2, 1);
    RemoteTrigger.ReturnMsg = "Source Data NOT FOUND";
    return false;
  }
  return svexa_stkms_Update_TargetData(items, whs);
}

}  // namespace tarvo
