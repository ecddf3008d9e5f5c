// TOrderWriter (orders.h): one platform order as a local sales order, its
// lines, the stock they reserve and the inventory triggers that follow.
// Every statement goes into the order's unit of work.
#include <algorithm>
#include <cmath>

#include "bees/commerce_support.h"
#include "bees/dates.h"
#include "bees/orders.h"
#include "bees/stock_quantities.h"
#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/records/doc_header.h"
#include "core/records/doc_lines.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

// Used both to draw the document number and as the TxTp of header and lines. TOrderStatusExchange
// looks orders up by the same type.
constexpr const char* kTxTp = "DEBSOR";

// Compares codes without regard to case or trailing blanks: "ab1 " and "AB1" with "01" both give
// "AB1|01". The second part is a warehouse for demand_ and reservations, but a link code for
// inventory triggers, so keys of the two kinds must not be mixed.
std::string ItemKey(const std::string& stock_code, const std::string& other) {
  return UpperCase(TrimRight(stock_code)) + "|" + UpperCase(TrimRight(other));
}

double R(int64_t digits, double value) { return RoundDecimals(static_cast<int>(digits), value); }

// What the header and every line of the order carry alike.
template <class Record>
void OrderIdentity(Record& r, const std::string& co, const std::string& doc_no, const std::string& account,
                   const std::string& tran_date) {
  // Branch is the debtors' branch for both record types. The store's own branch goes into
  // SourceBranch and DispatchBranch, which FillLine and WriteHeader set themselves.
  r.Prepare();
  r.DocTable = "ORD";
  r.CO = co;
  r.Branch = DebtorBranch();
  r.TxTp = kTxTp;
  r.TillNo.clear();
  r.DocNo = doc_no;
  r.Account = account;
  r.TranDate = tran_date;
}

// An empty stock_code leaves the condition out and so matches the whole branch. ReservedQuantity
// relies on this to search by component; a caller after one item must pass its code.
SqlRow ItemKeys(const std::string& stock_code) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", StockBranch());
  if (!stock_code.empty()) keys.Text("StockCode", stock_code);
  return keys;
}

// Draws a new number at each call, one per order line. A text that is no number gives 0, and a
// LookupError is not caught here as it is in Compose.
int64_t NextDispatchID() {
  std::string number;
  sld_GenerateDocNo(SessionContext.CO, SessionContext.Branch, "DEB", "DEBDID", number);
  return StrToIntDef(number, 0);
}

}  // namespace

// One order line: the item's STKMaster values and the line's amounts.
struct TOrderWriter::Line {
  // Mostly STKMaster texts. Some are replaced after ReadStock: status becomes the order line's
  // status, and wh, at first the item's default warehouse, falls back to a branch parameter when
  // empty.
  std::string stock_code, link_code, description1, description2, stock_type, status, barcode, dept_code, sub_dept,
      vat_code, serial_track, price_code, tile_item, tile_size, tile_grade, variant, sale_group, pack_size,
      dispatch_item, wh;
  int64_t line_no = 0, units = 0, case_pall = 0, pack_case = 0, sell_decimal = 0, qty_decimal = 0, dispatch_id = 0;
  // Costs and rebates are read per unit. LineAmounts turns the two rebates, and weight below, into
  // line amounts in place, while the costs keep their unit value and get separate totals.
  double cost_excl = 0, cost_incl = 0, rebate_amnt = 0, reb_avg_amnt = 0, avg_cost_excl = 0, avg_cost_incl = 0;
  double sqmbox = 0, no_of_box = 0, item_length = 0, item_breadth = 0, item_height = 0, weight = 0, dimensions = 0;
  double onhand = 0, vat_rate = 0, quantity = 0, link_qty = 0, cases = 0, palettes = 0;
  // price and line_total include VAT or not according to the debtor's VATIndicator; the fields
  // ending in _excl and _incl are fixed in meaning.
  double price = 0, price_excl = 0, price_incl = 0, line_total = 0, line_total_excl = 0, line_total_incl = 0,
         line_vat = 0, profit = 0, total_cost_excl = 0, total_cost_incl = 0;
};

