// TOrders: the order exchange between the store database and the platform's
// order service, for the store triggers BEEODG, BEEODA, BEEODU, BEEODD,
// BEEODC and BEEODM (the type compared exactly; any other spelling fails the
// row with TBeesPublisher's text, nothing read or sent). A fresh instance
// serves one row; success sets Status "9".
//
// BEEODG, the download (orders.cpp): a token, then the pending orders
// (orderBy PLACEMENT_DATE, orderStatus PENDING, orderStatusCondition
// INCLUDE, sort ASC, vendorId SYS 216 when set). While the reply says a
// further page exists ("pagination" with hasNext, of the reply or of its
// orders) and its page is not the same orders as the page before, the next
// page is asked for with "page" = 1, 2, ...; a sweep of the pages in which
// orders were confirmed or refused (which leave the pending list and shift
// the pages) is followed by a new sweep from the first page, until a sweep
// takes none (at most kMaxOrderPages requests per row, and at most the time
// budget TARVO_BEES_ORDERS_BUDGET, seconds, default 600: once it is spent the
// download stops after the current order). An order met before in the
// download is not handled again. The reply is read as received (never the
// scrubbed text); an order holding a text with a NUL, or a number that
// cannot be held (orders::ReplyValueError), fails alone with "[CreateOrder]
// Unusable order: member ...". Each order object is read into the
// order model (order_model.h) and then:
//   - no order number: the order fails ("Cannot process order with no order
//     number");
//   - no debtor of the vendor account id (DEBMaster of the login company and
//     debtor branch): "DENIED" is sent and the order is refused (a refusal
//     the platform did not take fails the order);
//   - already written (ORDHeader DEBSOR of the debtor branch and the
//     order's account whose DocOriginRef is the order number, or, for an
//     order this store sent (vendor's number = order number), whose DocNo is
//     that number and DocOrigin the suite code; compared exactly): nothing
//     is written, "PLACED" is sent again;
//   - otherwise the sales order is composed (lines and reservations:
//     order_lines.cpp; header; the debtor's BEESAccountId) and committed in
//     one store unit of work, then "PLACED" is sent. A confirmation that
//     fails leaves the order written; the next download only confirms it.
// An order that fails (a missing order number, a date that is no ISO 8601
// date-time, a quantity that is no number, a missing item or address, a
// statement that cannot be composed or committed, a confirmation the platform
// refused, a statement error while reading) fails alone: nothing of it is
// stored unless it was committed before its confirmation, and the next order
// follows. Outcome: every order written, confirmed again or refused: "9",
// ReturnMsg "Trace #Id:" + the trace of the first order request, APIRequest
// the last confirmation or refusal sent (the request address when none was),
// APIResponse the reply (the replies of several pages joined by CR LF). Any
// order failed, or a page could not be fetched or read: false (Status "2"),
// ReturnMsg "<n> Orders written, <m> failed (<numbers>): <number> - <reason>;
// ..." or the download failure text. A lost link or a lock wait ends the
// download at once (the pass leaves the row open; orders committed stay and
// are only confirmed by the next download).
//
// BEEODA, BEEODU, BEEODD (order_status.cpp): the ORDHeader DEBSOR order of
// CO, Branch (as SourceBranch), Account and DocNo with its lines (not the
// transport item BRANCH 143, not stock type 'H') and its debtor; BEEODA
// POSTs it as a new order (status PLACED, new line keys), BEEODU PATCHes its
// current state (the local status mapped), BEEODD DELETEs it.
// placementDate is TranDate and TranTime with the machine's offset, or, for
// an order downloaded from the platform (one with a DocOriginRef, which
// holds the platform's UTC time), that time in UTC unchanged; taxes[0].value
// and taxAmount carry TotalVAT's text as the number's text. Line keys (and
// BEEODA's DocOrigin) are committed before the send in one unit of work; a
// failed commit fails the row and nothing is sent.
// BEEODC: PATCHes "DELIVERED" for the invoiced REGULAR deliveries of CO,
// Branch (Account, DocNo when given) whose delivery date has passed and that
// were not reported yet; UField4 "DELIVERED" is set only after the platform
// accepted them.
// BEEODM: PATCHes the status Text1 for the order number DocNo.
// Sends: token failure "Failed to Generate Access Token for Orders: ", send
// failures "Update Order Failed: ", "Create Order Failed: ", "Orders Delete
// Failed: ", each + the client's text; success "Trace #Id:" + trace, the
// payload in APIRequest, the reply in APIResponse (SendToPlatform).
//
// Values read from the platform reach SQL only through QuotedStr.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bees/commerce_support.h"
#include "bees/order_model.h"
#include "bees/publisher.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/toolkit.h"

