/*
 * Brings the item rows of one stock code, with their kit lines and split codes where the item
 * calls for them, from head office to the store. The handler fills the shared AuditRecord,
 * finishes its head-office reads and only then has the statement builders turn each row into an
 * update-or-insert. These go with the audit entry into one batch, run as one unit of work. Nothing
 * is deleted, so store rows that head office lacks stay.
 */
#include "globalstock/gsm_item.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/copy/copy_engine.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/audit.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

// GSMMaster as the insert names it, in statement order (":i" whole number,
// ":f" floating point, otherwise text).
constexpr const char* kInsertColumns =
    "StockCode, LinkCode, StockType, Description1, Description2, VATCode, CustomVATRate:f, DeptCode, SubDept, "
    "Category1, Category2, Category3, Category4, Supplier, SuppCode, Barcode, Variant, Units:i, Singles:i, "
    "PackCase:i, CasePall:i, LoyaltyPnts:i, PackSize, Weight:f, TareWeight:f, ItemLength:f, ItemBreadth:f, "
    "ItemHeight:f, SerialTrack, LinkedSerial, KitFunction, NegativeQty, ReportingItem, PurchaseItem, SaleItem, "
    "Inventoryitem, PalletItem, PrintLabel, SaleGroup, SplitCodeItem, MiscGP:f, QtyDecimal:i, CostDecimal:i, "
    "SellDecimal:i, SQMBox:f, SizeItem, FabricItem, TileItem, TileBatchTrack, TileSize, TileGrade, SCTemplate, "
    "LengthColor:i, LengthSize:i, Descriptions, Food, KVI, DivertCode, ScaleType, ScaleItem, ScalePrice, Status, "
    "WeightedItem, WTCaseStart:i, WTCaseLength:i, WTCaseFactor:i, LastRecvSupp, LastCostExcl:f, LastCostIncl:f, "
    "AvgCostExcl:f, AvgCostIncl:f, BuyCostExcl:f, BuyCostIncl:f, ListCostExcl:f, ListCostIncl:f, BaseCostExcl:f, "
    "BaseCostIncl:f, CostPlusExcl:f, CostPlusIncl:f, CostCode, Property01, Property02, Property03, Property04, "
    "Property05, Property06, Property07, Property08, Property09, Property10, SugSell:f, ReOrderType, DTODate, "
    "DTOTime, DTOUser, DTOMacID, Manufacturer, GLSalesAcc, GLExpenseAcc, GLPostGroup, CustomsGroup, CustomsRate:f, "
    "PurCardRule, PurCardPrty:i, AverageSTK:i, DCItem, ForeignBuyCost:f, ForeignCCY, TDSS, SeasonCode, "
    "ChangeSelling, KitPrint, KitBuildPer:i, ItemID:i, Frequency, OrdCase, Express, IgnorePallet, BinLocation, "
    "RebateAvgExcl:f, RebateLastExcl:f, PromfDate, PromtDate, PromfTime, PromtTime, PromMaxQty:f, PromQtySold:f, "
    "PromMCust:f, PromPerm, MinQty:f, MaxQty:f, CreateDate, CreateTime, CreateUser, CreateMacID, DefaultWH, "
    "BestBeforeCode, LastCountedDate, LastSaleDate, LeadTimeDays:i, StockTakeDate, Template, SellBelowCost, "
    "ExclGRVDisc, Version, TelPlate, BCAdjFactor:f, BCAdjFrom, BCAdjTo, BCPriceIncr, BCAdjFactorPerc:f, "
    "BCAdjFactorVal:f, Description3, AvgSalesQty:f, OutSesnOrd, DefaultGP:f, AllowReturns, OnlineRange, "
    "VirtualCard, DOZPin, DispatchItem, DispatchWH, SellByDays:i, ShelfLifeDays:i, OEMNumber, KitCostDesc1, "
    "KitCostDesc2, KitCostDesc3, KitCost1:f, KitCost2:f, KitCost3:f, KitCostFactor:f, KitWastePerc:f, "
    "KitWeightTol:f, Notes, ExpressItem, BinLocMax:f, BinLocRate:f, OnlineURL, WooID:i, AutoPurOrder, BOMItem, "
    "BeverageItem, AlcoholVolume:f, BrandID, CasingTemplate, ContainerID, CountryOfOrigin, DefaultLanguage, "
    "BriefDescription, IsEnabled, IsHidden, IsAlcoholic, IsNarcotic, FriendlyName, PackageID, PalletQuantity:i, "
    "SubBrandID, VariableWeight, MiscBuyoutItem, FabricGramsSQM:f, FabricWidth:f, FabricGramsMeter:f, "
    "FabricCoreWeight:f, IsVariant";

