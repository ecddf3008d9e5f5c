// The lines of a downloaded order, the stock they reserve and the inventory
// triggers that follow (TOrders, orders.h).
//
// Item lines are priced from the order's own amounts and costed from the
// item master; a delivery fee adds a transport line (BRANCH 143). Every
// statement goes into the order's unit of work.
//
// Reservation: after the lines, each item an item line reserves (not of stock
// type K, X or M) and each component of a kit line (not of type M or X) gets
// STKBalance.SalesOrder of its warehouse (the line's) set to what the open
// sales orders hold of it once this order is stored:
//   R(QtyDecimal, open(item) + Σ over the kits K that hold the item:
//                 open(K) × R(QtyDecimal, KitUnits × KitQty))
// where open(x) is sk_CalcSalesOrderQty(x, warehouse) plus what this order's
// lines hold of x in that warehouse (Quantity × Units; none when negative).
// Each item whose reservation is set gets one BEEINA trigger, and a kit with
// components one for itself, so the inventory publisher sends the changed
// availability.
#include <cmath>

#include "bees/commerce_support.h"
#include "bees/orders.h"
#include "bees/stock_quantities.h"
#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/records/doc_lines.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Compares codes without regard to case or trailing blanks: "ab1 " and "AB1" give the same key.
// The second part is a warehouse for demand and reservations but a link code for inventory
// triggers, so keys of the two kinds must not be mixed.
std::string ItemKey(const std::string& stock_code, const std::string& other) {
  return UpperCase(TrimRight(stock_code)) + "|" + UpperCase(TrimRight(other));
}

double R(int64_t digits, double value) { return RoundDecimals(static_cast<int>(digits), value); }

// An empty stock code leaves that condition out and selects the whole stock branch;
// ReservedQuantity uses this to search by component instead.
SqlRow ItemKeys(const std::string& stock_code) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHSTK);
  if (!stock_code.empty()) keys.Text("StockCode", stock_code);
  return keys;
}

}  // namespace