// Builds the order in batch_ without writing to the order tables; Commit does that. The steps
// depend on each other: the lines need the document number, the reservations need the demand of
// all lines, and the header needs the totals of all lines, transport included. Both dates are
// checked before a number is drawn.
bool TOrderWriter::Compose(std::string& doc_no) {
  const orders::TOrderModel& order = in_.order;
  transport_ = order.Delivery().Fee().Value();
  if (!SplitISODateTime(order.Audit().CreateAt(), tran_date_, tran_time_))
    return FailRow(row_,
                   "[CreateOrder] Unreadable order date: audit.createAt " + Quoted(order.Audit().CreateAt()) +
                       " is no ISO 8601 date-time",
                   2, 0);
  // An empty updateAt is allowed. The parts are dropped here because this is just the check;
  // WriteHeader splits the text again and relies on it being readable.
  std::string ignored_date, ignored_time;
  if (!order.Audit().UpdateAt().empty() && !SplitISODateTime(order.Audit().UpdateAt(), ignored_date, ignored_time))
    return FailRow(row_,
                   "[CreateOrder] Unreadable order date: audit.updateAt " + Quoted(order.Audit().UpdateAt()) +
                       " is no ISO 8601 date-time",
                   2, 0);

  // "0" stands for failure, whether the generator leaves it there, returns it or throws. reason is
  // filled just by the exception; otherwise LastError explains the failure.
  std::string number = "0", reason;
  try {
    sld_GenerateDocNo(SessionContext.CO, SessionContext.Branch, "DEB", kTxTp, number);
  } catch (const LookupError& e) {
    number = "0";
    reason = e.what();
  }
  if (number == "0")
    return FailRow(row_,
                   "[CreateOrder] Error generating orderdocument number. Reason: " +
                       (reason.empty() ? SessionContext.LastError : reason),
                   2, 0);
  doc_no_ = doc_no = number;

  if (!WriteItemLines()) return false;
  if (transport_ != 0 && !WriteTransportLine()) return false;
  return WriteReservations() && WriteHeader();
}

// Lines, balances, triggers, header and the debtor's account id go as one unit of work. Call it
// after Compose has returned true, since a failed Compose leaves batch_ partly filled.
bool TOrderWriter::Commit() {
  if (RunUnitOfWork(Database::kStore, {batch_})) return true;
  return FailRow(row_, "[CreateOrder] SQL commit error creating sales order. Reason: " + SessionContext.LastError, 2,
                 0);
}

