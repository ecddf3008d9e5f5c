// TOrderStatusExchange (orders.h): BEEODA, BEEODU, BEEODD, BEEODC and BEEODM.
#include <cmath>

#include "bees/commerce_support.h"
#include "bees/guids.h"
#include "bees/orders.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

// CO, SourceBranch, TxTp DEBSOR, Account and DocNo of the row's order.
SqlRow OrderKeys(const TTriggerRecord& row, const std::string& prefix) {
  // The keys name an order by the row's own branch (SourceBranch), its account and its number. The
  // prefix fits them to the query: "" for a plain table, "T0." where the lines are joined to their
  // items.
  SqlRow keys;
  keys.Text(prefix + "[CO]", row.CO)
      .Text(prefix + "[SourceBranch]", row.Branch)
      .Text(prefix + "[TxTp]", "DEBSOR")
      .Text(prefix + "[Account]", row.Account)
      .Text(prefix + "[DocNo]", row.DocNo);
  return keys;
}

// The platform's status of a local order status.
std::string PlatformStatus(const std::string& local, bool update, const std::string& delivery_method) {
  // Only local status "0" depends on update: a BEEODU row reports it as MODIFIED, the other
  // callers' rows as PLACED. A status outside this list is passed on unchanged, so "3" goes out as
  // "3".
  if (local == "0") return update ? "MODIFIED" : "PLACED";
  if (local == "1") return "PLACED";
  if (local == "2") return "CONFIRMED";
  if (local == "5") return "PARTIAL_DELIVERY";
  if (local == "8") return "CANCELLED";
  // A pickup order is finished once invoiced, so it goes straight to DELIVERED. Other delivery
  // methods stop at INVOICED here; ReportDelivered later moves the REGULAR ones on to DELIVERED.
  if (local == "9") return delivery_method == "PICKUP" ? "DELIVERED" : "INVOICED";
  return local;
}

// The texts must match exactly, case included; whatever else stands in PayMthd, an empty text too,
// becomes CASH.
std::string PaymentMethod(const std::string& pay_method) {
  if (pay_method == "Bank Transfer") return "BANK_SLIP";
  if (pay_method == "Cheque") return "CHECK";
  if (pay_method == "Credit Card") return "CREDIT_CARD_POS";
  return "CASH";
}

// One element {"order": order} of an order array.
Json Element(const Json& order) {
  Json element = Json::object();
  element["order"] = order;
  return element;
}

// The result is already an array of one element, ready for SendOrders. ReportDelivered takes the
// element out again with at(0) to gather many in one array.
Json StatusOnly(const std::string& status, const std::string& order_number) {
  Json order = Json::object();
  order["status"] = status;
  order["orderNumber"] = order_number;
  return Json::array({Element(order)});
}

// UPDATE table SET column = value WHERE RecID = recid.
std::string SetByRecID(const std::string& table, const std::string& column, const std::string& value, int64_t recid) {
  // Both rows are made kBracketed and take bare column names, unlike OrderKeys, which writes the
  // brackets itself. Keep the two ways apart when adding columns.
  SqlRow set(SqlRow::kBracketed), keys(SqlRow::kBracketed);
  set.Text(column, value);
  keys.Int("RecID", recid);
  std::string sql;
  AppendUpdate(sql, table, set, WhereSql(keys));
  return sql;
}

}  // namespace

// BEEODC and BEEODM come first because they don't use headers_, lines_ or debtor_: one runs its
// own query, the other sends what the trigger row holds. The rest need LoadLocalOrder. A type not
// tested here ends in DeleteOrder, so a new one must be handled before the last line.
bool TOrderStatusExchange::Run(const std::string& txtp) {
  if (txtp == "BEEODC") return ReportDelivered();
  if (txtp == "BEEODM") return SendStatus();
  if (!LoadLocalOrder()) return false;
  if (txtp == "BEEODU") return UploadOrder(false);
  if (txtp == "BEEODA") return UploadOrder(true);
  return DeleteOrder();
}