// For each item it loads the stock record, works out prices and amounts, queues the insert, notes
// the demand and adds to the order totals. It stops at the first failure, when zBatch may already
// hold lines of earlier items, so the batch is complete only after true.
bool TOrders::WriteORDDetails() {
  // AddLineToTotals only ever adds, so the totals start from zero here. CreateOrderLines continues
  // these totals and the line number, and so has to run after this method.
  zTotalCostExcl = zTotalCostIncl = zProfit = zTotalWeight = zCases = zPallets = zDimensions = 0;
  zDetaillines = static_cast<int64_t>(Items().size());
  zDLineNo = 0;
  const std::string indicator = zDebtor.Get(0, "VATIndicator").AsString();
  for (size_t i = 0; i < Items().size(); ++i) {
    const orders::TItem& item = Items()[i];
    const orders::TSummaryItem& summary = item.SummaryItem();
    if (item.VendorItemId().empty())
      return FailRow(LocalTrigger,
                     "[WriteORDDetails[ Faild to add line to order . Blank SKU Found for " + Quoted(item.Name()));
    // An EMPTY item is skipped only when its total is zero, give or take rounding noise; one with
    // an amount becomes a normal line. The skip comes before the line number is raised, so it
    // leaves no gap.
    if (item.Type_() == "EMPTY" && std::fabs(summary.Total()) <= 1e-12) continue;
    // zRawItems must run parallel to Items(). The raw JSON is consulted because item.Quantity() is
    // already a number and cannot show that the member was missing or of another type.
    const Json* raw = i < zRawItems.size() ? zRawItems[i] : nullptr;
    const auto quantity = raw ? raw->find("quantity") : Json::const_iterator();
    // The null test has to come first: without a raw item, quantity is an empty iterator that must
    // be neither compared nor read.
    if (raw == nullptr || quantity == raw->end() || !quantity->is_number())
      return FailRow(LocalTrigger,
                     "[WriteORDDetails] Quantity of SKU " + Quoted(item.Sku()) + " is not a number: " +
                         (raw && quantity != raw->end() ? quantity->dump() : std::string("missing")),
                     2, 0);
    zFreeLineInd = item.Type_() == "REDEEMABLE" || item.Type_() == "FREEGOOD" ? "Y" : "N";
    zDStockCode = item.Sku();
    // The reverse of the vendor item id, which is the link code or else the stock code: an id
    // equal to the SKU means the item has no link code.
    zDLinkCode = item.VendorItemId() == item.Sku() ? "" : item.VendorItemId();
    // Needs the stock and link code set above, and fills the units, decimals, VAT code, costs and
    // warehouse that the rest of the loop relies on.
    if (!GetStockData("N")) return false;

    ++zDLineNo;
    zDQuantity = item.Quantity();
    // Quantity in single units: 3 of an item with 12 units give 36.
    zDLinkQty = static_cast<double>(zDUnits) * zDQuantity;
    zDVATRate = GetVATRate(zDVATCode, "");
    zDLineTotalExcl = summary.Subtotal();
    zDLineTotalIncl = summary.Total();
    zDLineVAT = 0;
    for (const orders::TTax& tax : summary.Taxes()) zDLineVAT += tax.Value();
    // Indicator "I" takes the inclusive total, every other value the exclusive one.
    zDLineTotal = indicator == "I" ? zDLineTotalIncl : zDLineTotalExcl;
    zDPriceIncl = summary.Price();
    // Takes the VAT out of the unit price: 11.50 at a rate of 15 is 11.50 / 1.15 = 10.00. The line
    // totals below replace it when there is a quantity and a total.
    zDPriceExcl = R(2, zDPriceIncl / (zDVATRate / 100 + 1));
    if (zDQuantity != 0) {
      // Unit prices come from the line total, so they include whatever the order took off the
      // line: a total of 100 for 3 gives 33.33 at two decimals. When a total is zero, the price
      // worked out above stays.
      zDPrice = R(zDSellDecimal, zDLineTotal / zDQuantity);
      if (zDLineTotalExcl != 0) zDPriceExcl = R(zDSellDecimal, zDLineTotalExcl / zDQuantity);
      if (zDLineTotalIncl != 0) zDPriceIncl = R(zDSellDecimal, zDLineTotalIncl / zDQuantity);
    } else {
      // No quantity to divide by: the unit price the platform gave.
      zDPrice = indicator == "I" ? zDPriceIncl : zDPriceExcl;
    }
    // Has to follow the line totals, as the profit is worked out from them.
    LineAmounts();
    const std::string price_category = zDebtor.Get(0, "PriceCat").AsString();
    zDPriceCode = price_category.empty() ? ModuleParams.Get("CO", 62) : price_category;
    // GetStockData set zWH to the item's default warehouse; the branch's own is used only when
    // that is empty. This must be settled before the demand and reservation below, which are kept
    // by warehouse.
    if (zWH.empty()) zWH = ModuleParams.Get("BRANCH", 1);
    zOnhand = sk_GetOnhandStock(zDStockCode, zWH);
    // Replaces the item's own status, which GetStockData left in the same field.
    zDStatus = "0";
    zDDispatchID = NextDispatchID();

    TDocDetails line;
    FillLine(line, false);
    line.Text3 = item.Type_();
    line.Text4 = item.Key();
    line.DelMthd = Delivery().Type_();
    line.FreeLineInd = zFreeLineInd;
    // "0" means success; any other result is the reason for the failure. The statement itself is
    // fetched with ReturnSQL afterwards.
    const std::string result = line.GenerateSQL();
    if (result != "0")
      return FailRow(LocalTrigger,
                     "[WriteORDDetails] Error Creating Order Line for SKU " + Quoted(item.Sku()) + ". Reason: " + result,
                     2, 0);
    zBatch.Add(line.ReturnSQL());

    // Adds up because an item can be on several lines: 2 and then 3 of an item with 12 units make
    // 60. A kit is noted under its own code, and ReservedQuantity works out what that means for
    // its components.
    zDemand[ItemKey(zDStockCode, zWH)] += std::max(zDQuantity, 0.0) * static_cast<double>(zDUnits);
    // Only notes which items are affected. The quantities are worked out in WriteReservations,
    // once the demand of every line is known.
    if (!(zDStockType == "K" ? UpdateKitSalesOrderQty() : UpdateSalesOrderQty())) return false;
    AddLineToTotals();
  }
  return true;
}