// Writes a line per item and, along the way, fills demand_, the two queues and totals_ for the
// later steps. The first item that fails ends the order.
bool TOrderWriter::WriteItemLines() {
  const orders::TOrderModel& order = in_.order;
  // The raw JSON of the order's items that are objects, in model order.
  std::vector<const Json*> raw_items;
  // Entries that are no object are passed over so that index i means the same item in raw_items
  // and order.Items(). For [5, {A}, {B}] the raw items are A at 0 and B at 1.
  const auto listed = in_.raw.find("items");
  if (listed != in_.raw.end() && listed->is_array())
    for (const Json& item : *listed)
      if (item.is_object()) raw_items.push_back(&item);

  // Counts the platform's items, not the lines written; WriteTransportLine adds one for its own
  // line.
  totals_.detail_lines = static_cast<int64_t>(order.Items().size());
  const std::string indicator = TextOf(in_.debtor.master, 0, "VATIndicator");
  for (size_t i = 0; i < order.Items().size(); ++i) {
    const orders::TItem& item = order.Items()[i];
    const orders::TSummaryItem& summary = item.SummaryItem();
    if (item.VendorItemId().empty())
      return FailRow(row_, "[WriteORDDetails[ Faild to add line to order . Blank SKU Found for " + Quoted(item.Name()));
    // Returned empties without a charge get no line and no line number. The test stands before the
    // quantity check, so such an item may lack a quantity.
    if (item.Type_() == "EMPTY" && std::fabs(summary.Total()) <= 1e-12) continue;
    const Json* raw = i < raw_items.size() ? raw_items[i] : nullptr;
    // The check uses the raw JSON because the model hands over a plain number, which can't show
    // that the member was missing or was text. raw must be tested first: without it the iterator
    // is a default one that may not be compared or read.
    const auto quantity = raw ? raw->find("quantity") : Json::const_iterator();
    if (raw == nullptr || quantity == raw->end() || !quantity->is_number())
      return FailRow(row_,
                     "[WriteORDDetails] Quantity of SKU " + Quoted(item.Sku()) + " is not a number: " +
                         (raw && quantity != raw->end() ? quantity->dump() : std::string("missing")),
                     2, 0);
    const std::string free_line = item.Type_() == "REDEEMABLE" || item.Type_() == "FREEGOOD" ? "Y" : "N";
    Line line;
    // A vendor item id that differs from the SKU is the link code. With both "A1" the item is
    // sought with an empty LinkCode; with SKU "A1" and id "A1-6" it is sought with LinkCode
    // "A1-6".
    if (!ReadStock(item.Sku(), item.VendorItemId() == item.Sku() ? "" : item.VendorItemId(), line)) return false;

    line.line_no = ++line_no_;
    line.quantity = item.Quantity();
    // The quantity in base units: 2 ordered of an item with 6 units gives 12.
    line.link_qty = static_cast<double>(line.units) * line.quantity;
    line.vat_rate = GetVATRate(line.vat_code, "");
    line.line_total_excl = summary.Subtotal();
    line.line_total_incl = summary.Total();
    line.line_vat = 0;
    for (const orders::TTax& tax : summary.Taxes()) line.line_vat += tax.Value();
    line.line_total = indicator == "I" ? line.line_total_incl : line.line_total_excl;
    line.price_incl = summary.Price();
    // Takes the VAT out of the platform's unit price: 115 at 15 percent gives 100.00. It stands
    // when the quantity or the line's exclusive total is zero; otherwise it is replaced below.
    line.price_excl = R(2, line.price_incl / (line.vat_rate / 100 + 1));
    // Unit prices are worked back from the line totals, so that discounts are in them and price
    // times quantity agrees with the total but for rounding: totals of 200 and 230 for 2 pieces
    // give 100 and 115. With zero totals price becomes 0, while price_incl and price_excl keep the
    // values from the platform's price.
    if (line.quantity != 0) {
      line.price = R(line.sell_decimal, line.line_total / line.quantity);
      if (line.line_total_excl != 0) line.price_excl = R(line.sell_decimal, line.line_total_excl / line.quantity);
      if (line.line_total_incl != 0) line.price_incl = R(line.sell_decimal, line.line_total_incl / line.quantity);
    } else {
      // No quantity to divide by: the unit price the platform gave.
      line.price = indicator == "I" ? line.price_incl : line.price_excl;
    }
    LineAmounts(line);
    const std::string price_category = TextOf(in_.debtor.master, 0, "PriceCat");
    line.price_code = price_category.empty() ? ModuleParams.Get("CO", 62) : price_category;
    // The warehouse must be settled before the stock on hand is read and before demand_ and the
    // reservations are keyed by it.
    if (line.wh.empty()) line.wh = ModuleParams.Get("BRANCH", 1);
    line.onhand = sk_GetOnhandStock(line.stock_code, line.wh);
    // Replaces the STKMaster status that ReadStock put here; "0" is the status of an order just
    // placed, the same as in the header.
    line.status = "0";
    line.dispatch_id = NextDispatchID();

    TDocDetails d;
    FillLine(line, false, d);
    // Kept so that TOrderStatusExchange can send the platform its own item type and key back when
    // the order changes.
    d.Text3 = item.Type_();
    d.Text4 = item.Key();
    d.DelMthd = order.Delivery().Type_();
    d.FreeLineInd = free_line;
    // "0" means success; another text is the reason. ReturnSQL is read after this has succeeded.
    const std::string result = d.GenerateSQL();
    if (result != "0")
      return FailRow(
          row_, "[WriteORDDetails] Error Creating Order Line for SKU " + Quoted(item.Sku()) + ". Reason: " + result, 2,
          0);
    batch_.Add(d.ReturnSQL());

    // This order's lines still wait in batch_, so ReservedQuantity adds them from here to the
    // stored orders. Lines of one item and warehouse add up: 2 and 3 pieces of 6 units make 30. A
    // negative quantity adds nothing.
    demand_[ItemKey(line.stock_code, line.wh)] += std::max(line.quantity, 0.0) * static_cast<double>(line.units);
    // A kit is counted in demand_ under its own code, but it is its components that are reserved.
    if (!(line.stock_type == "K" ? QueueKitReservations(line) : QueueReservations(line))) return false;
    AddToTotals(line);
  }
  return true;
}

// Books the delivery fee as a line with quantity 1. It is valued and totalled like an item line
// but adds nothing to demand_, the reservations or the inventory triggers. It must run after the
// item lines, as it continues their numbering.
bool TOrderWriter::WriteTransportLine() {
  const std::string stock_code = ModuleParams.Get("BRANCH", 143);
  if (Trim(stock_code).empty())
    return FailRow(row_, "\"GetStockItem\" Missing Data. Reason: Default transport / shipping SKU not assigned.");
  Line line;
  if (!ReadStock(stock_code, "", line)) return false;
  line.line_no = ++line_no_;
  line.quantity = 1;
  line.link_qty = static_cast<double>(line.units);
  line.vat_rate = GetVATRate(line.vat_code, "");
  line.price = line.price_incl = line.price_excl = transport_;
  // The fee is taken as including VAT: 115 at 15 percent gives 100 exclusive and, below, 15 of
  // VAT. At a zero rate both prices stay equal and the VAT is 0.
  if (line.price_incl != 0 && line.vat_rate != 0)
    line.price_excl = R(line.sell_decimal, line.price_incl / (line.vat_rate / 100 + 1));
  const std::string indicator = Trim(TextOf(in_.debtor.master, 0, "VATIndicator"));
  // With an indicator other than I, E or N, price stays at the full fee set above.
  if (indicator == "I") line.price = line.price_incl;
  if (indicator == "E" || indicator == "N") line.price = line.price_excl;
  line.line_total = line.price;
  line.line_total_excl = line.price_excl;
  line.line_total_incl = line.price_incl;
  line.line_vat = R(line.sell_decimal, line.line_total_incl - line.line_total_excl);
  LineAmounts(line);
  line.price_code = ModuleParams.Get("CO", 62);
  if (line.wh.empty()) line.wh = ModuleParams.Get("BRANCH", 1);
  ++totals_.detail_lines;
  line.status = "0";
  line.dispatch_id = NextDispatchID();
  line.onhand = 0;

  TDocDetails d;
  FillLine(line, true, d);
  const std::string result = d.GenerateSQL();
  if (result != "0")
    return FailRow(row_,
                   "\"CreateOrderLines\" Error creating order shipping line SKU " + Quoted(line.stock_code) +
                       ". Reason: " + result,
                   2, 0);
  batch_.Add(d.ReturnSQL());
  AddToTotals(line);
  return true;
}

