// The order status exchange (BEEODA, BEEODU, BEEODD, BEEODC, BEEODM) through
// the store pass against the test platform: what each type sends, what it
// stores, and what a refused send or a failed store leaves behind; every
// order type of the store dispatch table reaches the exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/triggers/dispatch.h"
#include "core/triggers/handlers.h"
#include "tests/bees/orders_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformReply;
using test::PlatformRequest;
using test::PlatformServer;
using test::StoredTrigger;

// A sales order of the store: SO1 of AC1 (platform order B-500), two item
// lines (the first with its platform key, the second without) and a transport
// line of 57.5; S1 in a bottle of 0.33 l in a case of 24.
constexpr const char* kLocalOrder =
    "INSERT INTO ORDHeader (RecID, CO, Branch, TxTp, DocNo, Account, Status, SourceBranch, DeliveryMethod, "
    "  DeliveryDate, TranDate, TranTime, TotalExcl, TotalVAT, TotalIncl, TotalDiscount, Deposit, TermDays, Notes, "
    "  PurchaseOrder, DocOriginRef, DocOrigin) VALUES (40, 'A', '01', 'DEBSOR', 'SO1', 'AC1', '0', '01', 'REGULAR', "
    "  '2026/01/10', '2026/01/09', '10:15:00', 120, 18, 138, 2.5, 12, 30, 'Back door', 'PO-9', 'B-500', 'B2B_APP');"
    "INSERT INTO ORDDetails (RecID, CO, Branch, TxTp, DocNo, Account, SourceBranch, StockCode, LinkCode, Dept, "
    "  StockType, Quantity, QtyInvoice, BasePrice, LineDiscount, PriceExcl, LineTotalExcl, LineVAT, LineTotalIncl, "
    "  FreeLineInd, Text3, Text4) VALUES "
    "  (11, 'A', '01', 'DEBSOR', 'SO1', 'AC1', '01', 'S1', '', 'BEER', 'N', 3, 1, 10, 0, 10, 30, 4.5, 34.5, 'N', "
    "   'REGULAR', 'KEY-A'),"
    "  (12, 'A', '01', 'DEBSOR', 'SO1', 'AC1', '01', 'S2', 'L2', 'CIDER', 'N', 2, 2, 20, 1, 20, 40, 6, 46, 'Y', '', ''),"
    "  (13, 'A', '01', 'DEBSOR', 'SO1', 'AC1', '01', 'TRN', '', 'SERV', 'M', 1, 1, 50, 0, 50, 50, 7.5, 57.5, 'N', '', "
    "   '');"
    "INSERT INTO STKUOMContainer (CO, ContainerID, Material, Name, UnitOfMeasurement, Returnable, Size) "
    "  VALUES ('A', 'BTL', 'GLASS', 'Bottle', 'L', 1, 0.33);"
    "INSERT INTO STKUOMPackage (CO, PackageID, Name, Pack, UnitOfMeasurement, Count, ItemCount) "
    "  VALUES ('A', 'CS24', 'Case', '24x330', 'EA', 24, 1)";

class StatusFixture : public test::OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    if (IsSkipped()) return;
    Store(kLocalOrder);
  }

  StoredTrigger Send(const std::string& txtp, const std::string& account, const std::string& doc_no,
                     const std::string& text1 = "") {
    test::TriggerRow row;
    row.TxTp = txtp;
    row.StockCode = "";
    row.Account = account;
    row.DocNo = doc_no;
    row.Text1 = text1;
    const int64_t id = test::InsertTrigger(StoreDB(), row);
    ProcessLocalTriggers();
    return test::ReadTrigger(StoreDB(), id);
  }

  // The orders of branch 01 under the debtors' branch, their source branch kept.
  void MoveOrdersToTheDebtorBranch() const {
    const std::string branch = QuotedStr(SessionContext.SHDEB);
    Store("UPDATE ORDHeader SET Branch = " + branch + " WHERE Branch = '01';" +
          "UPDATE ORDDetails SET Branch = " + branch + " WHERE Branch = '01'");
  }

  // A BEEODC row for every delivered order of the branch.
  static test::TriggerRow DeliveredRow() {
    test::TriggerRow row;
    row.TxTp = "BEEODC";
    row.StockCode = row.Account = row.DocNo = "";
    return row;
  }

  // The ingestion requests of entity ORDERS.
  std::vector<PlatformRequest> OrderSends() const {
    std::vector<PlatformRequest> out;
    for (const PlatformRequest& r : server.Journal())
      if (r.path == kIngestion && r.Json().is_object() && r.Json().value("entity", "") == "ORDERS") out.push_back(r);
    return out;
  }
};