// Adds the transport line with quantity 1 and zTransport as its price. The line is entered in
// neither zDemand nor the reservations, so it holds no stock.
bool TOrders::CreateOrderLines() {
  if (!GetStockData("Y")) return false;
  ++zDLineNo;
  zDQuantity = 1;
  zDLinkQty = static_cast<double>(zDUnits);
  zDVATRate = GetVATRate(zDVATCode, "");
  zDPrice = zDPriceIncl = zDPriceExcl = zTransport;
  // The fee counts as including VAT: 115 at a rate of 15 gives 100 exclusive, and the line VAT
  // below becomes the difference, 15.
  if (zDPriceIncl != 0 && zDVATRate != 0) zDPriceExcl = R(zDSellDecimal, zDPriceIncl / (zDVATRate / 100 + 1));
  const std::string indicator = Trim(zDebtor.Get(0, "VATIndicator").AsString());
  // "I" takes the inclusive price, "E" and "N" the exclusive one. With any other indicator zDPrice
  // stays at the fee itself.
  if (indicator == "I") zDPrice = zDPriceIncl;
  if (indicator == "E" || indicator == "N") zDPrice = zDPriceExcl;
  zDLineTotal = zDPrice;
  zDLineTotalExcl = zDPriceExcl;
  zDLineTotalIncl = zDPriceIncl;
  zDLineVAT = R(zDSellDecimal, zDLineTotalIncl - zDLineTotalExcl);
  LineAmounts();
  // Takes the company's default price code; unlike item lines, the debtor's price category is not
  // consulted.
  zDPriceCode = ModuleParams.Get("CO", 62);
  if (zWH.empty()) zWH = ModuleParams.Get("BRANCH", 1);
  ++zDetaillines;
  zDStatus = "0";
  zDDispatchID = NextDispatchID();
  zOnhand = 0;

  TDocDetails line;
  FillLine(line, true);
  const std::string result = line.GenerateSQL();
  if (result != "0")
    return FailRow(LocalTrigger,
                   "\"CreateOrderLines\" Error creating order shipping line SKU " + Quoted(zDStockCode) +
                       ". Reason: " + result,
                   2, 0);
  zBatch.Add(line.ReturnSQL());
  AddLineToTotals();
  return true;
}

// Turns unit values into line values. The rebates and the weight are multiplied in place, so it
// may run only once after each GetStockData, which loads the unit values afresh; a second call
// would multiply them twice.
void TOrders::LineAmounts() {
  const double q = zDQuantity;
  zDTotalCostExcl = zDCostExcl * q;
  zDTotalCostIncl = zDCostIncl * q;
  zDProfit = zDLineTotalExcl - zDTotalCostExcl;
  zDRebateAmnt *= q;
  zDRebAvgAmnt *= q;
  zDWeight = q * zDWeight;
  zDDimensions = zDItemLength * zDItemBreadth * zDItemHeight * q;
  // A zero quantity or pack size gives 0 instead of a division by zero. 30 with a pack of 12 make
  // 2.5 cases, and at 50 cases to a pallet the next line gives 0.05, so the cases have to be
  // worked out first.
  zDCases = q != 0 && zDPackCase != 0 ? q / static_cast<double>(zDPackCase) : 0;
  zDPalettes = zDCases != 0 && zDCasePall != 0 ? zDCases / static_cast<double>(zDCasePall) : 0;
  zDNoOfBox = zDTileItem == "Y" && q != 0 && zDSqmbox != 0 ? q / zDSqmbox : 0;
}

