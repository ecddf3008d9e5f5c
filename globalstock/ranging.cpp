/*
 * Copies rows of the global stock master into the STKMaster rows of a company and branch, at head
 * office and in the store. tvorg_UpdateRange resets the request, settles price code and warehouse,
 * reads the item's base row and then chooses the path by Mode and by whether the item is a parent.
 * The paths that create or refresh an item collect their statements in an ItemWork, and CommitItem
 * runs the head-office batch before the store's, so a step that fails earlier leaves both unrun.
 * The TRangeRequest is shared state: steps take their settings from it and hand back RecID,
 * ErrorText and the audit fields.
 */
#include "globalstock/ranging.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "globalstock/ranging_steps.h"

namespace tarvo {

namespace ranging {

namespace {

using namespace readings;

// A value is read from the global row under name on both ways; an insert also writes it under
// name, a refresh under set. So the SubDept entry reads SubDept and refreshes Subdept, while
// Binlocation, whose set is null, is filled when the row is created and left alone afterwards.
// Giving a null entry a spelling would make every later refresh overwrite the branch's value.
struct Column {
  const char* name;
  // Insert and refresh share this kind, so a column is written the same way on both.
  Reading kind;
  const char* set;  // as the refresh spells it; null: the refresh leaves it
};

// STKMaster as ranging writes it, in statement order.
constexpr Column kItemColumns[] = {
    {"CO", kText, nullptr},
    {"Branch", kText, nullptr},
    {"StockType", kText, nullptr},
    {"StockCode", kText, nullptr},
    {"LinkCode", kText, nullptr},
    {"Description1", kText, "Description1"},
    {"Description2", kText, "Description2"},
    {"VATCode", kText, "VATCode"},
    {"DeptCode", kText, "DeptCode"},
    {"SubDept", kText, "Subdept"},
    {"Category1", kText, "Category1"},
    {"Category2", kText, "Category2"},
    {"Category3", kText, "Category3"},
    {"Category4", kText, "Category4"},
    {"Supplier", kText, "Supplier"},
    {"SuppCode", kText, "SuppCode"},
    {"BarCode", kText, "BarCode"},
    {"Variant", kText, "Variant"},
    {"Units", kInteger, "Units"},
    {"Singles", kInteger, "Singles"},
    {"PackCase", kInteger, "Packcase"},
    {"CasePall", kInteger, "Casepall"},
    {"Weight", kFloat, "Weight"},
    {"Binlocation", kText, nullptr},
    {"ItemLength", kFloat, "Itemlength"},
    {"ItemBreadth", kFloat, "Itembreadth"},
    {"ItemHeight", kFloat, "Itemheight"},
    {"SerialTrack", kText, "Serialtrack"},
    {"LinkedSerial", kText, "Linkedserial"},
    {"KitFunction", kText, "Kitfunction"},
    {"NegativeQty", kText, "NegativeQty"},
    {"PurchaseItem", kText, "Purchaseitem"},
    {"SaleItem", kText, "Saleitem"},
    {"InventoryItem", kText, "Inventoryitem"},
    {"PrintLabel", kText, "Printlabel"},
    {"MiscGP", kFloat, "Miscgp"},
    {"QtyDecimal", kInteger, "QtyDecimal"},
    {"CostDecimal", kInteger, "CostDecimal"},
    {"SellDecimal", kInteger, "SellDecimal"},
    {"SqmBox", kFloat, "Sqmbox"},
    {"TileSize", kText, "TileSize"},
    {"TileGrade", kText, "Tilegrade"},
    {"SCTemplate", kText, "Sctemplate"},
    {"LengthColor", kInteger, "Lengthcolor"},
    {"LengthSize", kInteger, "LengthSize"},
    {"Descriptions", kText, "Descriptions"},
    {"Food", kText, "Food"},
    {"KVI", kText, "Kvi"},
    {"DivertCode", kText, "DivertCode"},
    {"ScaleType", kText, "ScaleType"},
    {"Status", kText, "Status"},
    {"WTCaseStart", kInteger, "Wtcasestart"},
    {"WTCaseLength", kInteger, "Wtcaselength"},
    {"WTCaseFactor", kInteger, "Wtcasefactor"},
    {"LastCostExcl", kFloat, nullptr},
    {"LastCostIncl", kFloat, nullptr},
    {"AvgCostExcl", kFloat, nullptr},
    {"AvgCostIncl", kFloat, nullptr},
    {"BuyCostExcl", kFloat, nullptr},
    {"BuyCostIncl", kFloat, nullptr},
    {"RebateAvgExcl", kFloat, nullptr},
    {"RebateLastExcl", kFloat, nullptr},
    {"CostCode", kText, "CostCode"},
    {"Property01", kText, "Property01"},
    {"Property02", kText, "Property02"},
    {"Property03", kText, "Property03"},
    {"Property04", kText, "Property04"},
    {"Property05", kText, "Property05"},
    {"Property06", kText, "Property06"},
    {"Property07", kText, "Property07"},
    {"Property08", kText, "Property08"},
    {"Property09", kText, "Property09"},
    {"Property10", kText, "Property10"},
    {"PromFDate", kText, "PromfDate"},
    {"PromTDate", kText, "PromtDate"},
    {"PromFTime", kText, "Promftime"},
    {"PromTTime", kText, "Promttime"},
    {"PromMaxQty", kFloat, "PrommaxQty"},
    {"PromQtySold", kFloat, "PromQtysold"},
    {"PromMCust", kFloat, "Prommcust"},
    {"PromPerm", kText, "Promperm"},
    {"SugSell", kFloat, "Sugsell"},
    {"MinQty", kFloat, "MinQty"},
    {"MaxQty", kFloat, "MaxQty"},
    {"ReOrderType", kText, "ReOrderType"},
    {"DTODate", kText, "DTODate"},
    {"DTOTime", kText, "DTOTime"},
    {"DTOUser", kText, "DTOUser"},
    {"DTOMacID", kText, "DTOMacID"},
    {"CreateDate", kText, "CreateDate"},
    {"CreateTime", kText, "CreateTime"},
    {"CreateUser", kText, "CreateUser"},
    {"CreateMacID", kText, "CreateMacID"},
    {"CustomsGroup", kText, "Customsgroup"},
    {"CustomsRate", kFloat, "CustomsRate"},
    {"DefaultWH", kText, "Defaultwh"},
    {"ForeignBuyCost", kFloat, "ForeignbuyCost"},
    {"ForeignCCY", kText, "Foreignccy"},
    {"Manufacturer", kText, "Manufacturer"},
    {"LastCountedDate", kText, "LastcountedDate"},
    {"LastSaleDate", kText, "LastsaleDate"},
    {"LeadTimeDays", kInteger, "Leadtimedays"},
    {"GLSalesAcc", kText, "GlSalesacc"},
    {"GLExpenseAcc", kText, "Glexpenseacc"},
    {"PackSize", kText, "PackSize"},
    {"PurCardPrty", kInteger, "Purcardprty"},
    {"AverageSTK", kInteger, "Averagestk"},
    {"CostPlusExcl", kFloat, "CostplusExcl"},
    {"CostPlusIncl", kFloat, "CostplusIncl"},
    {"DCItem", kText, "Dcitem"},
    {"TDSS", kText, "Tdss"},
    {"SeasonCode", kText, "SeasonCode"},
    {"ChangeSelling", kText, "ChangeSelling"},
    {"PurCardRule", kText, "Purcardrule"},
    {"KitPrint", kText, "Kitprint"},
    {"KitBuildPer", kInteger, "Kitbuildper"},
    {"ItemID", kInteger, "Itemid"},
    {"Frequency", kText, "Frequency"},
    {"StockTakeDate", kText, "StocktakeDate"},
    {"OrdCase", kText, "Ordcase"},
    {"Express", kText, "Express"},
    {"IgnorePallet", kText, "Ignorepallet"},
    {"Template", kText, "Template"},
    {"SellBelowCost", kText, "SellbelowCost"},
    {"ExclGRVDisc", kText, "Exclgrvdisc"},
    {"Version", kText, "Version"},
    {"ExpressItem", kText, nullptr},
    {"ScaleItem", kText, "Scaleitem"},
    {"BCAdjFactor", kFloat, "Bcadjfactor"},
    {"BCAdjFrom", kText, "Bcadjfrom"},
    {"BCAdjTo", kText, "Bcadjto"},
    {"BCPriceIncr", kText, "BcPriceincr"},
    {"BaseCostExcl", kFloat, "BaseCostExcl"},
    {"BaseCostIncl", kFloat, "BaseCostIncl"},
    {"BCAdjFactorPerc", kFloat, "Bcadjfactorperc"},
    {"BCAdjFactorVal", kFloat, "Bcadjfactorval"},
    {"Description3", kText, "Description3"},
    {"OutSesnOrd", kText, "Outsesnord"},
    {"DefaultGP", kFloat, "Defaultgp"},
    {"AllowReturns", kText, "AllowReturns"},
    {"VirtualCard", kText, "Virtualcard"},
    {"KitCostDesc1", kText, "KitCostdesc1"},
    {"KitCostDesc2", kText, "KitCostdesc2"},
    {"KitCostDesc3", kText, "KitCostdesc3"},
    {"KitCost1", kFloat, "KitCost1"},
    {"KitCost2", kFloat, "KitCost2"},
    {"KitCost3", kFloat, "KitCost3"},
    {"KitWastePerc", kFloat, "Kitwasteperc"},
    {"BinlocMax", kFloat, nullptr},
    {"BinlocRate", kFloat, nullptr},
    {"ReportingItem", kText, "Reportingitem"},
    {"SaleGroup", kText, "Salegroup"},
    {"LastRecvSupp", kText, "Lastrecvsupp"},
    {"AvgSalesQty", kFloat, "AvgSalesQty"},
    {"ScalePrice", kText, "ScalePrice"},
    {"KitWeightTol", kFloat, "Kitweighttol"},
    {"GLPostGroup", kText, "Glpostgroup"},
    {"OnlineRange", kText, "Onlinerange"},
    {"FabricItem", kText, "Fabricitem"},
    {"TileItem", kText, "Tileitem"},
    {"WeightedItem", kText, "Weighteditem"},
    {"BestBeforeCode", kText, "BestbeforeCode"},
    {"PalletItem", kText, "Palletitem"},
    {"SplitCodeItem", kText, "SplitCodeitem"},
    {"TareWeight", kFloat, nullptr},
    {"LoyaltyPnts", kInteger, nullptr},
    {"KitCostFactor", kFloat, nullptr},
    {"SellByDays", kInteger, nullptr},
    {"DOZPin", kText, nullptr},
    {"DispatchItem", kText, nullptr},
    {"DispatchWH", kText, nullptr},
    {"ShelfLifeDays", kInteger, nullptr},
    {"ListCostExcl", kFloat, nullptr},
    {"ListCostIncl", kFloat, nullptr},
    {"CustomVATRate", kFloat, nullptr},
    {"Notes", kText, nullptr},
    {"TileBatchTrack", kText, nullptr},
    {"SizeItem", kText, nullptr},
    {"OEMNumber", kText, nullptr},
    {"WooID", kInteger, nullptr},
    {"OnlineURL", kText, nullptr},
    {"AutoPurOrder", kText, nullptr},
    {"BOMItem", kText, nullptr},
    {"BeverageItem", kText, nullptr},
    {"AlcoholVolume", kFloat, "AlcoholVolume"},
    {"BrandID", kText, "BrandID"},
    {"CasingTemplate", kText, "CasingTemplate"},
    {"ContainerID", kText, "ContainerID"},
    {"CountryOfOrigin", kText, "CountryOfOrigin"},
    {"DefaultLanguage", kText, "DefaultLanguage"},
    {"BriefDescription", kText, "BriefDescription"},
    {"IsEnabled", kText, "IsEnabled"},
    {"IsHidden", kText, "IsHidden"},
    {"IsAlcoholic", kText, "IsAlcoholic"},
    {"IsNarcotic", kText, "IsNarcotic"},
    {"FriendlyName", kText, "FriendlyName"},
    {"PackageID", kText, "PackageID"},
    {"PalletQuantity", kInteger, "PalletQuantity"},
    {"SubBrandID", kText, "SubBrandID"},
    {"VariableWeight", kText, "VariableWeight"},
    {"IsVariant", kText, "IsVariant"},
};

// The global row as the item of co and branch.
SqlRow ItemInsert(const GlobalRow& g, const std::string& co, const std::string& branch) {
  // CO and Branch take the target's codes; the rest comes from the global row. Comparing through a
  // string_view compares characters, where a bare const char* against a literal would compare
  // pointers. A null set plays no part here: a new row gets the whole list, costs and bin location
  // included.
  SqlRow row = SqlRow::Bracketed();
  for (const Column& c : kItemColumns) {
    const std::string_view name = c.name;
    if (name == "CO")
      row.Text("CO", co);
    else if (name == "Branch")
      row.Text("Branch", branch);
    else
      row.Field(c.name, g.Get(c.name), c.kind);
  }
  return row;
}

// The update's columns. CO, Branch, StockCode, LinkCode and StockType have no refresh spelling, so
// an update can neither move a row to other keys nor change its type. Last, average and buying
// costs stay as well, while the base costs (BaseCostExcl) and cost-plus values (CostPlusExcl) do
// follow the global row.
SqlRow ItemRefresh(const GlobalRow& g) {
  SqlRow set = SqlRow::Bracketed();
  for (const Column& c : kItemColumns)
    if (c.set) set.Field(c.set, g.Get(c.name), c.kind);
  return set;
}

// The keys under which both databases are searched for the item. LinkCode comes from g and not
// from the request, so rows of a parent item that share a StockCode but differ in link code each
// keep an STKMaster row of their own.
SqlRow ItemKeys(const GlobalRow& g, const std::string& co, const std::string& branch) {
  return SqlRow::Bracketed()
      .Text("CO", co)
      .Text("Branch", branch)
      .Text("StockCode", g.Text("StockCode"))
      .Text("LinkCode", g.Text("LinkCode"));
}

// The store's item row of the four keys, updated as a refresh updates it or
// inserted whole.
void AddStoreItem(const GlobalRow& g, ItemWork& work, const std::string& co, const std::string& branch) {
  // The store is not read first, so both forms are handed over and the statement settles at run
  // time which one applies. The store may lack a row that head office has.
  const SqlRow keys = ItemKeys(g, co, branch), set = ItemRefresh(g), insert = ItemInsert(g, co, branch);
  // The text is built for the store's dialect, which need not be head office's.
  work.store.Add(UpsertSQL(StoreDB().dialect(), "STKMaster", keys, set, insert));
}

// Kit lines of a "K" row and split codes of a SplitCodeItem "Y" row; either
// failing fails the item row.
bool AddKitAndSplitCodes(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                         const std::string& branch) {
  // The two tests are independent: a "K" row that also has SplitCodeItem "Y" gets its kit lines
  // first and then its split codes. If the kit lines fail, the split codes are not read at all.
  if (g.Text("StockType") == "K" && !tvorg_RangeKitItems(r, g, work, co, branch)) return false;
  if (g.Text("SplitCodeItem") == "Y" && !tvorg_RangeSplitCodes(r, g, work, co, branch)) return false;
  return true;
}

// Price and barcodes (not for "P" rows), then the balance row.
bool AddPriceBarcodesBalance(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                             const std::string& branch) {
  // A "P" row skips straight to the balance. For other rows the balance is queued only after price
  // and barcodes have succeeded; it has no result of its own to test.
  if (g.Text("StockType") != "P") {
    if (!tvorg_AddPrice(r, g, work, co, branch)) return false;
    if (!tvorg_AddAltBarcodes(r, g, work, co, branch)) return false;
  }
  tvorg_AddBalance(r, g, work, co, branch);
  return true;
}

// Creates one item at the target. Everything is queued in the local work and run by the last line,
// so each early false drops the queued statements with it and neither database is changed.
bool tvorg_AddStockItem(TRangeRequest& r, const GlobalRow& g, const std::string& co, const std::string& branch) {
  ItemWork work;
  // Another server may have ranged the item since the look-up: its row is refreshed, not doubled.
  work.hq.Add(UpsertSQL(HeadOfficeDB().dialect(), "STKMaster", ItemKeys(g, co, branch), ItemRefresh(g),
                        ItemInsert(g, co, branch)));
  AddStoreItem(g, work, co, branch);
  // The details follow the STKMaster statements of both batches, so the item row is written before
  // the rows that share its keys.
  if (!AddKitAndSplitCodes(r, g, work, co, branch)) return false;
  if (!AddPriceBarcodesBalance(r, g, work, co, branch)) return false;
  // "P" rows are left out, in line with AddPriceBarcodesBalance, which gives them no price. The
  // trigger carries r.PriceCode, the price code used for the lookup in tvorg_AddPrice.
  if (g.Text("StockType") != "P" && !tvorg_WriteSvrTrig(r, work, co, branch, "STKSPA", g.Text("StockCode"),
                                                        g.Text("LinkCode"), g.Text("Description1"), r.PriceCode, ""))
    return false;
  // Set only at this point because the price and barcode steps use the same three fields for their
  // own audit rows. Set before them, this row would go out as GSMSPA or GSMABC.
  r.FormCode = "GSMRGA";
  r.FieldName = "RANGE";
  r.AuditText = "Range to Branch : " + branch;
  if (!tvorg_WriteAudit(r, work, co, branch)) return false;
  return CommitItem(r, work, true);
}

// The refresh of head office's row request.RecID and of the store's row
// of the same keys, with the item's details.
bool tvorg_UpdateStockItem(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                           const std::string& branch) {
  // r.RecID must already hold the id of the head-office row to refresh: with RecID 512 the update
  // is confined to row 512. That id was read at head office, so the store's statement goes by the
  // four keys instead.
  std::string sql;
  AppendUpdate(sql, "STKMaster", ItemRefresh(g), WhereSql(SqlRow::Bracketed().Int("RecID", r.RecID)));
  work.hq.Add(sql);
  AddStoreItem(g, work, co, branch);
  if (!AddKitAndSplitCodes(r, g, work, co, branch)) return false;
  if (!AddPriceBarcodesBalance(r, g, work, co, branch)) return false;
  // As in tvorg_AddStockItem, these fields are set after the details, which overwrite them.
  r.FormCode = "GSMRGU";
  r.FieldName = "RANGE";
  r.AuditText = "Range Update to Branch : " + branch;
  // Nothing is committed here. The caller does that, which lets several matching rows share one
  // batch.
  return tvorg_WriteAudit(r, work, co, branch);
}

// Refreshes the rows head office holds for the request's CO and Branch and the given codes; it
// never creates one there. All matches go into one ItemWork, so if the second of two rows fails,
// the first is not written either.
bool tvorg_Update_Ranged_Items(TRangeRequest& r, const GlobalRow& g, const std::string& stock_code,
                               const std::string& link_code) {
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", r.CO)
                          .Text("Branch", r.Branch)
                          .Text("StockCode", stock_code)
                          .Text("LinkCode", link_code);
  db::ResultSet rows;
  if (!ReadHeadOffice(r,
                      Select("[RecID], [CO], [Branch], [StockType], [Status]")
                          .From("STKMaster")
                          .Where(keys)
                          .OrderBy("[CO], [Branch], [Units]"),
                      rows, "[tvorg_Update_Ranged_Items] SQL Error on Table: STKMaster :-"))
    return false;
  // No match counts as success: a range update (mode 2) of an item the target does not hold writes
  // nothing and answers true.
  if (rows.Empty()) return true;
  ItemWork work;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    // tvorg_UpdateStockItem finds its head-office row through r.RecID, so this has to come before
    // each call. After the loop the request keeps the last row's id.
    r.RecID = WholeOf(rows, i, "RecID");
    if (!tvorg_UpdateStockItem(r, g, work, TextOf(rows, i, "CO"), TextOf(rows, i, "Branch"))) return false;
  }
  return CommitItem(r, work, true);
}

// Mode 1 for one item row: refreshed where head office holds it, created
// otherwise; a failed lookup does neither.
bool RangeItemRow(TRangeRequest& r, const GlobalRow& g, const std::string& stock_code, const std::string& link_code,
                  bool log_steps) {
  // The parent path passes true, because there each row needs its own log lines; a single item is
  // logged by tvorg_UpdateRange.
  if (log_steps) LogNote("Finding Code on Global Stock Master : [" + link_code + "]");
  switch (tvorg_FindStockItem(r, r.CO, r.Branch, stock_code, link_code)) {
    case FindResult::kFound:
      if (log_steps) LogNote("Updating Global Stock Master Stock Item : [" + link_code + "]");
      // This reads the keys again rather than using the RecID just found. A row deleted between
      // the two reads therefore ends as true with nothing written.
      return tvorg_Update_Ranged_Items(r, g, stock_code, link_code);
    case FindResult::kNotFound:
      if (log_steps) LogNote("Adding Global Stock Master Stock Item : [" + link_code + "]");
      return tvorg_AddStockItem(r, g, r.CO, r.Branch);
    case FindResult::kError:
      // tvorg_FindStockItem has already put the reason in ErrorText, so only the false remains to
      // be given.
      break;
  }
  return false;
}

// The base row into master; StockType and Description1 from it.
bool tvorg_ReadGlobalMaster(TRangeRequest& r, db::ResultSet& master) {
  LogNote("Reading Global Master File for code: [" + r.StockCode + "]");
  // The base row is the one with an empty LinkCode, whatever link code the request carries. An
  // item that has only link-coded rows is therefore answered as not found.
  const SqlRow keys = SqlRow::Bracketed().Text("StockCode", r.StockCode).Text("LinkCode", "");
  if (!ReadHeadOffice(r, Select().From("GSMMaster").Where(keys), master, "SQL Error Reading GSMMaster : "))
    return false;
  if (master.Empty()) {
    r.ErrorText = "GSM Master Record NOT FOUND";
    return false;
  }
  // tvorg_UpdateRange chooses between the parent and the single path by this value and passes it
  // on to a de-range, so it must be filled before the switch on Mode.
  r.StockType = TextOf(master, 0, "StockType");
  r.Description1 = TextOf(master, 0, "Description1");
  return true;
}

// Every row of a parent item in Units order; the first failure stops.
bool tvorg_RangeParentCode(TRangeRequest& r) {
  // Only the stock code is searched, so the base row with its empty link code is one of the rows
  // ranged here.
  const SqlRow keys = SqlRow::Bracketed().Text("StockCode", r.StockCode);
  db::ResultSet rows;
  if (!ReadHeadOffice(r, Select().From("GSMMaster").Gap(" ").Where(keys).OrderBy("[Units]"), rows,
                      "SQL Error Reading GSMMASTER : "))
    return false;
  // The caller has just read the base row of this code, so an empty result means the rows went
  // away between the two reads.
  if (rows.Empty()) {
    r.ErrorText = "Parent Record NOT FOUND on GSMMASTER : " + r.StockCode;
    return false;
  }
  LogNote("Reading Global for parent code : [" + r.StockCode + "]");
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const GlobalRow g{rows, i};
    const std::string stock_code = g.Text("StockCode"), link_code = g.Text("LinkCode");
    // Mode 1 creates what is missing, mode 2 only refreshes. Take a parent with rows of 1, 6 and
    // 24 units of which the target holds the first two: mode 1 refreshes two and adds the third,
    // mode 2 refreshes two and passes over the third with true.
    const bool ok = r.Mode == 1 ? RangeItemRow(r, g, stock_code, link_code, true)
                                : tvorg_Update_Ranged_Items(r, g, stock_code, link_code);
    // Each row has had its own commit by now, so a failure at the third row leaves the first two
    // in place, and running the item again simply refreshes them.
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Queues one statement for both databases. compose may run once or twice, so it must only append
// to out and give the same statement each time.
void ItemWork::Both(const std::function<void(std::string& out, const db::Dialect& dialect)>& compose) {
  const db::Dialect& hq_dialect = HeadOfficeDB().dialect();
  const db::Dialect& store_dialect = StoreDB().dialect();
  std::string& h = hq.Open();
  // Marks where this statement begins, so that only the new text is copied and not what the buffer
  // already held.
  const size_t start = h.size();
  compose(h, hq_dialect);
  std::string& s = store.Open();
  // Compares the addresses of the dialect objects. When both connections share one, the finished
  // text is reused; otherwise compose runs again for the store.
  if (&hq_dialect == &store_dialect)
    s.append(h, start, std::string::npos);
  else
    compose(s, store_dialect);
  hq.Close();
  store.Close();
}

// Asks for the server date on first use and keeps it, so rows queued in the same ItemWork carry
// the same date even across midnight. An empty answer is not kept: the next call asks again.
const std::string& ItemWork::ServerDate() {
  if (date_.empty()) date_ = GetServerDate(0);
  return date_;
}

// The one read helper of the ranging steps: a failure ends up in r.ErrorText, introduced by text,
// so callers just return false.
bool ReadHeadOffice(TRangeRequest& r, const SqlFor& sql, db::ResultSet& rows, const std::string& text) {
  return ReadOrFail(Database::kHeadOffice, sql, rows, {.text = text, .log = false, .also = &r.ErrorText});
}

bool CommitItem(TRangeRequest& r, ItemWork& work, bool store) {
  // The short circuit fixes the order: the store's batch runs only after head office has
  // committed. If the store then fails, the answer is false although head office keeps its rows.
  // With store false the store's batch is not run.
  if (!RunUnitOfWork(Database::kHeadOffice, {work.hq}) || (store && !RunUnitOfWork(Database::kStore, {work.store}))) {
    r.ErrorText = SessionContext.LastError;
    return false;
  }
  return true;
}

}  // namespace ranging

FindResult tvorg_FindStockItem(TRangeRequest& r, const std::string& co, const std::string& branch,
                               const std::string& stock_code, const std::string& link_code) {
  const SqlRow keys = SqlRow(SqlRow::kBracketed)
                          .Text("CO", co)
                          .Text("Branch", branch)
                          .Text("StockCode", stock_code)
                          .Text("LinkCode", link_code);
  db::ResultSet rows;
  if (!ranging::ReadHeadOffice(r, Select("[RecID]").From("STKMaster").Gap(" ").Where(keys), rows,
                               "[tvorg_FindStockItem] SQL Error on Table: STKMaster :-"))
    return FindResult::kError;
  if (rows.Empty()) return FindResult::kNotFound;
  // Set only on a hit, so after a miss or a read error the request still has its earlier RecID.
  r.RecID = WholeOf(rows, 0, "RecID");
  return FindResult::kFound;
}

bool tvorg_UpdateRange(TRangeRequest& r) {
  using namespace ranging;
  // A request can be used for several calls, so what the last one left is wiped first; otherwise
  // an old ErrorText could stand beside a true result.
  r.RecID = 0;
  r.StockType.clear();
  r.ErrorText.clear();
  r.FormCode.clear();
  r.PriceCode = GetParamValue("CO", 33);
  sld_Get_Param_Value(r.CO, r.Branch, "", "", 1, r.WH);
  // The BRANCH parameter is only the fallback. Trim makes a CO value of nothing but spaces count
  // as unset too.
  if (Trim(r.PriceCode).empty()) r.PriceCode = GetParamValue("BRANCH", 6);

  db::ResultSet master;
  // Done for every mode, so even a de-range fails when the global base row is gone.
  if (!tvorg_ReadGlobalMaster(r, master)) return false;
  const GlobalRow base{master, 0};
  const bool parent = r.StockType == "P";
  switch (r.Mode) {
    case 1:
      // Checked after the global read: a request with both an unknown stock code and a blank
      // branch is answered with the not-found text.
      if (Trim(r.CO).empty() || Trim(r.Branch).empty()) {
        r.ErrorText = "[tvorg_UpdateRange] ERROR : Company/Branch Code is Blank : Stock Code : " + r.StockCode;
        return false;
      }
      if (parent) {
        LogNote("Ranging for Parent code : [" + r.StockCode + "]");
        return tvorg_RangeParentCode(r);
      }
      LogNote("Ranging for Normal code : [" + r.StockCode + "]");
      return RangeItemRow(r, base, r.StockCode, r.LinkCode, false);
    case 2:
      return parent ? tvorg_RangeParentCode(r) : tvorg_Update_Ranged_Items(r, base, r.StockCode, r.LinkCode);
    case 3:
      if (Trim(r.Branch).empty()) {
        r.ErrorText = "ERROR : Branch Code is Blank";
        return false;
      }
      return tvorg_DeRangeItem(r, r.StockCode, r.LinkCode, r.StockType);
    default:
      return true;
  }
}

RangeResult RangeStockItem(const RangeInput& input, TRangeRequest& r) {
  // Only the five inputs are set; tvorg_UpdateRange does the resetting, so a request may be passed
  // in again without clearing it.
  r.Mode = input.mode;
  r.CO = input.co;
  r.Branch = input.branch;
  r.StockCode = input.stock_code;
  r.LinkCode = input.link_code;
  RangeResult result;
  result.ok = tvorg_UpdateRange(r);
  result.error_text = r.ErrorText;
  return result;
}

RangeResult RangeStockItem(const RangeInput& input) {
  // The working values end with this local request. A caller that needs RecID or StockType
  // afterwards uses the overload with a request.
  TRangeRequest request;
  return RangeStockItem(input, request);
}

}  // namespace tarvo