class StatusTest : public test::EngineTest<StatusFixture> {};

// The whole update of the order as the platform receives it.
TEST_P(StatusTest, AnUpdateSendsTheWholeOrderAndKeepsItsLineKeys) {
  StoredTrigger t = Send("BEEODU", "AC1", "SO1");
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  const std::vector<PlatformRequest> sends = OrderSends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].method, "PATCH");
  EXPECT_EQ(sends[0].Json().value("version", ""), "v3");
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + sends[0].Header("RequestTraceId"));
  EXPECT_EQ(t.APIRequest, sends[0].Json().value("payload", ""));

  Json payload = sends[0].Payload();
  Json& order = payload.at(0)["order"];
  // The new line key and the charge id are random: their form is checked, then they are set aside.
  const std::string new_key = order["items"][1]["key"];
  EXPECT_EQ(new_key.size(), 36u);
  EXPECT_EQ(new_key, UpperCase(new_key));
  EXPECT_EQ(new_key[8], '-');
  const std::string charge = order["summary"]["charges"][0]["id"];
  EXPECT_EQ(charge.size(), 32u);
  EXPECT_EQ(charge[12], '4');
  order["items"][1]["key"] = "NEW";
  order["summary"]["charges"][0]["id"] = "GUID";
  EXPECT_EQ(
      payload,
      Parse(R"([{"order":{"delivery":{"date":"2026-01-10T06:00:00Z","deliveryCenterId":"01","note":"Back door",)"
            R"("type":"EXPRESS","fee":{"value":57.5}},"items":[)"
            R"({"container":{"itemSize":0,"name":"GLASS","returnable":true,"size":0.33,"unitOfMeasurement":"L"},)"
            R"("sku":"S1","itemClassification":"BEER","key":"KEY-A","measureUnit":"L","package":{"itemCount":1,)"
            R"("materialType":"GLASS","name":"Case","pack":"24x330","packageId":"CS24","returnable":false,)"
            R"("unitCount":24,"unitOfMeasurement":"L"},"quantity":3,"summaryItem":{"basePrice":10,"discount":0,)"
            R"("originalPrice":10,"price":10,"subtotal":30,"taxes":[{"id":"VAT","value":4.5}],"total":34.5},)"
            R"("type":"REGULAR","typeOfUnit":"L","vendorItemId":"S1"},)"
            R"({"container":{"itemSize":0,"name":"","returnable":false,"size":0.0,"unitOfMeasurement":""},)"
            R"("sku":"S2","itemClassification":"CIDER","key":"NEW","measureUnit":"","package":{"itemCount":0,)"
            R"("materialType":"","name":"","pack":"","packageId":"","returnable":false,"unitCount":0,)"
            R"("unitOfMeasurement":""},"quantity":2,"summaryItem":{"basePrice":20,"discount":1,)"
            R"("originalPrice":20,"price":20,"subtotal":40,"taxes":[{"id":"VAT","value":6}],"total":46},)"
            R"("type":"FREEGOOD","typeOfUnit":"","vendorItemId":"L2"}],)"
            R"("orderGenericInfo":{"note":"Back door","poNumber":"PO-9"},"orderNumber":"B-500",)"
            R"("parentOrderNumber":"B-500","payment":{"paymentMethod":"CASH","paymentTerm":30,"billingAddress":)"
            R"({"addressLine1":"12 Main Road","addressLine2":"Soweto","addressLine3":"Johannesburg",)"
            R"("addressLine4":"1804","city":"Johannesburg","state":"Gauteng","country":"ZA","zipCode":"2001",)"
            R"("geoCoordinates":{"latitude":"-26.2","longitude":"27.9"}}},"placementDate":)"
            R"("2026-01-09T10:15:00Z","status":"MODIFIED","summary":{"discount":2.5,"subtotal":120,)"
            R"("taxes":[{"id":"VAT","value":18}],"total":138,"taxAmount":18,"charges":[{"id":"GUID",)"
            R"("type":"DELIVERY_DATE_FEE","value":57.5}],"aggregateAmount":[{"type":"ORIGINAL_DELIVERY_DATE_FEE",)"
            R"("value":57.5},{"type":"DELIVERY_DATE_FEE","value":57.5}],"dynamicValues":{"deposit":12},)"
            R"("browseSubtotal":80.5},"vendor":{"accountId":"AC1","orderNumber":"SO1"},"invoicing":)"
            R"({"legalName":"Corner Tavern (Pty) Ltd","displayName":"Corner Tavern","email":)"
            R"(["orders@tavern.example"],"phone":["082 555 0101","011 555 0100"],"taxIds":[{"type":"VAT",)"
            R"("value":"4123456789"}]}}}])"));
  // The new key is stored; the next update sends the same keys.
  EXPECT_EQ(Rows("SELECT RecID, Text4 FROM ORDDetails ORDER BY RecID"), "11|KEY-A;12|" + new_key + ";13|");
  server.ClearJournal();
  ASSERT_EQ(Send("BEEODU", "AC1", "SO1").Status, "9");
  const Json again = OrderSends().at(0).Payload().at(0)["order"]["items"];
  EXPECT_EQ(again[0]["key"], "KEY-A");
  EXPECT_EQ(again[1]["key"], new_key);
}