// Reads what LineAmounts left in the line fields, so it belongs after that call and once per line.
void TOrders::AddLineToTotals() {
  zTotalCostExcl += zDTotalCostExcl;
  zTotalCostIncl += zDTotalCostIncl;
  zProfit += zDProfit;
  zTotalWeight += zDWeight;
  zCases += zDCases;
  zPallets += zDPalettes;
  zDimensions += zDDimensions;
}

// Takes a number from the DEBDID series of the login's branch on each call. A result that is empty
// or not a number gives 0.
int64_t TOrders::NextDispatchID() {
  std::string number;
  sld_GenerateDocNo(SessionContext.CO, SessionContext.Branch, "DEB", "DEBDID", number);
  return StrToIntDef(number, 0);
}

// Copies the current line from the zD fields, so GetStockData, the prices and LineAmounts must all
// have run for this line. transport changes only the company and the source and dispatch branches:
// the trigger's company and the login's branch for the delivery fee, the other way round for
// items.
void TOrders::FillLine(TDocDetails& d, bool transport) {
  d.Prepare();
  d.DocTable = "ORD";
  d.CO = transport ? LocalTrigger.CO : SessionContext.CO;
  d.Branch = SessionContext.SHDEB;
  d.TxTp = zTxTp;
  d.TillNo = zTillNo;
  d.DocNo = zDocNo;
  d.Account = zAccount;
  d.TranDate = zTranDate;
  d.LineNo = zDLineNo;
  d.StockCode = zDStockCode;
  d.LinkCode = zDLinkCode;
  d.Description1 = zDDescription1;
  d.Description2 = zDDescription2;
  // The balance starts at the full quantity, matching the zero invoiced and returned quantities
  // set further down.
  d.Quantity = d.QtyBalance = d.ManQty = zDQuantity;
  d.Price = d.BasePrice = d.ManPrice = zDPrice;
  d.PriceExcl = zDPriceExcl;
  d.PriceIncl = zDPriceIncl;
  d.LineVAT = d.ManVAT = zDLineVAT;
  d.LineTotal = d.FinalTotal = d.ManTotal = zDLineTotal;
  d.LineTotalExcl = zDLineTotalExcl;
  d.LineTotalIncl = zDLineTotalIncl;
  d.LinkQty = zDLinkQty;
  d.VATCode = zDVATCode;
  d.VATRate = zDVATRate;
  d.VATIndicator = zDebtor.Get(0, "VATIndicator").AsString();
  d.SalesRep = zDebtor.Get(0, "SalesRep").AsString();
  d.CostExcl = zDCostExcl;
  d.CostIncl = zDCostIncl;
  d.TotalCostExcl = zDTotalCostExcl;
  d.TotalCostIncl = zDTotalCostIncl;
  d.Profit = d.ManProfit = zDProfit;
  d.Wh = zWH;
  d.Dept = zDDeptCode;
  d.SubDept = zDSubDept;
  d.Units = zDUnits;
  d.Weight = zDWeight;
  d.StockType = zDStockType;
  d.AP = sld_GetPeriod(zTranDate);
  d.PriceCode = d.BasePriceCode = zDPriceCode;
  d.PackSize = zDPackSize;
  d.SerialTrack = zDSerialTrack;
  d.TileSize = zDTileSize;
  d.TileGrade = zDTileGrade;
  d.Variant = zDVariant;
  d.SaleGroup = zDSaleGroup;
  d.BarCode = zDBarcode;
  d.DispatchItem = zDDispatchItem;
  d.SqmBox = zDSqmbox;
  // Only whole boxes are stored: 6.94 becomes 6.
  d.NoOfBox = static_cast<int64_t>(std::trunc(zDNoOfBox));
  d.Cases = zDCases;
  d.Palettes = zDPalettes;
  // Both callers set this to "0" after GetStockData; otherwise the item's own status would be
  // stored on the line.
  d.Status = zDStatus;
  d.RebAmnt = zDRebateAmnt;
  d.RebAvgAmnt = zDRebAvgAmnt;
  d.QtyInvoice = d.QtyReturned = 0;
  d.DrCr = "D";
  d.Onhand = zOnhand;
  d.AvgCostExcl = zDAvgCostExcl;
  d.AvgCostIncl = zDAvgCostIncl;
  d.SourceBranch = d.DispatchBranch = transport ? SessionContext.Branch : LocalTrigger.Branch;
  d.DispatchID = zDDispatchID;
}