// What an update of an existing store row sets, as the statement spells it.
constexpr const char* kUpdateColumns =
    "Description1, Description2, VATCode, DeptCode, Subdept, Category1, Category2, Category3, Category4, Supplier, "
    "SuppCode, BarCode, Variant, Units, Singles, Packcase, Casepall, PackSize, Weight, Itemlength, Itembreadth, "
    "Itemheight, Serialtrack, Linkedserial, Kitfunction, NegativeQty, Purchaseitem, Saleitem, Inventoryitem, "
    "Printlabel, Miscgp, QtyDecimal, CostDecimal, SellDecimal, Sqmbox, TileSize, Tilegrade, Sctemplate, "
    "Lengthcolor, LengthSize, Descriptions, Food, Kvi, DivertCode, ScaleType, Status, Wtcasestart, Wtcaselength, "
    "Wtcasefactor, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, BuyCostExcl, BuyCostIncl, CostplusExcl, "
    "CostplusIncl, CostCode, Property01, Property02, Property03, Property04, Property05, Property06, Property07, "
    "Property08, Property09, Property10, Sugsell, ReOrderType, DTODate, DTOTime, DTOUser, DTOMacID, Manufacturer, "
    "GlSalesacc, Glexpenseacc, Customsgroup, CustomsRate, Purcardrule, Purcardprty, Averagestk, Dcitem, "
    "ForeignbuyCost, Foreignccy, Tdss, SeasonCode, ChangeSelling, Kitprint, Kitbuildper, Itemid, Frequency, "
    "Ordcase, Express, Ignorepallet, RebateavgExcl, RebatelastExcl, PromfDate, PromtDate, Promftime, Promttime, "
    "PrommaxQty, PromQtysold, Prommcust, Promperm, MinQty, MaxQty, CreateDate, CreateTime, CreateUser, "
    "CreateMacID, Defaultwh, LastcountedDate, LastsaleDate, Leadtimedays, StocktakeDate, Template, SellbelowCost, "
    "Exclgrvdisc, Version, Scaleitem, Telplate, Bcadjfactor, Bcadjfrom, Bcadjto, BcPriceincr, BaseCostExcl, "
    "BaseCostIncl, Bcadjfactorperc, Bcadjfactorval, Description3, Outsesnord, Defaultgp, AllowReturns, "
    "Virtualcard, KitCostdesc1, KitCostdesc2, KitCostdesc3, KitCost1, KitCost2, KitCost3, Kitwasteperc, "
    "Reportingitem, Salegroup, Lastrecvsupp, AvgSalesQty, ScalePrice, Kitweighttol, Glpostgroup, Onlinerange, "
    "Fabricitem, Tileitem, TileBatchTrack, Weighteditem, BestbeforeCode, Palletitem, SplitCodeItem, DispatchItem, "
    "TareWeight, AlcoholVolume, BrandID, CasingTemplate, ContainerID, CountryOfOrigin, DefaultLanguage, "
    "BriefDescription, IsEnabled, IsHidden, IsAlcoholic, IsNarcotic, FriendlyName, PackageID, PalletQuantity, "
    "SubBrandID, VariableWeight, IsVariant, MiscBuyoutItem, FabricGramsSQM, FabricWidth, FabricGramsMeter, "
    "FabricCoreWeight";

// KitLineStatement uses one position for this list and kKitUpdateColumns, so both must keep the
// same columns in the same order. It also picks KitStockCode and KitLinkCode by number, as
// positions 1 and 2; a column put in front of them would change the key.
constexpr const char* kKitColumns =
    "StockCode, KitStockCode, KitLinkCode, KitQty:f, KitlinkQty:f, KitUnits:i, DTODate, DTOTime, DTOUser, "
    "DTOMacID, KitfixedCost";
// Just the names of this list are used. The values are read by kKitColumns, so a changed suffix
// here has no effect.
constexpr const char* kKitUpdateColumns =
    "[StockCode], [KitStockCode], [KitLinkCode], [KitQty]:f, [KitLinkQty]:f, [KitUnits]:i, [DTODate], [DTOTime], "
    "[DTOUser], [DTOMacID], [KitFixedCost]";
// The key columns must come first: SplitCodeStatement takes the first kSplitKeys entries as the
// key and updates the other fifteen.
constexpr const char* kSplitColumns =
    "StockCode, SplitCode:i, Description1, Units:i, PriceExcl:f, PriceIncl:f, PromfDate, PromtDate, Promftime, "
    "Promttime, PrommaxQty:f, PromQtysold:f, Prommcust:f, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr size_t kSplitKeys = 2;  // StockCode, SplitCode

