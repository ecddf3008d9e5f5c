/*
 * Sends an invoice to the platform, or reopens one, and afterwards queues an update of the sales
 * order behind it. GetSourceData loads the header, lines, debtor and, if there is one, the order;
 * BuildPayload reads these members. While the create payload is built, the order updates are only
 * collected in zOrderUpdates. Process writes them to the store once the base class reports
 * success, so a failed send leaves no order update behind.
 */
#include "bees/invoices.h"

#include "bees/commerce_support.h"
#include "bees/json_text.h"
#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::bees {

namespace {

constexpr const char* kTriggerFailure = "[WriteOrderUpdateTrigger] Failed to Write Sales Order Update Trigger: ";

// CO, SourceBranch, TxTp, Account and DocNo of the invoice, as prefix.column.
SqlRow InvoiceKeys(const TTriggerRecord& trig, const std::string& prefix) {
  // The invoice's own document type comes from the trigger's Text1, because the trigger's TxTp
  // holds the publisher code, such as BEEIVA. The prefix is empty for the header table read alone
  // and "T0." for the joined lines.
  SqlRow keys;
  keys.Text(prefix + "[CO]", trig.CO)
      .Text(prefix + "[SourceBranch]", trig.Branch)
      .Text(prefix + "[TxTp]", trig.Text1)
      .Text(prefix + "[Account]", trig.Account)
      .Text(prefix + "[DocNo]", trig.DocNo);
  return keys;
}

// Shared by create and reopen so that both name the invoice by the same account and number; a
// create adds the order number to it.
Json Vendor(const TTriggerRecord& trig) {
  Json vendor = Json::object();
  vendor["accountId"] = trig.Account;
  vendor["invoiceId"] = trig.DocNo;
  return vendor;
}

}  // namespace

const std::vector<PublisherCode>& TInvoices::Codes() const {
  static const std::string kToken = "Failed to Generate Access Token for Invoices: ";
  static const std::vector<PublisherCode> kCodes = {
      {"BEEIVA", "CreateInvoices", {kToken, "Creating Invoices Failed: "}},
      {"BEEIVU", "UpdateInvoices", {kToken, "Updating Invoices Failed: "}},
  };
  return kCodes;
}

bool TInvoices::Process(TTriggerRecord& row) {
  // Must be cleared before the base class runs: updates left over from an earlier row would
  // otherwise be written along with this one's.
  zOrderUpdates = WorkPart{};
  return TBeesPublisher::Process(row) && WriteOrderUpdateTriggers(row);
}

// The reads stop at the first failure, and their order matters: ValidateSalesOrder comes last
// because it takes the order's type and number from the first row of zHeader.
bool TInvoices::GetSourceData() {
  const TTriggerRecord& trig = Row();
  SqlRow debtor_keys(SqlRow::kBracketed);
  debtor_keys.Text("CO", trig.CO).Text("Branch", DebtorBranch()).Text("Account", trig.Account);
  SqlRow line_keys = InvoiceKeys(trig, "T0.");
  // Lines of stock type H are left out here, so they are missing from both the items and the
  // itemsQuantity of the payload.
  line_keys.Compare("T0.[StockType]", "<>", "H");
  return ReadSource(Select().From("DOCHeader").Where(InvoiceKeys(trig, ""), kPlainAnd),
                    "SQL Error Getting Order Header Data [ORDHeader]:", "No Invoices Found to Create Payload.",
                    zHeader) &&
         ReadSource(LinesWithItems("DOCDetails").Where(line_keys, kPlainAnd).OrderBy("T0.[RecID]"),
                    "SQL Error Getting Order Details Lines Data [ORDDetails]:",
                    "No Invoice Details Lines Found to Invoices Payload.", zLines) &&
         ReadSource(Select().From("DEBMaster").Where(debtor_keys, kPlainAnd),
                    "SQL Error Getting Vendor Account Data [DEBMaster]:",
                    "No Vendor Account Data Found to Create Payload.", zDebtor) &&
         ValidateSalesOrder();
}

// Loads the order that the invoice was made from into zOrder. An invoice without such an order is
// no error: zOrder stays empty and the create payload goes out without the order fields. Only a
// failed read fails the row.
bool TInvoices::ValidateSalesOrder() {
  TTriggerRecord& trig = Row();
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO)
      .Text("Branch", DebtorBranch())
      .Text("SourceBranch", trig.Branch)
      .Text("Account", trig.Account)
      .Text("TxTp", TextOf(zHeader, 0, "BaseType"))
      .Text("DocNo", TextOf(zHeader, 0, "BaseRef"));
  return ReadStoreRows(Select().From("ORDHeader").Where(keys, kPlainAnd),
                       "[ValidateSalesOrder] SQL Error Reading ORDHeader: ", zOrder, trig, 0);
}