// Fills headers_, lines_, debtor_, order_status_ and payment_method_ for the calls that follow. An
// order with no header, no lines or no debtor fails the row, and this holds for a deletion too,
// although DeleteOrder reads just the headers.
bool TOrderStatusExchange::LoadLocalOrder() {
  if (!ReadStoreRows(Select().From("ORDHeader").Where(OrderKeys(row_, ""), kPlainAnd).OrderBy("[RecID]"),
                     "SQL Error Getting Order Header Data [ORDHeader]:", headers_, row_))
    return false;
  if (headers_.Empty()) return FailRow(row_, "No Orders Found to Create Payload.");
  // Worked out once, from the header with the lowest RecID. UploadOrder sends it for updates, and
  // BuildOrderItems uses it to choose the quantity column.
  order_status_ =
      PlatformStatus(TextOf(headers_, 0, "Status"), row_.TxTp == "BEEODU", TextOf(headers_, 0, "DeliveryMethod"));

  SqlRow line_keys = OrderKeys(row_, "T0.");
  // The item named by branch parameter 143 is the transport item that TOrderWriter adds as a line
  // of its own. It is kept out of the items because its amount travels as the delivery fee, see
  // OrderDeliveryValue. An order holding nothing but that line therefore counts as having no
  // lines.
  line_keys.Compare("T0.[StockCode]", "<>", ModuleParams.Get("BRANCH", 143)).Compare("T0.[StockType]", "<>", "H");
  if (!ReadStoreRows(LinesWithItems("ORDDetails", StockBranch()).Where(line_keys, kPlainAnd).OrderBy("T0.[RecID]"),
                     "SQL Error Getting Order Details Lines Data [ORDDetails]:", lines_, row_))
    return false;
  if (lines_.Empty()) return FailRow(row_, "No Order Details Lines Found to Order Payload.");

  SqlRow debtor_keys(SqlRow::kBracketed);
  // Debtors are kept under DebtorBranch(), which need not be the row's branch used in OrderKeys.
  debtor_keys.Text("CO", row_.CO).Text("Branch", DebtorBranch()).Text("Account", row_.Account);
  if (!ReadStoreRows(Select().From("DEBMaster").Where(debtor_keys, kPlainAnd),
                     "SQL Error Getting Vendor Account Data [DEBMaster]:", debtor_, row_))
    return false;
  if (debtor_.Empty()) return FailRow(row_, "No Vendor Account Data Found to Create Payload.");
  payment_method_ = PaymentMethod(SourceRow(debtor_, 0).Text("PayMthd"));
  return true;
}