// Needs quantity, unit costs and line_total_excl, and must run once per line: rebates and weight
// are multiplied in place, so a second call would multiply them again.
void TOrderWriter::LineAmounts(Line& line) const {
  const double q = line.quantity;
  line.total_cost_excl = line.cost_excl * q;
  line.total_cost_incl = line.cost_incl * q;
  line.profit = line.line_total_excl - line.total_cost_excl;
  line.rebate_amnt *= q;
  line.reb_avg_amnt *= q;
  line.weight = q * line.weight;
  line.dimensions = line.item_length * line.item_breadth * line.item_height * q;
  // Divisors of zero give 0 instead of a division, and palettes build on cases. 48 pieces with 12
  // to a case make 4 cases, and with 40 cases to a pallet 0.1 pallet.
  line.cases = q != 0 && line.pack_case != 0 ? q / static_cast<double>(line.pack_case) : 0;
  line.palettes = line.cases != 0 && line.case_pall != 0 ? line.cases / static_cast<double>(line.case_pall) : 0;
  // Stays a fraction here and is cut in FillLine: 10 at 1.44 per box is 6.94, stored as 6.
  line.no_of_box = line.tile_item == "Y" && q != 0 && line.sqmbox != 0 ? q / line.sqmbox : 0;
}

// Call it after LineAmounts, in the order of the lines: the sums don't mind the order, but
// last_vat_rate keeps the rate of the latest call, and WriteHeader decides by it whether the order
// is taxable. The transport line, when there is one, is the latest.
void TOrderWriter::AddToTotals(const Line& line) {
  totals_.cost_excl += line.total_cost_excl;
  totals_.cost_incl += line.total_cost_incl;
  totals_.profit += line.profit;
  totals_.weight += line.weight;
  totals_.cases += line.cases;
  totals_.pallets += line.palettes;
  totals_.dimensions += line.dimensions;
  totals_.last_vat_rate = line.vat_rate;
}

// Copies the finished amounts without calculating, apart from cutting the box count. What differs
// for the transport line is where company and branches come from: an item line takes CO from the
// session and its branches from the row, the transport line the other way round.
void TOrderWriter::FillLine(const Line& line, bool transport, TDocDetails& d) const {
  const db::ResultSet& debtor = in_.debtor.master;
  OrderIdentity(d, transport ? row_.CO : SessionContext.CO, doc_no_, in_.account, tran_date_);
  d.LineNo = line.line_no;
  d.StockCode = line.stock_code;
  d.LinkCode = line.link_code;
  d.Description1 = line.description1;
  d.Description2 = line.description2;
  // The whole quantity is still open on a new order, which is why the balance equals it while
  // QtyInvoice and QtyReturned below are 0.
  d.Quantity = d.QtyBalance = d.ManQty = line.quantity;
  d.Price = d.BasePrice = d.ManPrice = line.price;
  d.PriceExcl = line.price_excl;
  d.PriceIncl = line.price_incl;
  d.LineVAT = d.ManVAT = line.line_vat;
  d.LineTotal = d.FinalTotal = d.ManTotal = line.line_total;
  d.LineTotalExcl = line.line_total_excl;
  d.LineTotalIncl = line.line_total_incl;
  d.LinkQty = line.link_qty;
  d.VATCode = line.vat_code;
  d.VATRate = line.vat_rate;
  d.VATIndicator = TextOf(debtor, 0, "VATIndicator");
  d.SalesRep = TextOf(debtor, 0, "SalesRep");
  d.CostExcl = line.cost_excl;
  d.CostIncl = line.cost_incl;
  d.TotalCostExcl = line.total_cost_excl;
  d.TotalCostIncl = line.total_cost_incl;
  d.Profit = d.ManProfit = line.profit;
  d.Wh = line.wh;
  d.Dept = line.dept_code;
  d.SubDept = line.sub_dept;
  d.Units = line.units;
  d.Weight = line.weight;
  d.StockType = line.stock_type;
  d.AP = sld_GetPeriod(tran_date_);
  d.PriceCode = d.BasePriceCode = line.price_code;
  d.PackSize = line.pack_size;
  d.SerialTrack = line.serial_track;
  d.TileSize = line.tile_size;
  d.TileGrade = line.tile_grade;
  d.Variant = line.variant;
  d.SaleGroup = line.sale_group;
  d.BarCode = line.barcode;
  d.DispatchItem = line.dispatch_item;
  d.SqmBox = line.sqmbox;
  d.NoOfBox = static_cast<int64_t>(std::trunc(line.no_of_box));
  d.Cases = line.cases;
  d.Palettes = line.palettes;
  d.Status = line.status;
  d.RebAmnt = line.rebate_amnt;
  d.RebAvgAmnt = line.reb_avg_amnt;
  d.QtyInvoice = d.QtyReturned = 0;
  d.DrCr = "D";
  d.Onhand = line.onhand;
  d.AvgCostExcl = line.avg_cost_excl;
  d.AvgCostIncl = line.avg_cost_incl;
  d.SourceBranch = d.DispatchBranch = transport ? SessionContext.Branch : row_.Branch;
  d.DispatchID = line.dispatch_id;
}