// A column list with the update's columns found in the insert's.
struct ItemColumns {
  std::vector<CopyColumn> insert;
  std::vector<std::pair<std::string, size_t>> update;  // spelling, position in insert
};

// Parsed and matched on the first call. Description1, the first update column, gets position 3,
// after StockCode, LinkCode and StockType. The lists spell some columns differently, such as
// Subdept and SubDept, so names are compared with SameText and the update keeps its own spelling.
const ItemColumns& Columns() {
  static const ItemColumns columns = [] {
    ItemColumns c{ParseColumns(kInsertColumns), {}};
    for (const CopyColumn& u : ParseColumns(kUpdateColumns)) {
      size_t i = 0;
      while (i < c.insert.size() && !SameText(c.insert[i].target, u.target)) ++i;
      // An update column that is not in the insert list has no value to take, so it stops the work
      // instead of being dropped unnoticed. The throw leaves the static unset, and the next call
      // tries and throws again.
      if (i == c.insert.size()) throw std::logic_error("GSMMaster update column " + u.target + " is not inserted");
      c.update.emplace_back(u.target, i);
    }
    return c;
  }();
  return columns;
}

// The values of source row r for a column list, as statement text before quoting.
std::vector<std::string> Values(const std::vector<CopyColumn>& columns, const db::ResultSet& rows, size_t r) {
  std::vector<std::string> values;
  values.reserve(columns.size());
  for (const CopyColumn& c : columns) values.push_back(FieldText(rows.Get(r, c.source), c.reading));
  return values;
}

// The insert carries the full column list, the update just the columns of kUpdateColumns.
// StockType and CustomVATRate, for example, are set when the store first gets the item and are
// left alone when the row already exists.
std::string ItemStatement(const db::Dialect& dialect, const db::ResultSet& items, size_t r) {
  const ItemColumns& columns = Columns();
  const std::vector<std::string> values = Values(columns.insert, items, r);
  SqlRow insert(SqlRow::kBracketed), set(SqlRow::kBracketed), keys(SqlRow::kBracketed);
  for (size_t i = 0; i < values.size(); ++i) insert.Text(columns.insert[i].target, values[i]);
  for (const auto& [name, i] : columns.update) set.Text(name, values[i]);
  // The codes come from the source row because the read returns the rows of several link codes;
  // the trigger's LinkCode would steer them all to the same store row.
  keys.Text("StockCode", TextOf(items, r, "StockCode")).Text("LinkCode", TextOf(items, r, "LinkCode"));
  std::string sql;
  AppendUpsert(sql, dialect,
               {.table = "GSMMaster", .keys = keys, .insert = insert, .set = &set, .insert_table = "GSMMASTER"});
  return sql;
}

std::string KitLineStatement(const db::Dialect& dialect, const TTriggerRecord& t, const db::ResultSet& lines,
                             size_t r) {
  static const std::vector<CopyColumn> kInsert = ParseColumns(kKitColumns), kSet = ParseColumns(kKitUpdateColumns);
  const std::vector<std::string> values = Values(kInsert, lines, r);
  SqlRow insert, set, keys;
  for (size_t i = 0; i < values.size(); ++i) {
    insert.Text(kInsert[i].target, values[i]);
    set.Text(kSet[i].target, values[i]);
  }
  keys.Text("StockCode", t.StockCode).Text("KitStockCode", values[1]).Text("KitLinkCode", values[2]);
  std::string sql;
  AppendUpsert(
      sql, dialect,
      {.table = "GSMKitMaster", .keys = keys, .insert = insert, .set = &set, .and_sep = kPlainAnd, .probe = "RecID"});
  return sql;
}

std::string SplitCodeStatement(const db::Dialect& dialect, const db::ResultSet& splits, size_t r) {
  static const std::vector<CopyColumn> kInsert = ParseColumns(kSplitColumns);
  const std::vector<std::string> values = Values(kInsert, splits, r);
  SqlRow insert, set(SqlRow::kBracketed), keys;
  // Positions 0 and 1 (StockCode, SplitCode) form the key and positions 2 to 16 the update, while
  // the insert gets all seventeen. An existing row is thus updated without its key being set.
  for (size_t i = 0; i < values.size(); ++i) {
    insert.Text(kInsert[i].target, values[i]);
    if (i < kSplitKeys)
      keys.Text(kInsert[i].target, values[i]);
    else
      set.Text(kInsert[i].target, values[i]);
  }
  std::string sql;
  AppendUpsert(sql, dialect,
               {.table = "GSMMstSplitCodes",
                .keys = keys,
                .insert = insert,
                .set = &set,
                .and_sep = kPlainAnd,
                .probe = "RECID"});
  return sql;
}