// Builds the whole payload first, then commits the new line keys, then sends. A bad date thus
// stops the order before anything is stored or sent. If the send fails, the keys stay in
// ORDDetails: a later update uses them again, while a later BEEODA makes new ones.
bool TOrderStatusExchange::UploadOrder(bool new_order) {
  auto r2 = [](double value) { return RoundDecimals(2, value); };
  WorkPart stored;  // line keys and the new order's origin, committed before the send
  double fee = r2(OrderDeliveryValue());
  // Makes a tiny or negative zero a plain 0, so that the exact tests fee != 0 below decide alike
  // whether the fee appears in delivery, charges and aggregateAmount.
  if (std::fabs(fee) <= 1e-16) fee = 0;
  // Built once, before the loop, and shared by the headers. Calling it per header would make new
  // line keys each time and queue further updates of Text4.
  const Json items = BuildOrderItems(new_order, stored);
  Json array = Json::array();
  for (size_t i = 0; i < headers_.RowCount(); ++i) {
    const SourceRow header(headers_, i);
    const std::string reference = header.Text("DocOriginRef");
    // Marks the order as begun in this suite. It joins the line keys in one unit of work, and an
    // update leaves DocOrigin as it was.
    if (new_order) stored.Add(SetByRecID("ORDHeader", "DocOrigin", SessionContext.SuiteCode, header.Whole("RecID")));

    Json delivery = Json::object();
    // An order without a delivery date is sent without the "date" member, while a date that can't
    // be converted fails the row.
    if (!header.Text("DeliveryDate").empty()) {
      std::string date;
      if (!PlatformDateTime(DateForm::kUTC, header.Text("DeliveryDate"), "08:00:00",
                            "DeliveryDate of order " + row_.DocNo, date, row_))
        return false;
      delivery["date"] = date;
    }
    // The store's own branch, as inventory and invoices send it; Branch is the debtors' (shared) branch.
    delivery["deliveryCenterId"] = header.Text("SourceBranch");
    delivery["note"] = header.Text("Notes");
    delivery["type"] = "EXPRESS";
    if (fee != 0) delivery["fee"] = Json::object({{"value", fee}});

    Json generic = Json::object();
    generic["note"] = header.Text("Notes");
    generic["poNumber"] = header.Text("PurchaseOrder");

    Json payment = Json::object();
    payment["paymentMethod"] = payment_method_;
    payment["paymentTerm"] = header.Whole("TermDays");
    payment["billingAddress"] = BillingAddressObj(row_.Account, row_);

    std::string placed;
    // The form of the placement date depends on DocOriginRef, through OrderDateForm, while the
    // delivery date above is asked for in the UTC form.
    if (!PlatformDateTime(OrderDateForm(reference, DateForm::kLocal), header.Text("TranDate"), header.Text("TranTime"),
                          "TranDate of order " + row_.DocNo, placed, row_))
      return false;

    // The two VAT amounts carry the column's text as the number's text.
    const Json vat = NumberLiteral(Trim(header.Text("TotalVAT")), header.Float("TotalVAT"));
    Json summary = Json::object();
    summary["discount"] = header.Float("TotalDiscount");
    summary["subtotal"] = header.Float("TotalExcl");
    summary["taxes"] = Json::array({Json::object({{"id", "VAT"}, {"value", vat}})});
    summary["total"] = header.Float("TotalIncl");
    summary["taxAmount"] = vat;
    if (fee != 0) {
      summary["charges"] =
          Json::array({Json::object({{"id", NewGuid()}, {"type", "DELIVERY_DATE_FEE"}, {"value", fee}})});
      summary["aggregateAmount"] = Json::array({Json::object({{"type", "ORIGINAL_DELIVERY_DATE_FEE"}, {"value", fee}}),
                                                Json::object({{"type", "DELIVERY_DATE_FEE"}, {"value", fee}})});
    }
    summary["dynamicValues"] = Json::object({{"deposit", header.Float("Deposit")}});
    // What the order costs without the delivery fee: a TotalIncl of 115.00 with a fee of 15.00
    // gives 100.00.
    summary["browseSubtotal"] = r2(header.Float("TotalIncl") - fee);

    Json vendor = Json::object();
    vendor["accountId"] = row_.Account;
    vendor["orderNumber"] = row_.DocNo;

    Json order = Json::object();
    if (new_order) order["channel"] = SessionContext.SuiteCode;
    order["delivery"] = delivery;
    order["items"] = items;
    order["orderGenericInfo"] = generic;
    // A new order goes by its local number. An update goes by the platform's number in
    // DocOriginRef, which is then also sent as parentOrderNumber. When an update has no reference,
    // both members are left out and the local number remains in vendor.orderNumber.
    if (new_order)
      order["orderNumber"] = row_.DocNo;
    else if (!reference.empty())
      order["orderNumber"] = reference;
    if (!new_order && !reference.empty()) order["parentOrderNumber"] = reference;
    order["payment"] = payment;
    order["placementDate"] = placed;
    // A new order is announced as PLACED whatever its local status; order_status_ counts here for
    // updates.
    order["status"] = new_order ? "PLACED" : order_status_;
    order["summary"] = summary;
    order["vendor"] = vendor;
    order["invoicing"] = InvoicingObj(debtor_, false);
    array.push_back(Element(order));
  }
  if (!RunUnitOfWork(Database::kStore, {stored}))
    return FailRow(row_, "[" + row_.TxTp + "] - The order's line keys could not be stored; nothing was sent: " +
                             SessionContext.LastError);
  return SendOrders(array, new_order ? "POST" : "PATCH", row_);
}