// Every order type of the store dispatch table reaches the order exchange.
TEST_P(StatusTest, EveryOrderTypeReachesTheExchange) {
  bool contract = false;
  for (const HandlerContract& c : RegisteredContracts())
    if (c.name == "TOrders") contract = c.kind == HandlerKind::kPublisher && !c.contract.empty();
  EXPECT_TRUE(contract);
  ASSERT_TRUE(FindPublisher("TOrders"));
  std::vector<std::string> codes;
  for (const LocalDispatchRow& row : LocalDispatchTable())
    if (row.handler == "TOrders") codes.insert(codes.end(), row.codes.begin(), row.codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"BEEODG", "BEEODA", "BEEODU", "BEEODD", "BEEODC", "BEEODM"}));
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    server.ClearJournal();
    const StoredTrigger t = Send(code, "AC1", code == "BEEODM" ? "B-500" : "SO1", "CONFIRMED");
    EXPECT_EQ(t.ReturnMsg.find("not available"), std::string::npos) << t.ReturnMsg;
    EXPECT_EQ(t.ReturnMsg.find("not served"), std::string::npos) << t.ReturnMsg;
    // BEEODC finds no delivered order; every other type talks to the platform.
    EXPECT_EQ(t.Status, code == "BEEODC" ? "2" : "9") << t.ReturnMsg;
    EXPECT_EQ(server.Journal().empty(), code == "BEEODC");
  }
}

// ---- the case table ---------------------------------------------------------------

struct StatusCase {
  const char* name;
  const char* store;  // run first ("" for none)
  const char* txtp;
  const char* account;
  const char* doc_no;
  const char* text1;
  int reply;         // the platform's answer to the order send
  const char* verb;  // the method of the order send; "" when nothing is sent
  // JSON pointers into the payload and their values as JSON text; "-" for a member that must be absent.
  std::vector<std::pair<const char*, const char*>> payload;
  const char* status;  // the row's Status
  const char* text;    // the start of the row's ReturnMsg
  const char* query;   // a store query after the run ("" for none) and its rows
  const char* rows;
  test::StoreRefusal refuse = {};  // after text: the refusal's reason
  bool any_order = false;          // the payload's arrays in the order the store read them
};

constexpr const char* kPlainOrder = "SELECT DocOrigin, UField4 FROM ORDHeader WHERE RecID = 40";
constexpr const char* kKeys = "SELECT RecID, length(Text4) FROM ORDDetails ORDER BY RecID";
constexpr const char* kNotFoundHeader = "No Orders Found to Create Payload.";