// The head-office rows of `table` for the trigger's stock code (key spelled
// as key_column); a read error leaves "<what> - [StockCode] Link[LinkCode]",
// a carriage return and the database message in the log and ReturnMsg.
bool ReadByStockCode(TTriggerRecord& t, const std::string& table, const std::string& key_column,
                     const std::string& order_by, const std::string& what, db::ResultSet& rows) {
  // Selects by StockCode alone, so the rows of other link codes come back too. Finding no rows is
  // a success here, and a caller that needs some has to check for itself.
  Select read = Select().From(table).Gap(" ").Where(SqlRow().Text(key_column, t.StockCode));
  if (!order_by.empty()) read.OrderBy(order_by);
  return ReadOrFail(Database::kHeadOffice, read, rows,
                    {.text = what + " - [" + t.StockCode + "] Link[" + t.LinkCode + "]", .row = &t});
}

// Both conditions must hold in the same row: a K row without KitFunction 1 does not count because
// another row has it. When also is null, the first condition decides alone.
bool AnyRow(const db::ResultSet& items, const char* column, const char* value, const char* also = nullptr,
            const char* also_value = nullptr) {
  for (size_t r = 0; r < items.RowCount(); ++r)
    if (TextOf(items, r, column) == value && (!also || TextOf(items, r, also) == also_value)) return true;
  return false;
}

}  // namespace

bool svexa_gsmms_Process(TTriggerRecord& t) {
  // AuditRecord is shared, so fields left from earlier work could end up in this entry. The
  // clearing has to stay ahead of the assignments, which it would otherwise wipe.
  ClearAuditRecord();
  AuditRecord.ModCode = "GSM";
  AuditRecord.FormCode = "GSMMST";
  AuditRecord.StockCode = t.StockCode;
  StampAuditRecord();

  // Every link code of the stock code; the trigger's LinkCode only labels texts.
  db::ResultSet items, kit_lines, splits;
  if (!ReadByStockCode(t, "GSMMaster", "[StockCode]", "[StockType] DESC",
                       "[gsmms_GetSourceData] - ERROR Reading GSMMaster", items))
    return false;
  // A stock code unknown to head office fails here: the log names the codes, ReturnMsg gets the
  // short text, and the audit record begun above is not written.
  if (items.Empty()) {
    LogNote("[" + t.TxTp + "] - Source Data not Found : " + t.StockCode + "/" + t.LinkCode);
    t.ReturnMsg = "Source Data NOT FOUND";
    return false;
  }
  // An item that needs its kit lines or split codes is not written without them.
  if (AnyRow(items, "StockType", "K", "KitFunction", "1") &&
      !ReadByStockCode(t, "GSMKitMaster", "StockCode", "", "ERROR Reading GSMKitMaster", kit_lines))
    return false;
  // One link code with SplitCodeItem Y is enough to read the split codes of the whole stock code.
  // Only a failed read ends the row: a flagged item without split codes is still written, and the
  // empty result adds no statements, just as when the read is skipped.
  if (AnyRow(items, "SplitCodeItem", "Y") &&
      !ReadByStockCode(t, "GSMMstSplitCodes", "StockCode", "", "ERROR Reading GSMMstSplitCodes", splits))
    return false;

  // The statements run at the store, so they are built in its dialect although the rows come from
  // head office.
  const db::Dialect& d = StoreDB().dialect();
  WorkPart batch;
  // Items go in ahead of their kit lines and split codes. Two link codes, three kit lines and no
  // split codes make five statements, followed by the audit entry.
  for (size_t r = 0; r < items.RowCount(); ++r) batch.Add(ItemStatement(d, items, r));
  for (size_t r = 0; r < kit_lines.RowCount(); ++r) batch.Add(KitLineStatement(d, t, kit_lines, r));
  for (size_t r = 0; r < splits.RowCount(); ++r) batch.Add(SplitCodeStatement(d, splits, r));
  // Set before AddAuditSQL, which adds the entry to the batch. The wording names both cases
  // because it is the upsert that settles, row by row, whether to update or insert.
  AuditRecord.FieldName = "INSERT/UPDATE";
  AuditRecord.FieldDesc = "INSERT/UPDATE STOCK ITEM";
  // One audit entry is added per trigger row, however many link codes were written. Being in the
  // same batch, it is stored or dropped together with the item data.
  AddAuditSQL(batch, t);
  return RunUnitOfWork(Database::kStore, {batch});
}

}  // namespace tarvo