// A reopen carries just the status and the vendor block, once per header row. It passes through
// the same reads as a create, so it also fails when the invoice's lines or debtor are missing, and
// it queues no order update.
bool TInvoices::BuildPayload(const PublisherCode& code, Json& payload) {
  if (code.txtp == "BEEIVA") return BuildCreatePayload(payload);
  payload = Json::array();
  for (size_t i = 0; i < zHeader.RowCount(); ++i) {
    Json reopen = Json::object();
    reopen["status"] = "OPEN";
    reopen["vendor"] = Vendor(Row());
    payload.push_back(reopen);
  }
  return true;
}

// Dates are converted before the fields are filled, and any that cannot be converted fails the
// row. The order date is looked at only when an order was found; the form in which it is read
// depends on the order's DocOriginRef.
bool TInvoices::BuildCreatePayload(Json& payload) {
  TTriggerRecord& trig = Row();
  const bool found = !zOrder.Empty();
  std::string now, order_date;
  if (!PlatformDateTime(DateForm::kUTC, GetServerDate(0), GetTimeStr(), "the processing date", now, trig)) return false;
  if (found &&
      !PlatformDateTime(OrderDateForm(TextOf(zOrder, 0, "DocOriginRef"), DateForm::kUTC), TextOf(zOrder, 0, "TranDate"),
                        TextOf(zOrder, 0, "TranTime"), "TranDate of sales order", order_date, trig))
    return false;
  // Built once and repeated in each invoice, since the lines were selected by the same keys as the
  // headers.
  const Json items = BuildInvoiceItems();
  payload = Json::array();
  for (size_t i = 0; i < zHeader.RowCount(); ++i) {
    SourceRow header(zHeader, i);
    std::string invoiced, due;
    // PaymentDate is combined with the invoice's own TranTime. On a machine two hours ahead of
    // UTC, a payment date of 2025/04/30 with the time 14:05:00 gives 2025-04-30T12:05:00Z.
    if (!PlatformDateTime(DateForm::kUTC, header.Text("TranDate"), header.Text("TranTime"),
                          "TranDate of invoice " + trig.DocNo, invoiced, trig) ||
        !PlatformDateTime(DateForm::kUTC, header.Text("PaymentDate"), header.Text("TranTime"),
                          "PaymentDate of invoice " + trig.DocNo, due, trig))
      return false;
    Json tax = Json::object();
    tax["taxId"] = "VAT";
    tax["taxAmount"] = header.Float("TotalVAT");
    Json vendor = Vendor(trig);
    if (found) vendor["orderNumber"] = TextOf(zOrder, 0, "DocNo");

    Json invoice = Json::object();
    invoice["acceptLanguage"] = "en-ZA";
    // The order's origin takes precedence; the invoice's own DocOrigin counts only when no order
    // was found.
    invoice["channel"] = found ? TextOf(zOrder, 0, "DocOrigin") : header.Text("DocOrigin");
    invoice["customerInvoiceNumber"] = trig.DocNo;
    invoice["date"] = now;
    invoice["invoicedDate"] = invoiced;
    invoice["deleted"] = false;
    invoice["deliveryCenterId"] = trig.Branch;
    invoice["deposit"] = header.Float("Deposit");
    invoice["discount"] = header.Float("TotalDiscount");
    invoice["dueDate"] = due;
    invoice["fileAvailable"] = false;
    invoice["items"] = items;
    // Counts lines, not units: two lines with quantities 10 and 5 give 2.
    invoice["itemsQuantity"] = zLines.RowCount();
    if (found) {
      invoice["orderDate"] = order_date;
      invoice["orderId"] = TextOf(zOrder, 0, "DocOriginRef");
    }
    invoice["paymentTerm"] = header.Whole("TermDays");
    invoice["paymentType"] = TextOf(zDebtor, 0, "PayMthd");
    invoice["poNumber"] = header.Text("PurchaseOrder");
    invoice["status"] = "CLOSED";
    invoice["subtotal"] = header.Float("TotalExcl");
    invoice["tax"] = header.Float("TotalVAT");
    // The platform gets the VAT twice, as the plain tax total and as the single entry of this
    // list; both come from TotalVAT and so agree.
    invoice["taxes"] = Json::array({tax});
    invoice["total"] = header.Float("TotalIncl");
    invoice["vendor"] = vendor;
    payload.push_back(invoice);
    // The test is on the invoice's reference, not on whether the order was found. Nothing is
    // written yet, but a failure here stops the payload, so the invoice is not sent.
    if (!header.Text("BaseRef").empty() && !PrepareOrderUpdateTrigger(i)) return false;
  }
  return true;
}