// Turns lines_ into the item array and adds to keys an update for each line that gets a new key.
// Nothing is written here: the caller must commit keys before it sends the items, or the platform
// would hold keys that the store doesn't know.
Json TOrderStatusExchange::BuildOrderItems(bool new_order, WorkPart& keys) {
  const bool partial = SameText(order_status_, "PARTIAL_DELIVERY");
  Json items = Json::array();
  for (size_t i = 0; i < lines_.RowCount(); ++i) {
    const SourceRow line(lines_, i);
    sld_GetUOMContainer(line.Text("ContainerID"));
    // LookupResults is shared by the lookups, and sld_GetUOMPackage below fills it anew. Whatever
    // is needed of the container, the Flag read for "returnable" included, must be taken before
    // that call.
    const std::string material = LookupResults.Text[1], uom = LookupResults.Text[3];
    const double size = LookupResults.Dbl[1];
    Json container = Json::object();
    // itemSize carries the whole part and size the full value: 0.75 gives 0 and 0.75.
    container["itemSize"] = static_cast<int64_t>(std::trunc(size));
    container["name"] = material;
    container["returnable"] = LookupResults.Flag[1];
    container["size"] = size;
    container["unitOfMeasurement"] = uom;

    // A new order gets fresh keys even where Text4 is filled. An update keeps the key in Text4,
    // which for an imported order is the platform's own item key, and makes one just for lines
    // that have none.
    std::string key = new_order ? "" : line.Text("Text4");
    if (key.empty()) {
      key = NewLineKey();
      keys.Add(SetByRecID("ORDDetails", "Text4", key, line.Whole("RecID")));
    }

    // The package lookup gives counts, name and pack; material and unit are still those of the
    // container, copied above.
    sld_GetUOMPackage(line.Text("PackageID"));
    Json package = Json::object();
    package["itemCount"] = LookupResults.Int[2];
    package["materialType"] = material;
    package["name"] = LookupResults.Text[2];
    package["pack"] = LookupResults.Text[3];
    package["packageId"] = line.Text("PackageID");
    package["returnable"] = false;
    package["unitCount"] = LookupResults.Int[1];
    package["unitOfMeasurement"] = uom;

    Json summary = Json::object();
    summary["basePrice"] = line.Float("BasePrice");
    summary["discount"] = line.Float("LineDiscount");
    summary["originalPrice"] = line.Float("BasePrice");
    summary["price"] = line.Float("PriceExcl");
    summary["subtotal"] = line.Float("LineTotalExcl");
    summary["taxes"] = Json::array({Json::object({{"id", "VAT"}, {"value", line.Float("LineVAT")}})});
    summary["total"] = line.Float("LineTotalIncl");

    const std::string text3 = line.Text("Text3");
    // Later tests outrank earlier ones: a line with FreeLineInd "Y" and StockType "E" becomes
    // EMPTY, but with "REDEEMABLE" in Text3 it becomes REDEEMABLE. TOrderWriter stores the
    // platform's item type in Text3, so an imported line keeps its type; a Text3 outside the four
    // words is ignored.
    std::string type = line.Text("FreeLineInd") == "Y" ? "FREEGOOD" : "REGULAR";
    if (line.Text("StockType") == "E") type = "EMPTY";
    if (text3 == "FREEGOOD" || text3 == "REGULAR" || text3 == "EMPTY" || text3 == "REDEEMABLE") type = text3;

    Json item = Json::object();
    item["container"] = container;
    item["sku"] = line.Text("StockCode");
    item["itemClassification"] = line.Text("Dept");
    item["key"] = key;
    item["measureUnit"] = uom;
    item["package"] = package;
    // A partly delivered order reports what was invoiced, other orders what was ordered. The price
    // and total members come from the same columns either way.
    item["quantity"] = line.Float(partial ? "QtyInvoice" : "Quantity");
    item["summaryItem"] = summary;
    item["type"] = type;
    item["typeOfUnit"] = uom;
    item["vendorItemId"] = line.VendorItemId();
    items.push_back(item);
  }
  return items;
}