// The link code is part of the search even when empty, so an item kept under a link code isn't
// found by its SKU alone. An item that is not found fails the order. wh may come back empty; the
// callers then fill it.
bool TOrderWriter::ReadStock(const std::string& stock_code, const std::string& link_code, Line& line) {
  SqlRow keys = ItemKeys(stock_code);
  keys.Text("LinkCode", link_code);
  db::ResultSet rows;
  if (!ReadStoreRows(
          Select().From("STKMaster").Where(keys, kPlainAnd),
          "[GetStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(stock_code) + ". ", rows,
          row_, 0))
    return false;
  if (rows.Empty())
    return FailRow(row_, "[GetStockData] Failed to retrieve stock data for SKU: " + Quoted(stock_code) + ".", 2, 0);
  const SourceRow row(rows, 0);
  line.stock_code = row.Text("StockCode");
  line.link_code = row.Text("LinkCode");
  line.description1 = row.Text("Description1");
  line.description2 = row.Text("Description2");
  line.stock_type = row.Text("StockType");
  line.status = row.Text("Status");
  line.barcode = row.Text("Barcode");
  line.dispatch_item = row.Text("DispatchItem");
  line.dept_code = row.Text("DeptCode");
  line.sub_dept = row.Text("SubDept");
  line.vat_code = row.Text("VATCode");
  line.tile_item = row.Text("TileItem");
  line.tile_size = row.Text("TileSize");
  line.tile_grade = row.Text("TileGrade");
  line.variant = row.Text("Variant");
  line.sale_group = row.Text("SaleGroup");
  line.pack_size = row.Text("PackSize");
  line.serial_track = row.Text("SerialTrack");
  line.units = row.Whole("Units");
  line.qty_decimal = row.Whole("QtyDecimal");
  row.Whole("CostDecimal");  // read like the other columns: a text that is no number fails the order
  line.sell_decimal = row.Whole("SellDecimal");
  line.case_pall = row.Whole("CasePall");
  line.pack_case = row.Whole("PackCase");
  line.weight = row.Float("Weight");
  line.sqmbox = row.Float("Sqmbox");
  line.item_length = row.Float("ItemLength");
  line.item_breadth = row.Float("ItemBreadth");
  line.item_height = row.Float("ItemHeight");
  line.wh = row.Text("DefaultWH");
  // Company parameter 3 set to "L" values the line at the last cost, another setting at the
  // average cost. The avg and reb_avg fields below hold the averages in both cases, so the order
  // line can keep both.
  const bool last_cost = ModuleParams.Get("CO", 3) == "L";
  line.cost_excl = row.Float(last_cost ? "LastCostExcl" : "AvgCostExcl");
  line.cost_incl = row.Float(last_cost ? "LastCostIncl" : "AvgCostIncl");
  line.rebate_amnt = row.Float(last_cost ? "RebateLastExcl" : "RebateAvgExcl");
  line.avg_cost_excl = row.Float("AvgCostExcl");
  line.avg_cost_incl = row.Float("AvgCostIncl");
  line.reb_avg_amnt = row.Float("RebateAvgExcl");
  return true;
}

