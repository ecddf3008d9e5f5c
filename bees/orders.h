// The order exchange between the store database and the platform's order
// service, for the store triggers BEEODG, BEEODA, BEEODU, BEEODD, BEEODC and
// BEEODM, in three classes that share no fields:
//
//   TOrderDownload        BEEODG: fetches the pending orders page by page,
//                         decides each order's outcome and confirms it
//                         (orders.cpp);
//   TOrderWriter          writes one platform order as a local sales order
//                         with its lines, reservations and availability rows
//                         (order_writer.cpp);
//   TOrderStatusExchange  BEEODA, BEEODU, BEEODD, BEEODC, BEEODM: sends the
//                         store's orders and their changes (order_status.cpp).
//
// TOrders is the one registered publisher: it checks the row's TxTp
// (compared exactly; any other spelling fails the row with TBeesPublisher's
// text, nothing read or sent) and hands the row to the class of its code. A
// fresh instance serves one row; success sets Status "9". Each class is
// given the row it serves and writes its texts there; none reads a trigger
// record of its own. Values read from the platform reach SQL only through
// QuotedStr.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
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

inline constexpr int kMaxOrderPages = 20;

// ---- shared steps (orders.cpp) ------------------------------------------------------

// Sends the order array with verb "PATCH" (UpdateOrders), "POST"
// (CreateOrders) or "DELETE" (DeleteOrders) through SendToPlatform: token
// failure "Failed to Generate Access Token for Orders: ", send failures
// "Update Order Failed: ", "Create Order Failed: ", "Orders Delete Failed: ",
// each + the client's text; success "Trace #Id:" + trace, the payload in
// APIRequest, the reply in APIResponse. Another verb fails row.
bool SendOrders(const Json& array, const std::string& verb, TTriggerRecord& row);

// A name in double quotes, as the order texts write it.
std::string Quoted(const std::string& text);

// The billing address (DEBMstAddresses of row.CO, the debtor branch and
// account, BillingAddr "Y") as the platform takes it; an empty object when
// there is none. A statement error or a failure to build it is put into
// row's ReturnMsg and raised.
Json BillingAddressObj(const std::string& account, TTriggerRecord& row);

// The invoicing object of the debtor's DEBMaster row: legal and display
// name, e-mail, phones (download: cell phone and telephone always,
// Telephone2 when given; upload: each when given) and the VAT number when
// given.
Json InvoicingObj(const db::ResultSet& debtor, bool download);

// ---- TOrderWriter (order_writer.cpp) ------------------------------------------------

// The debtor an order is written for: its DEBMaster row and its billing and
// shipping addresses (DEBMstAddresses), each one row.
struct OrderDebtor {
  db::ResultSet master, billing, shipping;
};

// What the writer is given of one order: the order model, the order object
// as received (its items' "quantity" is checked there), the vendor account
// id and the debtor of that account.
struct OrderToWrite {
  const orders::TOrderModel& order;
  const Json& raw;
  const std::string& account;
  const OrderDebtor& debtor;
};

// Writes one platform order as a DEBSOR sales order of the login company and
// the debtor branch, dated by audit.createAt in UTC (audit.updateAt, when
// given, as its DTO date and time; either one no ISO 8601 date-time fails
// the order), numbered by the next DEBSOR document number.
//
// Compose puts every statement of the order into one unit of work, nothing
// stored yet:
//   - one ORDDetails line per item (an item without vendorItemId fails the
//     order; an EMPTY item with a zero total is skipped; a quantity that is
//     no JSON number fails it), priced from the item's own amounts and
//     costed from STKMaster (a missing item fails it); a delivery fee adds a
//     transport line (BRANCH 143, which must be set);
//   - the reservations: each item an item line reserves (not of stock type
//     K, X or M) and each component of a kit line (not of type M or X) gets
//     STKBalance.SalesOrder of the line's warehouse set to what the open
//     sales orders hold of it once this order is stored:
//       R(QtyDecimal, open(item) + Σ over the kits K that hold the item:
//                     open(K) × R(QtyDecimal, KitUnits × KitQty))
//     where open(x) is sk_CalcSalesOrderQty(x, warehouse) plus what this
//     order's lines hold of x in that warehouse (Quantity × Units; none when
//     negative). Each item whose reservation is set gets one BEEINA SvrTrig
//     row, and a kit with components one for itself, so the inventory
//     publisher sends the changed availability;
//   - the ORDHeader (SourceBranch row.Branch, DocOrigin the channel,
//     DocOriginRef the order number) and the debtor's BEESAccountId when the
//     order names one.
// It gives true and the document number, or false with the reason in row's
// ReturnMsg. Commit then runs the unit of work on the store database; false
// (ReturnMsg "[CreateOrder] SQL commit error creating sales order. Reason:
// " + the database's reason) stores nothing.
class TOrderWriter {
 public:
  TOrderWriter(const OrderToWrite& order, TTriggerRecord& row) : in_(order), row_(row) {}

  bool Compose(std::string& doc_no);
  bool Commit();