namespace tarvo {
class TDocDetails;
}

namespace tarvo::bees {

// Transitional: the order exchange's reads and dates still answer the store
// pass's record by name.
inline bool ReadStoreRows(const std::string& sql, const std::string& read_error, db::ResultSet& rows,
                          int direction = 1) {
  return ReadStoreRows(sql, read_error, rows, LocalTrigger, direction);
}
inline bool PlatformDateTime(DateForm form, std::string_view date, std::string_view time, const std::string& what,
                             std::string& text) {
  return PlatformDateTime(form, date, time, what, text, LocalTrigger);
}

inline constexpr int kMaxOrderPages = 20;

// The working fields of one local sales order: the header and the line being
// written. Reset for every order.
struct TOrderWork {
  std::string zTxTp, zTillNo, zDocNo, zAccount, zTranDate, zTranTime, zWH, zDeliveryMethod, zDeliveryDate;
  int64_t zDetaillines = 0;
  double zTotalDiscount = 0, zTotalVAT = 0, zTotalExcl = 0, zTotalIncl = 0, zTotalTaxable = 0, zTotalExempt = 0;
  double zTotalCostExcl = 0, zTotalCostIncl = 0, zFinalTotal = 0, zProfit = 0;
  double zTotalWeight = 0, zCases = 0, zPallets = 0, zTransport = 0, zDimensions = 0;
  double zPaid = 0, zCash = 0, zCheques = 0, zCreditCards = 0, zWallets = 0, zTransfers = 0, zVouchers = 0;
  std::string zOrderStatus;
  // The line.
  std::string zDStockCode, zDLinkCode, zDDescription1, zDDescription2, zDStockType, zDStatus, zDBarcode, zDDeptCode,
      zDSubDept, zDVATCode, zDSerialTrack, zDPriceCode, zDTileItem, zDTileSize, zDTileGrade, zDVariant, zDSaleGroup,
      zDPackSize, zDDispatchItem, zFreeLineInd;
  int64_t zDUnits = 0, zDCasePall = 0, zDPackCase = 0, zDSellDecimal = 0, zDQtyDecimal = 0, zDLineNo = 0,
          zDCostDecimal = 0, zDDispatchID = 0;
  double zDCostExcl = 0, zDCostIncl = 0, zDRebateAmnt = 0, zDSqmbox = 0, zDNoOfBox = 0, zOnhand = 0,
         zDItemLength = 0, zDItemBreadth = 0, zDItemHeight = 0, zDAvgCostExcl = 0, zDAvgCostIncl = 0,
         zDRebAvgAmnt = 0, zDWeight = 0, zDDimensions = 0, zDVATRate = 0, zDQuantity = 0, zDLinkQty = 0,
         zDCases = 0, zDPalettes = 0, zDPrice = 0, zDPriceExcl = 0, zDPriceIncl = 0, zDLineTotal = 0,
         zDLineTotalExcl = 0, zDLineTotalIncl = 0, zDLineVAT = 0, zDProfit = 0, zDTotalCostExcl = 0,
         zDTotalCostIncl = 0;
  int64_t zDKitUnits = 0;
  std::string zDKitStockType, zDKitOnlineRange;
  // Debtor values of an upload.
  std::string zLegalName, zDisplayName, zVATNumber, zPaymentMethod;
  // The order has been committed in this download.
  bool zCommitted = false;
};

class TOrders : public TBeesPublisher, public orders::TOrderModel, protected TOrderWork {
 public:
  // The ISO 8601 date-time iso (yyyy-mm-ddThh:mm:ss, fraction and zone
  // optional: Z, +hh:mm, -hh:mm, +hhmm, +hh; none is UTC) in UTC as
  // "yyyy/mm/dd" and "hh:mm:ss"; false, date and time untouched, for any
  // other text.
  static bool SplitISODateTime(std::string_view iso, std::string& date, std::string& time);
  // 32 lower-case hexadecimal digits of a new version-4 identifier.
  static std::string NewGuid();
  // A new line key: a GUID as 8-4-4-4-12 upper-case hexadecimal digits.
  static std::string NewLineKey();