// Types X and M are neither reserved nor announced. K is tested too, though WriteItemLines sends
// kits to QueueKitReservations. It has no way to fail; the bool lets both calls stand in one
// expression.
bool TOrderWriter::QueueReservations(const Line& line) {
  if (line.stock_type == "K" || line.stock_type == "X" || line.stock_type == "M") return true;
  QueueReservation(line.stock_code, line.wh, line.qty_decimal);
  QueueInventoryTrigger(line.stock_code, line.stock_type, line.link_code);
  return true;
}

// Reserves the components in the warehouse of the kit line and queues a trigger for each, then one
// for the kit itself. A kit without components queues nothing, its own trigger included. A
// component missing from STKMaster fails the order.
bool TOrderWriter::QueueKitReservations(const Line& line) {
  const std::string read_error =
      "[GetStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(line.stock_code) + ". ";
  db::ResultSet components;
  if (!ReadStoreRows(Select()
                         .From("STKKitMaster")
                         .Where(ItemKeys(line.stock_code), kPlainAnd)
                         .OrderBy("[KitStockCode], [KitLinkCode]"),
                     read_error, components, row_, 0))
    return false;
  if (components.Empty()) return true;
  const std::string kit_error =
      "[GetKitStockData] SQL Error occured while retrieving stock data for SKU: " + Quoted(line.stock_code) + ".";
  for (size_t i = 0; i < components.RowCount(); ++i) {
    const SourceRow component(components, i);
    SqlRow keys = ItemKeys(component.Text("KitStockCode"));
    keys.Text("LinkCode", component.Text("KitLinkCode"));
    db::ResultSet rows;
    if (!ReadStoreRows(
            Select("[StockType], [QtyDecimal], [Units], [OnlineRange]").From("STKMaster").Where(keys, kPlainAnd),
            kit_error + " ", rows, row_, 0))
      return false;
    if (rows.Empty()) return FailRow(row_, kit_error, 2, 0);
    const SourceRow stock(rows, 0);
    const int64_t qty_decimal = stock.Whole("QtyDecimal");
    stock.Whole("Units");  // read like the other columns: a text that is no number fails the order
    const std::string stock_type = stock.Text("StockType");
    // The same types that QueueReservations passes over are passed over as components.
    if (stock_type == "M" || stock_type == "X") continue;
    QueueReservation(component.Text("KitStockCode"), line.wh, qty_decimal);
    QueueInventoryTrigger(component.Text("KitStockCode"), stock_type, component.Text("KitLinkCode"));
  }
  QueueInventoryTrigger(line.stock_code, line.stock_type, line.link_code);
  return true;
}

// One entry per item and warehouse is enough, because WriteReservations stores the full quantity
// rather than adding to it. The first caller's qty_decimal is the one used for rounding.
void TOrderWriter::QueueReservation(const std::string& stock_code, const std::string& wh, int64_t qty_decimal) {
  for (const Reservation& r : reservations_)
    if (ItemKey(r.stock_code, r.wh) == ItemKey(stock_code, wh)) return;
  reservations_.push_back({stock_code, wh, qty_decimal});
}

// Unlike reservations these are told apart by link code, not warehouse: one stock code under two
// link codes gives two triggers, in two warehouses just one.
void TOrderWriter::QueueInventoryTrigger(const std::string& stock_code, const std::string& stock_type,
                                         const std::string& link_code) {
  for (const InventoryItem& i : inventory_items_)
    if (ItemKey(i.stock_code, i.link_code) == ItemKey(stock_code, link_code)) return;
  inventory_items_.push_back({stock_code, stock_type, link_code});
}

// Gives the item's whole reserved quantity in the warehouse: its own orders plus those of the kits
// that contain it. With 10 stored and 4 from this order, and a kit with 2 stored and 1 new that
// takes 3 of the item, it is 14 + 3 * 3 = 23. demand_ must be complete, so it runs after the
// lines.
bool TOrderWriter::ReservedQuantity(const Reservation& item, double& quantity) {
  auto open = [&](const std::string& code) {
    const auto pending = demand_.find(ItemKey(code, item.wh));
    return sk_CalcSalesOrderQty(code, item.wh) + (pending == demand_.end() ? 0.0 : pending->second);
  };
  // The empty stock code drops that condition, so the rows found are the kits of the branch that
  // hold this item as a component.
  SqlRow keys = ItemKeys("");
  keys.Text("KitStockCode", item.stock_code);
  db::ResultSet kits;
  if (!ReadStoreRows(Select("[StockCode], [KitQty], [KitUnits]")
                         .From("STKKitMaster")
                         .Where(keys, kPlainAnd)
                         .OrderBy("[StockCode]"),
                     "[UpdateSalesOrderQty] SQL Error Reading STKKitMaster for SKU " + Quoted(item.stock_code) + ": ",
                     kits, row_, 0))
    return false;
  double total = open(item.stock_code);
  for (size_t i = 0; i < kits.RowCount(); ++i) {
    const SourceRow kit(kits, i);
    // The quantity per kit is rounded to the item's decimals before it is multiplied, and the
    // total once more at the end.
    total += open(kit.Text("StockCode")) * R(item.qty_decimal, kit.Float("KitUnits") * kit.Float("KitQty"));
  }
  quantity = R(item.qty_decimal, total);
  return true;
}