const StatusCase kStatusCases[] = {
    {"NewOrder",
     "",
     "BEEODA",
     "AC1",
     "SO1",
     "",
     200,
     "POST",
     {{"/0/order/channel", "\"CORVALA\""},
      {"/0/order/status", "\"PLACED\""},
      {"/0/order/orderNumber", "\"SO1\""},
      {"/0/order/parentOrderNumber", "-"},
      {"/0/order/items/0/sku", "\"S1\""},
      {"/1", "-"}},
     "9",
     "Processed Successfully. Trace #Id:orders-post-v3-",
     // A new order gets new keys for every line, and the suite code as its origin.
     "SELECT RecID, length(Text4), Text4 = 'KEY-A' FROM ORDDetails ORDER BY RecID",
     "11|36|0;12|36|0;13|0|0"},
    {"NewOrderOrigin",
     "",
     "BEEODA",
     "AC1",
     "SO1",
     "",
     200,
     "POST",
     {},
     "9",
     "Processed Successfully.",
     kPlainOrder,
     "CORVALA|"},
    {"UpdateOfAnOpenOrder",
     "UPDATE ORDHeader SET Status = '1'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     // The store's own branch, also where its orders lie under the debtors' branch.
     {{"/0/order/status", "\"PLACED\""}, {"/0/order/channel", "-"}, {"/0/order/delivery/deliveryCenterId", "\"01\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"Confirmed",
     "UPDATE ORDHeader SET Status = '2'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"CONFIRMED\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"Cancelled",
     "UPDATE ORDHeader SET Status = '8'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"CANCELLED\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"UnknownStatusAsStored",
     "UPDATE ORDHeader SET Status = 'Q'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"Q\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"InvoicedDelivery",
     "UPDATE ORDHeader SET Status = '9'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"INVOICED\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"InvoicedPickup",
     "UPDATE ORDHeader SET Status = '9', DeliveryMethod = 'PICKUP'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"DELIVERED\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"PartialDeliverySendsWhatWasInvoiced",
     "UPDATE ORDHeader SET Status = '5'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/status", "\"PARTIAL_DELIVERY\""},
      {"/0/order/items/0/quantity", "1"},
      {"/0/order/items/1/quantity", "2"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"WithoutPlatformNumber",
     "UPDATE ORDHeader SET DocOriginRef = ''",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/orderNumber", "-"}, {"/0/order/parentOrderNumber", "-"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"WithoutTransportLine",
     "DELETE FROM ORDDetails WHERE RecID = 13",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/delivery/fee", "-"},
      {"/0/order/summary/charges", "-"},
      {"/0/order/summary/aggregateAmount", "-"},
      {"/0/order/summary/browseSubtotal", "138"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"NoDeliveryDate",
     "UPDATE ORDHeader SET DeliveryDate = ''",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/delivery/date", "-"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"HeldLinesAreNotSent",
     "UPDATE ORDDetails SET StockType = 'H' WHERE RecID = 12",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/items/1", "-"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"LineTypes",
     "UPDATE ORDDetails SET Text3 = 'BULK', StockType = 'E' WHERE RecID = 11",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/items/0/type", "\"EMPTY\""}, {"/0/order/items/1/type", "\"FREEGOOD\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"BankTransfer",
     "UPDATE DEBMaster SET PayMthd = 'Bank Transfer'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/payment/paymentMethod", "\"BANK_SLIP\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"CreditCard",
     "UPDATE DEBMaster SET PayMthd = 'Credit Card'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/payment/paymentMethod", "\"CREDIT_CARD_POS\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"ChequeOnlyExactly",
     "UPDATE DEBMaster SET PayMthd = 'cheque'",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/payment/paymentMethod", "\"CASH\""}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"UploadPhonesOnlyWhenGiven",
     "UPDATE DEBMaster SET CellPhone = '', Telephone2 = '011 555 0199', VATNumber = ''",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"/0/order/invoicing/phone", R"(["011 555 0100","011 555 0199"])"}, {"/0/order/invoicing/taxIds", "-"}},
     "9",
     "Processed Successfully.",
     "",
     ""},
    {"Deletion",
     "",
     "BEEODD",
     "AC1",
     "SO1",
     "",
     200,
     "DELETE",
     {{"", R"([{"order":{"reason":"Administrative Action","orderNumber":"B-500","vendor":{"orderNumber":"B-500"}}}])"}},
     "9",
     "Processed Successfully. Trace #Id:orders-delete-v3-",
     "",
     ""},
    {"StatusFromTheRow",
     "DELETE FROM ORDHeader",
     "BEEODM",
     "",
     "B-77",
     "CANCELLED",
     200,
     "PATCH",
     {{"", R"([{"order":{"status":"CANCELLED","orderNumber":"B-77"}}])"}},
     "9",
     "Processed Successfully. Trace #Id:orders-patch-v3-",
     "",
     ""},
    {"DeliveredOrdersReported",
     "UPDATE ORDHeader SET Status = '9'",
     "BEEODC",
     "AC1",
     "SO1",
     "",
     200,
     "PATCH",
     {{"", R"([{"order":{"status":"DELIVERED","orderNumber":"B-500"}}])"}},
     "9",
     "Processed Successfully.",
     kPlainOrder,
     "B2B_APP|DELIVERED"},
    {"EveryDeliveredOrderOfTheBranch",
     "UPDATE ORDHeader SET Status = '9';"
     "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Status, SourceBranch, DeliveryMethod, DeliveryDate, "
     "  DocOriginRef) VALUES ('A', '01', 'DEBSOR', 'SO2', 'AC1', '9', '01', 'REGULAR', '2026/01/12', 'B-501'),"
     "  ('A', '01', 'DEBSOR', 'SO3', 'AC1', '9', '01', 'PICKUP', '2026/01/12', 'B-502'),"
     "  ('A', '01', 'DEBSOR', 'SO4', 'AC1', '9', '01', 'REGULAR', '2099/01/12', 'B-503'),"
     "  ('A', '01', 'DEBSOR', 'SO5', 'AC1', '1', '01', 'REGULAR', '2026/01/12', 'B-504'),"
     "  ('A', '01', 'DEBSOR', 'SO6', 'AC1', '9', '02', 'REGULAR', '2026/01/12', 'B-505');"
     "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Status, SourceBranch, DeliveryMethod, DeliveryDate, "
     "  DocOriginRef, UField4) VALUES ('A', '01', 'DEBSOR', 'SO7', 'AC1', '9', '01', 'REGULAR', '2026/01/12', "
     "  'B-506', 'DELIVERED');"
     // Platform accounts an order must not join: another company, branch or account.
     "INSERT INTO DEBMaster (CO, Branch, Account, BEESInd) VALUES ('B', '01', 'AC1', 'Y'), ('A', '02', 'AC1', 'Y'),"
     "  ('A', '01', 'AC9', 'Y')",
     "BEEODC",
     "",
     "",
     "",
     200,
     "PATCH",
     {{"", R"([{"order":{"status":"DELIVERED","orderNumber":"B-500"}},)"
           R"({"order":{"status":"DELIVERED","orderNumber":"B-501"}}])"}},
     "9",
     "Processed Successfully.",
     "SELECT DocNo FROM ORDHeader WHERE UField4 = 'DELIVERED' ORDER BY DocNo",
     "SO1;SO2;SO7",
     {},
     true},  // the read gives no order
    {"DeliveredOnlyForPlatformAccounts",
     "UPDATE ORDHeader SET Status = '9'; UPDATE DEBMaster SET BEESInd = 'N'",
     "BEEODC",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "[PatchCompleteOrders] No Orders Found to Create Payload.",
     kPlainOrder,
     "B2B_APP|"},

    // Refused sends: the row fails with the client's text and nothing is marked.
    {"DeliveredRefused",
     "UPDATE ORDHeader SET Status = '9'",
     "BEEODC",
     "AC1",
     "SO1",
     "",
     503,
     "PATCH",
     {},
     "2",
     "Update Order Failed: HTTP/1.1 503 Service Unavailable",
     kPlainOrder,
     "B2B_APP|"},
    {"UpdateRefused",
     "",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     500,
     "PATCH",
     {},
     "2",
     "Update Order Failed: HTTP/1.1 500 Internal Server Error",
     kKeys,
     "11|5;12|36;13|0"},
    {"NewOrderRefused",
     "",
     "BEEODA",
     "AC1",
     "SO1",
     "",
     400,
     "POST",
     {},
     "2",
     "Create Order Failed: ",
     kPlainOrder,
     "CORVALA|"},
    {"DeletionRefused", "", "BEEODD", "AC1", "SO1", "", 500, "DELETE", {}, "2", "Orders Delete Failed: ", "", ""},
    {"StatusRefused", "", "BEEODM", "", "B-77", "CANCELLED", 500, "PATCH", {}, "2", "Update Order Failed: ", "", ""},

    // Nothing to send.
    {"OrderNotFound", "", "BEEODU", "AC1", "SO9", "", 200, "", {}, "2", kNotFoundHeader, "", ""},
    {"OtherAccount", "", "BEEODA", "AC2", "SO1", "", 200, "", {}, "2", kNotFoundHeader, "", ""},
    {"OnlyTheTransportLine",
     "DELETE FROM ORDDetails WHERE RecID IN (11, 12)",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "No Order Details Lines Found to Order Payload.",
     "",
     ""},
    {"LinesWithoutItem",
     "DELETE FROM STKMaster WHERE StockCode IN ('S1', 'S2')",
     "BEEODD",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "No Order Details Lines Found to Order Payload.",
     "",
     ""},
    {"NoDebtor",
     "DELETE FROM DEBMaster",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "No Vendor Account Data Found to Create Payload.",
     "",
     ""},
    {"HeadersUnreadable",
     "ALTER TABLE ORDHeader RENAME TO ORDHeaderGone",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "SQL Error Getting Order Header Data [ORDHeader]:no such table: ORDHeader",
     "",
     ""},
    {"LinesUnreadable",
     "ALTER TABLE ORDDetails RENAME TO ORDDetailsGone",
     "BEEODA",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "SQL Error Getting Order Details Lines Data [ORDDetails]:no such table: ORDDetails",
     "",
     ""},
    {"NoDeliveredOrder",
     "",
     "BEEODC",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "[PatchCompleteOrders] No Orders Found to Create Payload.",
     "",
     ""},
    // The line keys could not be stored: nothing is sent, so the platform never holds a key the store lacks.
    {"KeysNotStored",
     "",
     "BEEODU",
     "AC1",
     "SO1",
     "",
     200,
     "",
     {},
     "2",
     "[BEEODU] - The order's line keys could not be stored; nothing was sent: SQL Error\r",
     kKeys,
     "11|5;12|0;13|0",
     {"ORDDetails", "UPDATE", "keys refused"}},
};