 private:
  struct Line;
  // What the written lines add up to for the header.
  struct Totals {
    int64_t detail_lines = 0;
    double cost_excl = 0, cost_incl = 0, profit = 0, weight = 0, cases = 0, pallets = 0, dimensions = 0;
    double last_vat_rate = 0;  // of the last line written
  };
  struct Reservation {
    std::string stock_code, wh;
    int64_t qty_decimal;
  };
  struct InventoryItem {
    std::string stock_code, stock_type, link_code;
  };

  bool WriteItemLines();
  bool WriteTransportLine();
  bool ReadStock(const std::string& stock_code, const std::string& link_code, Line& line);
  void LineAmounts(Line& line) const;
  void AddToTotals(const Line& line);
  void FillLine(const Line& line, bool transport, TDocDetails& d) const;
  bool QueueReservations(const Line& line);
  bool QueueKitReservations(const Line& line);
  void QueueReservation(const std::string& stock_code, const std::string& wh, int64_t qty_decimal);
  void QueueInventoryTrigger(const std::string& stock_code, const std::string& stock_type,
                             const std::string& link_code);
  // What the open sales orders, this order's lines included, hold of an
  // item in a warehouse.
  bool ReservedQuantity(const Reservation& item, double& quantity);
  bool WriteReservations();
  bool WriteInventoryTrigger(const InventoryItem& item);
  bool WriteHeader();

  const OrderToWrite in_;  // a copy: the caller may hand a temporary
  TTriggerRecord& row_;
  std::string doc_no_, tran_date_, tran_time_;
  double transport_ = 0;  // the delivery fee
  int64_t line_no_ = 0;
  Totals totals_;
  WorkPart batch_;
  // What the order's lines hold of each item and warehouse, in units (upper-
  // cased stock code + "|" + warehouse), and what they reserve.
  std::map<std::string, double> demand_;
  std::vector<Reservation> reservations_;
  std::vector<InventoryItem> inventory_items_;
};

// ---- TOrderDownload (orders.cpp) ----------------------------------------------------

// BEEODG: a token, then the pending orders (orderBy PLACEMENT_DATE,
// orderStatus PENDING, orderStatusCondition INCLUDE, sort ASC, vendorId SYS
// 216 when set). While the reply says a further page exists ("pagination"
// with hasNext, of the reply or of its orders) and its page is not the same
// orders as the page before, the next page is asked for with "page" = 1, 2,
// ...; a sweep of the pages in which orders were confirmed or refused (which
// leave the pending list and shift the pages) is followed by a new sweep
// from the first page, until a sweep takes none (at most kMaxOrderPages
// requests per row, and at most the time budget TARVO_BEES_ORDERS_BUDGET,
// seconds, default 600: once it is spent the download stops after the
// current order; Stop, polled while a reply is read, leaves the row open).
// An order met before in the download (the same number in the same account)
// is not handled again.
// The reply is read as received (never the scrubbed text); an order holding
// a text with a NUL, or a number that cannot be held
// (orders::ReplyValueError), fails alone with "[CreateOrder] Unusable order:
// member ..."; so does an order of more values or levels than the reader
// builds ("the order holds more than 100000 values"). Each order object is read into the order model
// (order_model.h) and then:
//   - no order number: the order fails ("Cannot process order with no order
//     number");
//   - no debtor of the vendor account id (DEBMaster of the login company and
//     debtor branch): "DENIED" is sent and the order is refused (a refusal
//     the platform did not take fails the order);
//   - already written (ORDHeader DEBSOR of the debtor branch, the row's
//     branch as SourceBranch and the order's account whose DocOriginRef is
//     the order number, or, for an order this store sent (vendor's number =
//     order number), whose DocNo is
//     that number and DocOrigin the suite code; compared exactly): nothing
//     is written, "PLACED" is sent again;
//   - otherwise TOrderWriter composes the order, the "PLACED" confirmation
//     is composed, the writer commits, then the confirmation is sent. A
//     confirmation that fails leaves the order written; the next download
//     only confirms it.
// An order that fails (a missing order number, a date that is no ISO 8601
// date-time, a quantity that is no number, a missing item or address, a
// statement that cannot be composed or committed, a confirmation the platform
// refused, a statement error while reading) fails alone: nothing of it is
// stored unless it was committed before its confirmation, and the next order
// follows.
// Run's outcome, written to the row: every order written, confirmed again or
// refused: true, ReturnMsg "Trace #Id:" + the trace of the first order
// request, APIRequest the last confirmation or refusal sent (the request
// address when none was), APIResponse the reply (the replies of several
// pages joined by CR LF). Any order failed, or a page could not be fetched
// or read: false, ReturnMsg "<n> Orders written, <m> failed (<numbers>):
// <number> - <reason>; ..." or the download failure text. A lost link or a
// lock wait ends the download at once by raising (the pass leaves the row
// open; orders committed stay and are only confirmed by the next download).
class TOrderDownload {
 public:
  explicit TOrderDownload(TTriggerRecord& row) : row_(row) {}