// Adds up the transport lines that LoadLocalOrder leaves out; both must use branch parameter 143,
// or the amount would be sent twice or not at all. There is no false to return, so the read is
// made with raise set.
double TOrderStatusExchange::OrderDeliveryValue() {
  SqlRow keys = OrderKeys(row_, "");
  keys.Text("[StockCode]", ModuleParams.Get("BRANCH", 143)).Compare("[StockType]", "<>", "H");
  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             Select("SUM([LineTotalIncl]) AS [LineTotalIncl]").From("ORDDetails").Where(keys, kPlainAnd), rows,
             {.text = "SQL Error Getting Total Order Delivery Value [ORDDetails]:",
              .level = 2,
              .direction = 1,
              .row = &row_,
              .raise = true,
              .separator = ""});
  return rows.Empty() ? 0 : FloatOf(rows, 0, "LineTotalIncl");
}

bool TOrderStatusExchange::DeleteOrder() {
  Json array = Json::array();
  for (size_t i = 0; i < headers_.RowCount(); ++i) {
    const std::string reference = TextOf(headers_, i, "DocOriginRef");
    Json order = Json::object();
    order["reason"] = "Administrative Action";
    order["orderNumber"] = reference;
    order["vendor"] = Json::object({{"orderNumber", reference}});
    array.push_back(Element(order));
  }
  return SendOrders(array, "DELETE", row_);
}

// Finds invoiced orders of the branch whose delivery date has passed and whose debtor has BEESInd
// "Y". UField4 is the mark that keeps an order from being reported again. An order due on the date
// GetServerDate(0) gives is not yet taken.
bool TOrderStatusExchange::ReportDelivered() {
  SqlRow keys;
  keys.Text("T0.[CO]", row_.CO).Text("T0.[SourceBranch]", row_.Branch).Text("T0.[TxTp]", "DEBSOR");
  WhenGiven(keys, "T0.[Account]", row_.Account);
  keys.Text("T0.[Status]", "9")
      .Compare("T0.[DeliveryDate]", "<", GetServerDate(0))
      .Text("T0.[DeliveryMethod]", "REGULAR")
      .Compare("T0.[UField4]", "<>", "DELIVERED");
  WhenGiven(keys, "T0.[DocNo]", row_.DocNo);
  db::ResultSet rows;
  if (!ReadStoreRows(
          Select("T0.[RecID], T0.[DocNo], T0.[DocOriginRef]")
              .From("ORDHeader T0")
              .Join("DEBMaster T1", SameColumns("T1", "T0", {"CO", "Branch", "Account"}).Text("T1.[BEESInd]", "Y"))
              .Where(keys, kPlainAnd)
              .OrderBy("T0.[RecID]"),
          "SQL Error Getting Order Header Data [PatchCompleteOrders]:", rows, row_))
    return false;
  if (rows.Empty()) return FailRow(row_, "[PatchCompleteOrders] No Orders Found to Create Payload.");
  Json array = Json::array();
  // Marks and array are filled in the same pass, so the orders marked are exactly the orders sent.
  WorkPart marks;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    array.push_back(StatusOnly("DELIVERED", TextOf(rows, i, "DocOriginRef")).at(0));
    marks.Add(SetByRecID("ORDHeader", "UField4", "DELIVERED", WholeOf(rows, i, "RecID")));
  }
  // Marked only once the platform has taken them: a failed send reports them again next time.
  if (!SendOrders(array, "PATCH", row_)) return false;
  if (RunUnitOfWork(Database::kStore, {marks})) return true;
  // The platform has the orders by now, but the row still fails. As UField4 is unchanged, the next
  // run picks the same orders and reports them once more.
  return FailRow(row_, "[PatchCompleteOrders] Orders reported DELIVERED (" + row_.ReturnMsg +
                           ") but not marked: " + SessionContext.LastError);
}

// Text1 goes out as it stands, without PlatformStatus, and DocNo serves as the order number, so
// the row's writer must supply the platform's own words and number.
bool TOrderStatusExchange::SendStatus() { return SendOrders(StatusOnly(row_.Text1, row_.DocNo), "PATCH", row_); }

}  // namespace tarvo::bees