 protected:
  std::string Name() const override { return "TOrders"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override { return true; }
  bool BuildPayload(const PublisherCode&, Json&) override { return true; }
  void CloseQueries() override;
  bool Serve(const PublisherCode& code, const BeesOperation& op) override;

 private:
  enum class OrderEnd { kWritten, kConfirmedAgain, kRefused, kFailed };
  struct Download;

  // The send of every operation; verb "PATCH", "POST" or "DELETE".
  bool SendOrders(const Json& array, const std::string& verb);
  // The billing address of account, as the platform takes it; raises on a
  // statement error after putting its text into ReturnMsg.
  Json BillingAddressObj(const std::string& account);
  // The debtor's invoicing object (zDebtor): legal and display name, e-mail,
  // phones (download: cell phone and telephone always, Telephone2 when
  // given; upload: each when given) and the VAT number when given.
  Json InvoicingObj(bool download) const;

  // ---- download (orders.cpp)
  bool DownloadOrders();
  // False for a reply that is no JSON object with an "orders" array.
  bool ParseOrders(const std::string& reply, Download& download);
  OrderEnd CreateOrder(const Json& order);
  // Composes and commits a new order (the model's) as a local sales order;
  // confirmation is composed before the commit.
  bool WriteOrder(const Json& order, Json& confirmation);
  bool GetDebtor(bool& refused);
  bool VerifySalesOrder(bool& exists);
  bool WriteORDHeader();
  // The "PLACED" confirmation of the order (ConfirmOrderPlaced sends it).
  Json ConfirmationPayload();

  // ---- lines and reservations (order_lines.cpp)
  bool WriteORDDetails();
  bool CreateOrderLines();
  void LineAmounts();  // costs, profit, rebates, weight, dimensions, cases, pallets, boxes
  void AddLineToTotals();
  int64_t NextDispatchID();
  void FillLine(TDocDetails& line, bool transport);
  bool GetStockData(const std::string& transport);
  bool GetKitStockData(const std::string& stock_code, const std::string& link_code);
  bool UpdateSalesOrderQty();
  bool UpdateKitSalesOrderQty();
  bool WriteReservations();
  // What the open sales orders, this order's lines included, hold of an
  // item in a warehouse (order_lines.cpp).
  bool ReservedQuantity(const std::string& stock_code, const std::string& wh, int64_t digits, double& quantity);
  void QueueReservation(const std::string& stock_code, const std::string& wh, int64_t qty_decimal);
  void QueueInventoryTrigger(const std::string& stock_code, const std::string& stock_type,
                             const std::string& link_code);
  bool WriteBEESTrigger(const std::string& txtp, const std::string& stock_code, const std::string& stock_type,
                        const std::string& link_code);

  // ---- status exchange (order_status.cpp)
  bool LoadLocalOrder();
  bool UploadNewOrder();
  bool UploadOrderUpdate();
  bool UploadOrder(bool new_order);
  bool DeleteBEESOrder();
  bool PatchCompleteOrders();
  bool PatchOrderStatus();
  Json BuildOrderItems(bool new_order, WorkPart& keys);
  double GetOrderDeliveryValue();

  // Rows of the order in hand.
  db::ResultSet zDebtor, zBilling, zShipping, zHeaders, zLines;
  // The statements of the order being written.
  WorkPart zBatch;
  // What the order's lines hold of each item and warehouse, in units (upper-
  // cased stock code + "|" + warehouse), and what they reserve.
  std::map<std::string, double> zDemand;
  struct Reservation {
    std::string stock_code, wh;
    int64_t qty_decimal;
  };
  std::vector<Reservation> zReservations;
  struct InventoryItem {
    std::string stock_code, stock_type, link_code;
  };
  std::vector<InventoryItem> zInventoryItems;
  // The raw JSON of the order's items that are objects, in model order.
  std::vector<const Json*> zRawItems;
};

}  // namespace tarvo::bees