Json TInvoices::BuildInvoiceItems() {
  Json items = Json::array();
  for (size_t i = 0; i < zLines.RowCount(); ++i) {
    SourceRow line(zLines, i);
    // The lookup leaves its result in the shared LookupResults, so the unit is copied out at once,
    // before another lookup can replace it. An unknown container gives an empty unit and does not
    // fail the invoice.
    const std::string unit = sld_GetUOMContainer(line.Text("ContainerID")) ? LookupResults.Text[3] : std::string();
    Json tax = Json::object();
    tax["taxAmount"] = line.Float("LineVAT");
    tax["taxId"] = "VAT";
    Json package = Json::object();
    package["unitOfMeasurement"] = unit;

    Json item = Json::object();
    item["sku"] = line.Text("StockCode");
    item["itemClassification"] = line.Text("Dept");
    // The line's RecID serves as the item key, which keeps two lines of the same stock code apart.
    item["key"] = IntToStr(line.Whole("RecID"));
    item["measureUnit"] = unit;
    item["discount"] = line.Float("LineDiscount");
    item["freeGood"] = line.Text("FreeLineInd") == "Y";
    item["price"] = line.Float("PriceExcl");
    item["quantity"] = line.Float("Quantity");
    item["subtotal"] = line.Float("LineTotalExcl");
    item["tax"] = line.Float("LineVAT");
    item["taxes"] = Json::array({tax});
    item["package"] = package;
    item["total"] = line.Float("LineTotalIncl");
    item["vendorItemId"] = line.VendorItemId();
    items.push_back(item);
  }
  return items;
}

// Queues a BEEODU row for the order behind one invoice header, unless the same request is waiting
// already. The order's number goes into DocNo and its type into Text1; the search below must use
// the same columns as the new row, or duplicates would go unnoticed.
bool TInvoices::PrepareOrderUpdateTrigger(size_t header) {
  TTriggerRecord& trig = Row();
  const SourceRow row(zHeader, header);
  SqlRow waiting(SqlRow::kBracketed);
  // Only rows with status "0" count as waiting, so an update in any other state does not hold back
  // a new one.
  waiting.Text("Status", "0")
      .Text("CO", trig.CO)
      .Text("Branch", trig.Branch)
      .Text("TxTp", "BEEODU")
      .Text("Account", trig.Account)
      .Text("DocNo", row.Text("BaseRef"))
      .Text("Text1", row.Text("BaseType"));
  db::ResultSet open;
  if (!ReadStoreRows(Select("[RecID]").From("SvrTrig").WithoutNoLock().Where(waiting, kPlainAnd),
                     "[WriteOrderUpdateTrigger] SQL Error Reading SvrTrig: ", open, trig, 0))
    return false;
  if (!open.Empty()) return true;  // the order exchange will send the order anyway

  // Adds the insert to zOrderUpdates and does not run it; WriteOrderUpdateTriggers does so after
  // the send.
  return AddStoreTrigger(
      [&](TSvrTrig& trigger) {
        trigger.CO = trig.CO;
        trigger.Branch = trig.Branch;
        trigger.TxTp = "BEEODU";
        trigger.Account = trig.Account;
        trigger.DocNo = row.Text("BaseRef");
        trigger.Text1 = row.Text("BaseType");
      },
      zOrderUpdates, trig, kTriggerFailure, 0);
}

// Runs after the send, when the invoice can no longer be taken back by undoing a database change.
// A failure therefore marks the row as failed but keeps the send's ReturnMsg in the text, which
// shows that it is the order update that is missing and not the invoice.
bool TInvoices::WriteOrderUpdateTriggers(TTriggerRecord& row) {
  if (RunUnitOfWork(Database::kStore, {zOrderUpdates})) return true;
  // The platform has the invoice; the row says so and why the order was not told.
  return FailRow(row,
                 "[WriteOrderUpdateTrigger] Invoice sent (" + row.ReturnMsg +
                     ") but Failed to Write Sales Order Update Trigger: " + SessionContext.LastError,
                 2, 0);
}

}  // namespace tarvo::bees