// Runs after the last item line, when queues and demand_ are complete. The balances come before
// the triggers in batch_, and both take effect with the order's commit.
bool TOrderWriter::WriteReservations() {
  if (reservations_.empty() && inventory_items_.empty()) return true;
  const std::string stamp = GetDTOFields();
  for (const Reservation& r : reservations_) {
    double quantity = 0;
    if (!ReservedQuantity(r, quantity)) return false;
    SqlRow set(SqlRow::kBracketed);
    // Sets the column to the newly calculated total instead of adding to it, so an earlier wrong
    // value doesn't carry on.
    set.Text("SalesOrder", FloatToStr(quantity));
    SqlRow keys = ItemKeys(r.stock_code);
    keys.Text("WH", r.wh);
    std::string update;
    AppendUpdate(update, "STKBalance", set, WhereSql(keys, kPlainAnd), stamp);
    batch_.Add(update);
  }
  for (const InventoryItem& i : inventory_items_)
    if (!WriteInventoryTrigger(i)) return false;
  return true;
}

// Goes into batch_ like the rest, so an order that isn't committed announces no stock change.
// Description1 carries the stock type, not a description.
bool TOrderWriter::WriteInventoryTrigger(const InventoryItem& item) {
  return AddStoreTrigger(
      [&](TSvrTrig& trigger) {
        trigger.CO = SessionContext.CO;
        trigger.Branch = SessionContext.Branch;
        trigger.TxTp = "BEEINA";
        trigger.StockCode = item.stock_code;
        trigger.LinkCode = item.link_code;
        trigger.Description1 = item.stock_type;
      },
      batch_, row_, "[WriteBEESTrigger] Error Writing SvrTrig: Error Details: ");
}