// The cases on both branch settings; shared, the store's orders lie under the
// debtors' branch as the download writes them.
class StatusCaseTest : public test::EngineCaseTest<StatusFixture, test::OnBranches<StatusCase>> {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (IsSkipped()) return;
    if (Cases().Shared()) ShareBranches();
  }
  static const test::OnBranches<StatusCase>& Cases() {
    return test::EngineCaseTest<StatusFixture, test::OnBranches<StatusCase>>::GetParam();
  }

 public:
  static const StatusCase& GetParam() { return Cases().c; }
};

TEST_P(StatusCaseTest, SendsAndStores) {
  const StatusCase& c = GetParam();
  // Shared, the case's own orders follow too; a case that takes a table away has none.
  if (Cases().Shared()) MoveOrdersToTheDebtorBranch();
  if (*c.store) Store(c.store);
  if (Cases().Shared() && std::string(c.store).find("RENAME") == std::string::npos) MoveOrdersToTheDebtorBranch();
  Refuse(c.refuse);
  const std::string verb = c.verb;
  if (!verb.empty() && c.reply != 200) server.Set(verb, kIngestion, {c.reply, "{\"error\":\"refused\"}"});
  StoredTrigger t = Send(c.txtp, c.account, c.doc_no, c.text1);

  EXPECT_EQ(t.Status, c.status);
  const std::string text = OnStoreEngine(c.text, c.refuse);
  EXPECT_EQ(t.ReturnMsg.substr(0, text.size()), text) << t.ReturnMsg;
  const std::vector<PlatformRequest> sends = OrderSends();
  ASSERT_EQ(sends.size(), verb.empty() ? 0u : 1u);
  if (!verb.empty()) {
    EXPECT_EQ(sends[0].method, verb);
    const Json payload = sends[0].Payload();
    for (const auto& [pointer, value] : c.payload) {
      SCOPED_TRACE(pointer);
      const Json::json_pointer at(pointer);
      if (std::string(value) == "-") {
        EXPECT_FALSE(payload.contains(at));
      } else {
        ASSERT_TRUE(payload.contains(at));
        Json sent = payload.at(at), expected = Parse(value);
        if (c.any_order && sent.is_array()) {
          std::sort(sent.begin(), sent.end());
          std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(sent, expected);
      }
    }
    // A refused send keeps the row's request and reply as they were.
    if (c.reply != 200) {
      EXPECT_EQ(t.APIRequest, "");
    }
  }
  if (*c.query) {
    EXPECT_EQ(Rows(c.query), c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, StatusCaseTest, test::OnBothBranches(kStatusCases), test::EngineCaseName());

// ---- two stores on one debtor branch -------------------------------------------------

// Store 03 files its orders under this store's debtor branch with numbers of
// its own: its SO1, invoiced and delivered, is not this store's.
class TwoStoresStatusTest : public test::EngineTest<StatusFixture> {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (IsSkipped()) return;
    ShareBranches();
    MoveOrdersToTheDebtorBranch();
    ShareDebtorsWithAnotherStore();
    Store(
        "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status, DeliveryMethod, DeliveryDate, "
        "  TranDate, TranTime, TotalIncl, DocOriginRef, DocOrigin) VALUES ('A', 'D2', '03', 'DEBSOR', 'SO1', 'AC1', '9', "
        "  'REGULAR', '2026/01/02', '2026/01/01', '09:00:00', 999, 'B-503', 'B2B_APP');"
        "INSERT INTO ORDDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, StockType, "
        "  Quantity, LineTotalIncl) VALUES ('A', 'D2', '03', 'DEBSOR', 'SO1', 'AC1', 'S1', '', 'N', 9, 999),"
        "  ('A', 'D2', '03', 'DEBSOR', 'SO1', 'AC1', 'TRN', '', 'M', 1, 99)");
  }
};

// The update sends this store's SO1 alone, under the store's own branch as
// the inventory and invoices name it (not the debtors' branch).
TEST_P(TwoStoresStatusTest, AnUpdateSendsThisStoresOrder) {
  StoredTrigger t = Send("BEEODU", "AC1", "SO1");
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  const std::vector<PlatformRequest> sends = OrderSends();
  ASSERT_EQ(sends.size(), 1u);
  const Json payload = sends[0].Payload();
  ASSERT_EQ(payload.size(), 1u);
  const Json& order = payload.at(0)["order"];
  EXPECT_EQ(order["orderNumber"], "B-500");
  EXPECT_EQ(order["delivery"]["deliveryCenterId"], "01");
  EXPECT_EQ(order["delivery"]["fee"]["value"], 57.5);
  EXPECT_EQ(order["summary"]["total"], 138);
  ASSERT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["sku"], "S1");
  EXPECT_EQ(order["items"][0]["quantity"], 3);
  EXPECT_EQ(order["items"][1]["sku"], "S2");
}

// Delivered orders are this store's: store 03's are left for it to report.
TEST_P(TwoStoresStatusTest, DeliveredOrdersAreThisStores) {
  StoredTrigger t = Send("BEEODC", "", "");
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[PatchCompleteOrders] No Orders Found to Create Payload.");
  EXPECT_TRUE(OrderSends().empty());
  EXPECT_EQ(Rows("SELECT SourceBranch, DocNo, UField4 FROM ORDHeader WHERE DocNo = 'SO1' ORDER BY SourceBranch"),
            "01|SO1|;03|SO1|");
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoStoresStatusTest, test::BothEngines(), test::EngineParamName);

// ---- faults ---------------------------------------------------------------------------

// Whichever database call fails: the row is run with each call failing in
// turn (the fault kinds, aimed at each connection); a lost link or lock wait
// never fails the row.
class StatusFaultTest : public test::EngineCaseTest<StatusFixture, test::BranchFault> {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    if (IsSkipped()) return;
    if (GetParam().shared) {
      ShareBranches();
      MoveOrdersToTheDebtorBranch();
    }
  }

  // Before each run the store gets sql and the row is put in afresh; check
  // sees the row after the run.
  void SweepRow(const std::string& sql, const test::TriggerRow& row,
                const std::function<void(const StoredTrigger&)>& check) {
    const test::NamedFault& fault = GetParam().fault;
    int64_t id = 0;
    test::SweepDatabaseFaults(
        [&] {
          ReconnectClosed();
          Store(sql);
          server.ClearJournal();
          id = test::InsertTrigger(StoreDB(), row);
        },
        [] { ProcessLocalTriggers(); },
        [&](int64_t) {
          ReconnectClosed();
          const StoredTrigger t = test::ReadTrigger(StoreDB(), id);
          if (test::IsOutagePlan(fault.plan)) {
            EXPECT_NE(t.Status, "2") << t.ReturnMsg;
          }
          check(t);
        },
        200, fault.plan);
  }
};