// Loads one STKMaster row into the zD fields. With "Y" the code comes from the branch parameter;
// otherwise the caller must have set zDStockCode and zDLinkCode.
bool TOrders::GetStockData(const std::string& transport) {
  if (transport == "Y") {
    zDStockCode = ModuleParams.Get("BRANCH", 143);
    zDLinkCode.clear();
    if (Trim(zDStockCode).empty())
      return FailRow(LocalTrigger,
                     "\"GetStockItem\" Missing Data. Reason: Default transport / shipping SKU not assigned.");
  }
  SqlRow keys = ItemKeys(zDStockCode);
  // The link code is part of the key even when it is empty, so a plain item and its linked
  // variants are separate rows.
  keys.Text("LinkCode", zDLinkCode);
  db::ResultSet rows;
  if (!ReadStoreRows("SELECT * FROM STKMaster" + StoreDB().dialect().NoLock() + WhereSql(keys, kPlainAnd),
                     "[GetStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(zDStockCode) +
                         ". ",
                     rows, 0))
    return false;
  if (rows.Empty())
    return FailRow(LocalTrigger,
                   "[GetStockData] Failed to retrieve stock data for SKU: " + Quoted(zDStockCode) + ".", 2, 0);
  const SourceRow row(rows, 0);
  // The codes are taken over from the row, so later statements use the spelling of the item master
  // and not that of the order.
  zDStockCode = row.Text("StockCode");
  zDLinkCode = row.Text("LinkCode");
  zDDescription1 = row.Text("Description1");
  zDDescription2 = row.Text("Description2");
  zDStockType = row.Text("StockType");
  zDStatus = row.Text("Status");
  zDBarcode = row.Text("Barcode");
  zDDispatchItem = row.Text("DispatchItem");
  zDDeptCode = row.Text("DeptCode");
  zDSubDept = row.Text("SubDept");
  zDVATCode = row.Text("VATCode");
  zDTileItem = row.Text("TileItem");
  zDTileSize = row.Text("TileSize");
  zDTileGrade = row.Text("TileGrade");
  zDVariant = row.Text("Variant");
  zDSaleGroup = row.Text("SaleGroup");
  zDPackSize = row.Text("PackSize");
  zDSerialTrack = row.Text("SerialTrack");
  zDUnits = row.Whole("Units");
  zDQtyDecimal = row.Whole("QtyDecimal");
  zDCostDecimal = row.Whole("CostDecimal");
  zDSellDecimal = row.Whole("SellDecimal");
  zDCasePall = row.Whole("CasePall");
  zDPackCase = row.Whole("PackCase");
  zDWeight = row.Number("Weight");
  zDSqmbox = row.Number("Sqmbox");
  zDItemLength = row.Number("ItemLength");
  zDItemBreadth = row.Number("ItemBreadth");
  zDItemHeight = row.Number("ItemHeight");
  // Overwritten for every item, so the warehouse of the previous line does not carry over.
  zWH = row.Text("DefaultWH");
  // Company parameter 3 chooses between last and average cost for costing the line. The average
  // figures are also loaded below regardless, as the line stores them in columns of their own.
  const bool last_cost = ModuleParams.Get("CO", 3) == "L";
  zDCostExcl = row.Number(last_cost ? "LastCostExcl" : "AvgCostExcl");
  zDCostIncl = row.Number(last_cost ? "LastCostIncl" : "AvgCostIncl");
  zDRebateAmnt = row.Number(last_cost ? "RebateLastExcl" : "RebateAvgExcl");
  zDAvgCostExcl = row.Number("AvgCostExcl");
  zDAvgCostIncl = row.Number("AvgCostIncl");
  zDRebAvgAmnt = row.Number("RebateAvgExcl");
  return true;
}