// Comes last, since it reads totals_. The sales amounts are those of the platform's summary and
// are not added up from the lines; cost, profit, weight, cases, pallets and dimensions do come
// from the lines.
bool TOrderWriter::WriteHeader() {
  const orders::TOrderModel& order = in_.order;
  const db::ResultSet& debtor = in_.debtor.master;
  const db::ResultSet& billing = in_.debtor.billing;
  const db::ResultSet& shipping = in_.debtor.shipping;
  const std::string delivery_method = order.Delivery().Type_();
  // Keeps the first ten characters and changes the dashes: "2024-05-01T08:00:00Z" becomes
  // "2024/05/01". The time is dropped without conversion to another time zone.
  auto date_of = [](const std::string& text) {
    std::string date = LeftStr(text, 10);
    for (char& c : date)
      if (c == '-') c = '/';
    return date;
  };
  std::string delivery_date = date_of(order.Delivery().Date());
  // For a pickup the date is the centre's MinDate. With several centres the last one counts; with
  // none the delivery date above stays.
  if (delivery_method == "PICKUP")
    for (const orders::TDistributionCenter& centre : order.Delivery().DistributionCenters())
      delivery_date = date_of(centre.MinDate());
  const double total_excl = order.OrderSummary().Subtotal();
  const double total_incl = order.OrderSummary().Total();
  double total_vat = 0;
  for (const orders::TTax& tax : order.OrderSummary().Taxes()) total_vat += tax.Value();
  // Taxable or exempt as the last line written is.
  const bool taxed = totals_.last_vat_rate != 0;
  // The order falls as a whole on one side: with 100 exclusive and 115 inclusive it is 100 taxable
  // and 0 exempt, or 0 taxable and 115 exempt.
  const double total_taxable = taxed ? total_excl : 0;
  const double total_exempt = taxed ? 0 : total_incl;

  auto r2 = [](double value) { return RoundDecimals(2, value); };
  TDocHeader h(StoreDB());
  OrderIdentity(h, SessionContext.CO, doc_no_, in_.account, tran_date_);
  h.TranTime = tran_time_;
  h.Name = Utf8Left(TextOf(debtor, 0, "Name"), 50);
  h.Address1 = Utf8Left(TextOf(billing, 0, "Address1"), 40);
  h.Address2 = Utf8Left(TextOf(billing, 0, "Address2"), 40);
  h.Address3 = Utf8Left(TextOf(billing, 0, "Address3"), 40);
  h.Address4 = Utf8Left(TextOf(billing, 0, "Address4"), 40);
  h.Contact = TextOf(debtor, 0, "Contact");
  h.Fax = TextOf(debtor, 0, "Fax");
  h.VATNumber = TextOf(debtor, 0, "VATNumber");
  h.SalesRep = TextOf(debtor, 0, "SalesRep");
  h.VATIndicator = TextOf(debtor, 0, "VATIndicator");
  h.Telephone = TextOf(billing, 0, "Telephone");
  h.CellPhone = TextOf(billing, 0, "CellPhone");
  h.Reference = order.OrderNumber();
  h.BaseType.clear();
  h.BaseRef.clear();
  h.DocDiscount = 0;
  h.TotalVAT = r2(total_vat);
  h.TotalExcl = r2(total_excl);
  h.TotalIncl = r2(total_incl);
  h.TotalTaxable = r2(total_taxable);
  h.TotalExempt = r2(total_exempt);
  h.TotalCostExcl = r2(totals_.cost_excl);
  h.TotalCostIncl = r2(totals_.cost_incl);
  h.Profit = r2(totals_.profit);
  h.AP = sld_GetPeriod(tran_date_);
  h.WH = ModuleParams.Get("BRANCH", 1);
  h.Details = FloatToStr(order.PurchaseId());
  h.Notes = order.OrderGenericInfo().Note();
  h.PurchaseOrder = order.OrderGenericInfo().PONumber();
  h.Status = "0";
  h.DeliveryMethod = delivery_method;
  h.DeliveryDate = delivery_date;
  // The order is recorded as unpaid; nothing of the platform's payment is booked here.
  h.Cash = h.Cheques = h.CreditCards = h.Vouchers = h.Transfers = h.Wallets = h.Paid = 0;
  // The result can be ignored because Compose has already refused an updateAt that can't be split.
  // Without one, the two fields are left as they are.
  if (!order.Audit().UpdateAt().empty()) SplitISODateTime(order.Audit().UpdateAt(), h.DTODate, h.DTOTime);
  h.DTOUser = SessionContext.UserCode;
  h.DTOMacID = SessionContext.ComputerName;
  h.CashUpNumber = 0;
  // UploadOrder sends TermDays to the platform as the payment term.
  h.TermDays = WholeOf(debtor, 0, "MonthEnd");
  h.DeliveryAddress1 = Utf8Left(TextOf(shipping, 0, "Address1"), 40);
  h.DeliveryAddress2 = Utf8Left(TextOf(shipping, 0, "Address2"), 40);
  h.DeliveryAddress3 = Utf8Left(TextOf(shipping, 0, "Address3"), 40);
  h.DeliveryAddress4 = Utf8Left(TextOf(shipping, 0, "Address4"), 40);
  h.SAPDocNo = TextOf(debtor, 0, "Area");
  h.Weight = totals_.weight;
  h.Cases = totals_.cases;
  h.Pallets = totals_.pallets;
  h.Dimensions = totals_.dimensions;
  h.DrCr = "D";
  h.DetailLines = totals_.detail_lines;
  h.TotalDiscount = h.ManDiscount = order.OrderSummary().Discount();
  h.FinalTotal = r2(total_incl);
  h.ManTotal = r2(total_incl);
  h.ManProfit = r2(totals_.profit);
  h.ManVAT = r2(total_vat);
  h.Version = SessionContext.ProgramVersion;
  h.ScanUser = order.Channel();
  h.ScanDate = tran_date_;
  h.ScanTime = tran_time_;
  // This is the branch by which TOrderStatusExchange finds the order again; h.Branch is the
  // debtors' branch.
  h.SourceBranch = row_.Branch;
  h.DispatchBranch = SessionContext.Branch;
  h.OnlineAccount = order.BeesAccountId();
  h.LicenseNo.clear();
  h.LicenseExpDate.clear();
  h.CashierID.clear();
  h.Transport = transport_;
  h.DocOrigin = order.Channel();
  // The platform's own number. Later updates, deletions and delivery reports name the order by it,
  // while DocNo is the local number.
  h.DocOriginRef = order.OrderNumber();
  const std::string result = h.GenerateSQL();
  if (result != "0")
    return FailRow(row_, "Failed to create order! Error writing order header information.\rError Details: " + result);
  batch_.Add(h.ReturnSQL());

  // An order without an account id leaves the debtor's id alone; otherwise the latest order's id
  // replaces it, in the same unit of work as the order.
  if (!order.BeesAccountId().empty()) {
    SqlRow set(SqlRow::kBracketed), keys(SqlRow::kBracketed);
    set.Text("BEESAccountId", order.BeesAccountId());
    keys.Text("CO", SessionContext.CO).Text("Branch", DebtorBranch()).Text("Account", in_.account);
    std::string update;
    AppendUpdate(update, "DEBMaster", set, WhereSql(keys, kPlainAnd));
    batch_.Add(update);
  }
  return true;
}

}  // namespace tarvo::bees