  bool Run();

 private:
  enum class OrderEnd { kWritten, kConfirmedAgain, kRefused, kFailed };
  // What became of one order.
  struct Outcome {
    OrderEnd end = OrderEnd::kFailed;
    bool committed = false;  // written in this download
    std::string doc_no;      // the local order's number, once known
  };

  // The order numbers of a page, as a digest: pages of the same numbers in
  // the same order are equal.
  struct PageDigest {
    uint64_t hash = 14695981039346656037ULL;
    size_t count = 0;
    void Add(const std::string& number) {
      for (unsigned char c : number + '\x1F') hash = (hash ^ c) * 1099511628211ULL;
      ++count;
    }
    bool operator==(const PageDigest&) const = default;
  };
  // The row names this many failed orders at most; the log names each.
  static constexpr size_t kNamedFailures = 50;

  // Reads one page (order_reply.h: no tree of the whole reply) and handles
  // its orders; false for a reply that is no JSON object with an "orders"
  // array (the reason in reply_error_).
  bool ReadPage(const std::string& reply);
  void HandleElement(size_t position, const Json& element, const std::string& too_large);
  void HandleOrder(const orders::TOrderModel& order, const Json& raw, Outcome& outcome);
  // Polled while a reply is read: runs the window's events, and is false
  // once the service stops (an outage noted: the row stays open) or, after
  // the row's first order, once the time budget is spent.
  bool GoOn();

  TTriggerRecord& row_;
  // What the download has met so far.
  std::set<std::pair<std::string, std::string>> seen_;  // account and order number of each order handled
  int64_t handled_ = 0, written_ = 0, confirmed_again_ = 0, refused_ = 0, failed_count_ = 0;
  std::vector<std::string> failed_;                    // "<number>" (or "#<position>") per failed order named
  std::vector<std::string> failures_;                  // the same with its reason
  std::string last_sent_;                              // APIRequest of the last send the platform took
  std::string reply_error_;                            // why a reply could not be read
  std::chrono::steady_clock::time_point next_events_;  // when the window's events run next
  // The page read.
  bool has_next_ = false;                           // it says another follows
  PageDigest page_;                                 // its order numbers
  size_t taken_ = 0;                                // its orders that left the pending list
  bool first_sweep_ = true;                         // orders without a number are met in the first sweep only
  std::chrono::steady_clock::time_point deadline_;  // the row's time budget ends
  bool out_of_time_ = false;                        // the budget was spent: no further order
};

// ---- TOrderStatusExchange (order_status.cpp) ---------------------------------------

// BEEODA, BEEODU, BEEODD: the ORDHeader DEBSOR order of row.CO, row.Branch
// (as SourceBranch), row.Account and row.DocNo with its lines (not the
// transport item BRANCH 143, not stock type 'H') and its debtor; BEEODA
// POSTs it as a new order (status PLACED, new line keys), BEEODU PATCHes its
// current state (the local status mapped), BEEODD DELETEs it; the delivery
// centre is the order's SourceBranch (the store), not its (debtor) branch.
// placementDate is TranDate and TranTime with the machine's offset, or, for
// an order downloaded from the platform (one with a DocOriginRef, which
// holds the platform's UTC time), that time in UTC unchanged; taxes[0].value
// and taxAmount carry TotalVAT's text as the number's text. Line keys (and
// BEEODA's DocOrigin) are committed before the send in one unit of work; a
// failed commit fails the row and nothing is sent.
// BEEODC: PATCHes "DELIVERED" for the invoiced REGULAR deliveries of row.CO,
// row.Branch (row.Account, row.DocNo when given) whose delivery date has
// passed and that were not reported yet; UField4 "DELIVERED" is set only
// after the platform accepted them.
// BEEODM: PATCHes the status row.Text1 for the order number row.DocNo.
// Run(txtp) gives true when the platform took the send (SendOrders' texts),
// false with the reason in the row.
class TOrderStatusExchange {
 public:
  explicit TOrderStatusExchange(TTriggerRecord& row) : row_(row) {}

  bool Run(const std::string& txtp);

 private:
  bool LoadLocalOrder();
  bool UploadOrder(bool new_order);
  bool DeleteOrder();
  bool ReportDelivered();
  bool SendStatus();
  Json BuildOrderItems(bool new_order, WorkPart& keys);
  double OrderDeliveryValue();

  TTriggerRecord& row_;
  // The local order: its headers, lines and debtor.
  db::ResultSet headers_, lines_, debtor_;
  std::string order_status_;    // the platform's status of the order
  std::string payment_method_;  // the platform's payment method of the debtor
};

// ---- the registered publisher (orders.cpp) ------------------------------------------

class TOrders : public TBeesPublisher {
 protected:
  std::string Name() const override { return "TOrders"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override { return true; }
  bool BuildPayload(const PublisherCode&, Json&) override { return true; }
  bool Serve(const PublisherCode& code, const BeesOperation& op) override;
};

}  // namespace tarvo::bees