// Reads a kit component into separate zDKit fields, so the kit's own data, still needed for its
// totals and trigger, stays in place.
bool TOrders::GetKitStockData(const std::string& stock_code, const std::string& link_code) {
  SqlRow keys = ItemKeys(stock_code);
  keys.Text("LinkCode", link_code);
  const std::string text =
      "[GetKitStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(zDStockCode) + ".";
  db::ResultSet rows;
  if (!ReadStoreRows("SELECT [StockType], [QtyDecimal], [Units], [OnlineRange] FROM STKMaster" +
                         StoreDB().dialect().NoLock() + WhereSql(keys, kPlainAnd),
                     text + " ", rows, 0))
    return false;
  if (rows.Empty()) return FailRow(LocalTrigger, text, 2, 0);
  const SourceRow row(rows, 0);
  // The exception: this replaces the decimals of the kit itself. UpdateKitSalesOrderQty passes
  // them on with each component, and the next GetStockData loads them anew.
  zDQtyDecimal = row.Whole("QtyDecimal");
  zDKitUnits = row.Whole("Units");
  zDKitStockType = row.Text("StockType");
  zDKitOnlineRange = row.Text("OnlineRange");
  return true;
}

// Always returns true, so that WriteORDDetails can treat it like its kit counterpart, which can
// fail on a read.
bool TOrders::UpdateSalesOrderQty() {
  if (zDStockType == "K" || zDStockType == "X" || zDStockType == "M") return true;
  QueueReservation(zDStockCode, zWH, zDQtyDecimal);
  QueueInventoryTrigger(zDStockCode, zDStockType, zDLinkCode);
  return true;
}

bool TOrders::UpdateKitSalesOrderQty() {
  db::ResultSet components;
  if (!ReadStoreRows("SELECT * FROM STKKitMaster" + StoreDB().dialect().NoLock() +
                         WhereSql(ItemKeys(zDStockCode), kPlainAnd) + " ORDER BY [KitStockCode], [KitLinkCode]",
                     "[GetStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(zDStockCode) +
                         ". ",
                     components, 0))
    return false;
  // A kit without components is no failure, but it gets neither a reservation nor a trigger.
  if (components.Empty()) return true;
  for (size_t i = 0; i < components.RowCount(); ++i) {
    const SourceRow row(components, i);
    if (!GetKitStockData(row.Text("KitStockCode"), row.Text("KitLinkCode"))) return false;
    if (zDKitStockType == "M" || zDKitStockType == "X") continue;
    // Components are reserved in the warehouse of the kit's line, not in a default warehouse of
    // their own.
    QueueReservation(row.Text("KitStockCode"), zWH, zDQtyDecimal);
    QueueInventoryTrigger(row.Text("KitStockCode"), zDKitStockType, row.Text("KitLinkCode"));
  }
  // The kit gets its trigger even when all its components were passed over because of their type.
  QueueInventoryTrigger(zDStockCode, zDStockType, zDLinkCode);
  return true;
}

// Keeps one entry per stock code and warehouse, and the first one's decimals stand. One entry is
// enough, because the quantity worked out later covers the whole order. Link codes play no part,
// so variants of a stock code share a reservation.
void TOrders::QueueReservation(const std::string& stock_code, const std::string& wh, int64_t qty_decimal) {
  for (const Reservation& r : zReservations)
    if (ItemKey(r.stock_code, r.wh) == ItemKey(stock_code, wh)) return;
  zReservations.push_back({stock_code, wh, qty_decimal});
}

void TOrders::QueueInventoryTrigger(const std::string& stock_code, const std::string& stock_type,
                                    const std::string& link_code) {
  // Here the link code does count: two variants of one stock code get a trigger each, while a
  // repeated item gets only one.
  for (const InventoryItem& i : zInventoryItems)
    if (ItemKey(i.stock_code, i.link_code) == ItemKey(stock_code, link_code)) return;
  zInventoryItems.push_back({stock_code, stock_type, link_code});
}