// An order is marked delivered only when the platform took its report, and
// the next pass reports what was left.
TEST_P(StatusFaultTest, ADeliveryIsMarkedOnlyOnceReported) {
  SweepRow("DELETE FROM SvrTrig; UPDATE ORDHeader SET Status = '9', UField4 = ''", DeliveredRow(),
           [&](const StoredTrigger& t) {
             const bool reported = !OrderSends().empty();
             if (!reported) {
               EXPECT_EQ(Rows(kPlainOrder), "B2B_APP|");
             }
             if (t.Status == "9") {
               EXPECT_TRUE(reported);
               EXPECT_EQ(Rows(kPlainOrder), "B2B_APP|DELIVERED");
             }
             // The next pass finishes: the open row, or a new one after a failure.
             if (t.Status == "2") test::InsertTrigger(StoreDB(), DeliveredRow());
             ProcessLocalTriggers();
             EXPECT_EQ(Rows(kPlainOrder), "B2B_APP|DELIVERED");
           });
}

// Every key the platform received is stored with its line, so the next
// update sends the same.
TEST_P(StatusFaultTest, AnUpdateNeverSendsAKeyTheStoreLacks) {
  test::TriggerRow row;
  row.TxTp = "BEEODU";
  row.StockCode = "";
  row.DocNo = "SO1";
  SweepRow("DELETE FROM SvrTrig; UPDATE ORDDetails SET Text4 = '' WHERE RecID = 12", row, [&](const StoredTrigger& t) {
    const std::vector<PlatformRequest> sends = OrderSends();
    for (const PlatformRequest& r : sends) {
      const Json items = r.Payload().at(0)["order"]["items"];
      EXPECT_EQ(Rows("SELECT Text4 FROM ORDDetails WHERE RecID IN (11, 12) ORDER BY RecID"),
                items.at(0)["key"].get<std::string>() + ";" + items.at(1)["key"].get<std::string>());
    }
    if (t.Status == "9") {
      EXPECT_EQ(sends.size(), 1u);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Faults, StatusFaultTest, test::BranchFaults(), test::BranchFaultName());

// Transport faults: a report lost on the way fails the row and leaves the
// order unmarked; the next report marks it.
TEST_P(StatusTest, ALostReportLeavesTheOrderUnmarked) {
  int64_t id = 0;
  const int64_t runs = test::SweepTransportFaults(
      TransportError::kReset,
      [&] {
        Store("DELETE FROM SvrTrig; UPDATE ORDHeader SET Status = '9', UField4 = ''");
        id = test::InsertTrigger(StoreDB(), DeliveredRow());
      },
      [] { ProcessLocalTriggers(); },
      [&](int64_t n) {
        SCOPED_TRACE("request " + std::to_string(n));
        const StoredTrigger t = test::ReadTrigger(StoreDB(), id);
        if (n <= 2) {
          EXPECT_EQ(t.Status, "2");
          EXPECT_EQ(Rows(kPlainOrder), "B2B_APP|");
        } else {
          EXPECT_EQ(t.Status, "9");
          EXPECT_EQ(Rows(kPlainOrder), "B2B_APP|DELIVERED");
        }
      });
  EXPECT_EQ(runs, 3);  // token and report
}

INSTANTIATE_TEST_SUITE_P(Orders, StatusTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo::bees