bool TOrders::ReservedQuantity(const std::string& stock_code, const std::string& wh, int64_t digits,
                               double& quantity) {
  // This order's lines are still waiting in zBatch, so their quantity is added from zDemand to
  // what the open orders already hold.
  auto open = [&](const std::string& code) {
    const auto pending = zDemand.find(ItemKey(code, wh));
    return sk_CalcSalesOrderQty(code, wh) + (pending == zDemand.end() ? 0.0 : pending->second);
  };
  // The empty code leaves StockCode open, so the read finds every kit that has this item as a
  // component.
  SqlRow keys = ItemKeys("");
  keys.Text("KitStockCode", stock_code);
  db::ResultSet kits;
  if (!ReadStoreRows("SELECT [StockCode], [KitQty], [KitUnits] FROM STKKitMaster" + StoreDB().dialect().NoLock() +
                         WhereSql(keys, kPlainAnd) + " ORDER BY [StockCode]",
                     "[UpdateSalesOrderQty] SQL Error Reading STKKitMaster for SKU " + Quoted(stock_code) + ": ",
                     kits, 0))
    return false;
  double total = open(stock_code);
  for (size_t i = 0; i < kits.RowCount(); ++i) {
    const SourceRow kit(kits, i);
    // With 10 open of the item itself and 4 of a kit that takes 1 × 6 of it, the total is 10 + 4 ×
    // 6 = 34. The amount per kit is rounded to the item's decimals before it is multiplied.
    total += open(kit.Text("StockCode")) * R(digits, kit.Number("KitUnits") * kit.Number("KitQty"));
  }
  quantity = R(digits, total);
  return true;
}

// Has to run after all item lines are built, because each quantity is worked out from the complete
// zDemand. A line added later would be missing from the reserved figures.
bool TOrders::WriteReservations() {
  if (zReservations.empty() && zInventoryItems.empty()) return true;
  const std::string stamp = GetDTOFields();
  for (const Reservation& r : zReservations) {
    double quantity = 0;
    if (!ReservedQuantity(r.stock_code, r.wh, r.qty_decimal, quantity)) return false;
    SqlRow set(SqlRow::kBracketed);
    // Sets the full figure instead of adding to the old one, so the result does not depend on what
    // the column held before.
    set.Text("SalesOrder", FloatToStr(quantity));
    SqlRow keys = ItemKeys(r.stock_code);
    keys.Text("WH", r.wh);
    std::string update;
    AppendUpdate(update, "STKBalance", set, WhereSql(keys, kPlainAnd), stamp);
    zBatch.Add(update);
  }
  // The triggers go into the same batch as the balances, so they are stored together with the
  // figures they announce.
  for (const InventoryItem& i : zInventoryItems)
    if (!WriteBEESTrigger("BEEINA", i.stock_code, i.stock_type, i.link_code)) return false;
  return true;
}

// Queues the trigger in zBatch instead of writing it at once, so it exists only if the order
// itself is committed.
bool TOrders::WriteBEESTrigger(const std::string& txtp, const std::string& stock_code, const std::string& stock_type,
                               const std::string& link_code) {
  TSvrTrig trigger(StoreDB());
  trigger.Prepare();
  trigger.CO = SessionContext.CO;
  trigger.Branch = SessionContext.Branch;
  trigger.AllBranches = "N";
  trigger.TxTp = txtp;
  trigger.StockCode = stock_code;
  trigger.LinkCode = link_code;
  // The stock type travels in Description1.
  trigger.Description1 = stock_type;
  trigger.CreateDate = GetServerDate(0);
  trigger.CreateTime = GetTimeStr();
  trigger.CreateUser = SessionContext.UserCode;
  trigger.CreateMacID = SessionContext.ComputerName;
  const std::string result = trigger.GenerateSQL();
  if (result != "0")
    return FailRow(LocalTrigger, "[WriteBEESTrigger] Error Writing SvrTrig: Error Details: " + result);
  zBatch.Add(trigger.ReturnSQL());
  return true;
}

}  // namespace tarvo::bees
