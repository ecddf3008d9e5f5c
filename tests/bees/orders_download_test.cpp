// The order download (BEEODG) through the store pass against the test
// platform's order book: the written order with its lines, reservations and
// inventory rows and its confirmation; refusals and orders written before;
// pages; one bad order among good ones; a confirmation that fails once.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/bees/orders_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo::bees {
namespace {

using test::PlatformReply;
using test::PlatformRequest;
using test::PlatformServer;
using test::StoredTrigger;

using test::ItemJson;
using test::OrderJson;

class DownloadFixture : public test::OrdersTest {
 protected:
  // An open order of the store written before: 1 x S1 (6 units), one kit K1
  // and 0.5 of component C1, all in MAIN.
  void StoreOpenOrder() const {
    Store(
        "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Status, SourceBranch, DocOriginRef) "
        "  VALUES ('A', '01', 'DEBSOR', 'OLD1', 'AC1', '1', '01', 'B-0900');"
        "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, Account, StockCode, LinkCode, Quantity, QtyInvoice, Units, "
        "  Wh, SourceBranch) VALUES ('A', '01', 'DEBSOR', 'OLD1', 'AC1', 'S1', '', 1, 0, 6, 'MAIN', '01'),"
        "  ('A', '01', 'DEBSOR', 'OLD1', 'AC1', 'K1', '', 1, 0, 1, 'MAIN', '01'),"
        "  ('A', '01', 'DEBSOR', 'OLD1', 'AC1', 'C1', '', 0.5, 0, 1, 'MAIN', '01')");
  }

  // The order of the main case: a regular line, an empty without value, a
  // kit, a redeemable item under its link code and a delivery fee of 115.
  static Json MainOrder() {
    return OrderJson("B-1001",
                     {ItemJson("S1", 3, 30, 34.5), ItemJson("E1", 1, 0, 0, "EMPTY"), ItemJson("K1", 2, 60, 69),
                      ItemJson("S2", 1, 20, 23, "REDEEMABLE", "L2")},
                     115);
  }
};

// A table of cases of DownloadFixture on the sites of test::OnBranches;
// StoreCase runs before the branches are shared.
template <typename Case>
class BranchCaseTest : public test::EngineCaseTest<DownloadFixture, test::OnBranches<Case>> {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (this->IsSkipped()) return;
    StoreCase();
    this->ShareOn(Cases().site);
  }
  virtual void StoreCase() {}
  static const test::OnBranches<Case>& Cases() {
    return test::EngineCaseTest<DownloadFixture, test::OnBranches<Case>>::GetParam();
  }

 public:
  static const Case& GetParam() { return Cases().c; }
};

class DownloadTest : public test::EngineTest<DownloadFixture> {};

TEST_P(DownloadTest, WritesTheOrderItsReservationsAndInventoryRowsThenConfirmsIt) {
  StoreOpenOrder();
  server.SetPendingOrders({MainOrder()});
  StoredTrigger t = Download();

  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  // The second look finds nothing left pending.
  const std::vector<PlatformRequest> gets = server.Requests("GET", kOrders);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].query, gets[0].query);
  EXPECT_EQ(gets[0].query, "orderBy=PLACEMENT_DATE&orderStatus=PENDING&orderStatusCondition=INCLUDE&sort=ASC");
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + gets[0].Header("RequestTraceId"));
  EXPECT_EQ(gets[0].Header("RequestTraceId").substr(0, 14), "orders-get-v3-");

  // The header.
  EXPECT_EQ(Rows("SELECT CO, Branch, TxTp, DocNo, Account, TranDate, TranTime, Name, Address1, Address4, Telephone, "
                 "CellPhone, Contact, VATNumber, Salesrep, VATIndicator, Reference, DocOrigin, DocOriginRef, "
                 "OnlineAccount, Status, WH, AP, Details, Notes, PurchaseOrder, DeliveryMethod, DeliveryDate, "
                 "DTODate, DTOTime, DTOUser, DTOMacID, TermDays, DeliveryAddress1, DeliveryAddress2, SAPDocNo, "
                 "DrCr, DetailLines, ScanUser, ScanDate, SourceBranch, DispatchBranch, Version "
                 "FROM ORDHeader WHERE DocOriginRef = 'B-1001'"),
            "A|01|DEBSOR|1|AC1|2026/01/13|07:30:00|Corner Tavern (Pty) Ltd| 12 Main Road |1804|011 555 0100|"
            "082 555 0101|Thandi|4123456789|REP1|I|B-1001|B2B_APP|B-1001|bees-AC1|0|MAIN|7|7001|Back door|"
            "PO-B-1001|REGULAR|2026/01/15|2026/01/13|05:31:05|SYSTEM|STORE-PC|30|3 Depot Lane|Orlando|NORTH|D|5|"
            "B2B_APP|2026/01/13|01|01|1.2.3");
  EXPECT_EQ(Rows("SELECT TotalExcl, TotalIncl, TotalVAT, TotalTaxable, TotalExempt, TotalCostExcl, Profit, "
                 "FinalTotal, ManTotal, Transport, Weight, Cases FROM ORDHeader WHERE DocNo = '1'"),
            "210|241.5|31.5|210|0|96|114|241.5|241.5|115|1.05|0.75");

  // The lines: the empty without value is left out, the transport line is last.
  EXPECT_EQ(Rows("SELECT LineNo, StockCode, LinkCode, Quantity, Price, PriceExcl, PriceIncl, LineTotal, "
                 "LineTotalExcl, LineVAT, LinkQty, VATRate, CostExcl, TotalCostExcl, Profit, Wh, PriceCode, "
                 "StockType, Text3, Text4, FreeLineInd, DispatchID, Onhand, RebAmnt, Cases "
                 "FROM ORDDetails WHERE DocNo = '1' ORDER BY LineNo"),
            "1|S1||3|11.5|10|11.5|34.5|30|4.5|18|15|8|24|6|MAIN|RET|N|REGULAR|key-S1|N|1|100|1.5|0.75;"
            "2|K1||2|34.5|30|34.5|69|60|9|2|15|30|60|0|MAIN|RET|K|REGULAR|key-K1|N|2|0|0|0;"
            "3|S2|L2|1|23|20|23|23|20|3|1|15|12|12|8|MAIN|RET|N|REDEEMABLE|key-S2|Y|3|20|0|0;"
            "4|TRN||1|115|100|115|115|100|15|1|15|0|0|100|MAIN|LIST|M||||4|0|0|0");

  // Reservations: what the open orders hold once this one is stored.
  //   S1: the earlier 6 units + 3 x 6 = 24 (recomputed without the order: 6);
  //   C1: its own 0.5 + (1 earlier kit + 2 of this order) x 2 per kit = 6.5
  //       (kit formula k x q: 2 x 0.5 = 1); S2: 1; C2 (stock type X): none.
  EXPECT_EQ(Rows("SELECT StockCode, SalesOrder, DTOUser FROM STKBalance ORDER BY StockCode"),
            "C1|6.5|SYSTEM;C2|0|NULL;S1|24|SYSTEM;S2|1|SYSTEM");
  // One inventory row for each item whose reservation changed, and the kit.
  EXPECT_EQ(Rows("SELECT Status, CO, Branch, StockCode, LinkCode, Description1, CreateUser, CreateMacID FROM SvrTrig "
                 "WHERE TxTp = 'BEEINA' ORDER BY RecID"),
            "0|A|01|S1||N|SYSTEM|STORE-PC;0|A|01|C1||N|SYSTEM|STORE-PC;0|A|01|K1||K|SYSTEM|STORE-PC;"
            "0|A|01|S2|L2|N|SYSTEM|STORE-PC");
  EXPECT_EQ(Rows("SELECT BEESAccountId FROM DEBMaster"), "bees-AC1");

  // The confirmation, the row's request; the platform takes the order off its book.
  const std::vector<PlatformRequest> patches = server.Requests("PATCH", kIngestion);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(patches[0].Json().value("entity", ""), "ORDERS");
  EXPECT_EQ(patches[0].Json().value("version", ""), "v3");
  EXPECT_EQ(patches[0].Payload(),
            Parse(R"([{"order":{"status":"PLACED","orderNumber":"B-1001","payment":{"paymentMethod":"",)"
                  R"("paymentTerm":"14","billingAddress":{"addressLine1":"12 Main Road","addressLine2":"Soweto",)"
                  R"("addressLine3":"Johannesburg","addressLine4":"1804","city":"Johannesburg","state":"Gauteng",)"
                  R"("country":"ZA","zipCode":"2001","geoCoordinates":{"latitude":"-26.2","longitude":"27.9"}}},)"
                  R"("vendor":{"accountId":"AC1","orderNumber":"1"},"invoicing":{"legalName":)"
                  R"("Corner Tavern (Pty) Ltd","displayName":"Corner Tavern","email":["orders@tavern.example"],)"
                  R"("phone":["082 555 0101","011 555 0100"],"taxIds":[{"type":"VAT","value":"4123456789"}]}}}])"));
  EXPECT_EQ(t.APIRequest, patches[0].Json().value("payload", ""));
  // The replies of the two looks, one a line.
  const size_t second = t.APIResponse.find("\r\n");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(Parse(t.APIResponse.substr(0, second))["orders"].at(0)["orderNumber"], "B-1001");
  EXPECT_EQ(Parse(t.APIResponse.substr(second + 2))["orders"], Json::array());
  EXPECT_TRUE(server.PendingOrderNumbers().empty());
  EXPECT_TRUE(fe.Logged("Order \"B-1001\" was successfully created. Local Order Number: \"1\"."));
}

// The store's debtors and stock in branches of their own: the order is written
// under the debtors' branch from the debtor and items there, reserves the
// stock branch's balances, and a re-sent order is found there and written
// once; branch 01's debtor and balances stay as they were.
class SharedDownloadTest : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (IsSkipped()) return;
    ShareBranches();
  }
};

TEST_F(SharedDownloadTest, WritesAndFindsTheOrderUnderTheSharedBranches) {
  server.SetPendingOrders({MainOrder()});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT Branch, DocNo, Account, Name, Address1, DeliveryAddress1, SourceBranch, DispatchBranch, "
                 "TotalExcl, TotalCostExcl FROM ORDHeader"),
            "D2|1|AC1|Corner Tavern (Pty) Ltd| 12 Main Road |3 Depot Lane|01|01|210|96");
  EXPECT_EQ(Rows("SELECT Branch, StockCode, CostExcl, Onhand FROM ORDDetails ORDER BY LineNo"),
            "D2|S1|8|100;D2|K1|30|0;D2|S2|12|20;D2|TRN|0|0");
  EXPECT_EQ(Rows("SELECT Branch, StockCode, SalesOrder FROM STKBalance ORDER BY Branch, StockCode"),
            "01|C1|0;01|S1|0;S2|C1|4;S2|C2|0;S2|S1|18;S2|S2|1");
  EXPECT_EQ(Rows("SELECT Branch, StockCode FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY RecID"),
            "01|S1;01|C1;01|K1;01|S2");
  EXPECT_EQ(Rows("SELECT Branch, Name, BEESAccountId FROM DEBMaster ORDER BY Branch"),
            "01|Not this one|;D2|Corner Tavern (Pty) Ltd|bees-AC1");

  // Sent again, it is found under the branch it was written to.
  server.SetPendingOrders({MainOrder()});
  t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "1|B-1001");
  EXPECT_EQ(Count("ORDDetails"), 4);
  EXPECT_EQ(Rows("SELECT Branch, StockCode, SalesOrder FROM STKBalance ORDER BY Branch, StockCode"),
            "01|C1|0;01|S1|0;S2|C1|4;S2|C2|0;S2|S1|18;S2|S2|1");
  EXPECT_EQ(Confirmations(), (std::vector<std::string>{"PLACED B-1001 1", "PLACED B-1001 1"}));
}

// Orders of one line each: "B-<n>" for n in numbers.
std::vector<Json> SimpleOrders(std::initializer_list<int> numbers) {
  std::vector<Json> orders;
  for (int n : numbers)
    orders.push_back(test::OrderJson("B-" + std::to_string(n), {test::ItemJson("S1", 1, 10, 11.5)}));
  return orders;
}

TEST_P(DownloadTest, RepliesWithoutOrdersWriteNothing) {
  for (const PlatformReply& reply : {PlatformReply{200, R"({"orders":[]})"}, PlatformReply{204, ""}}) {
    SCOPED_TRACE(reply.status);
    server.ClearJournal();
    server.Once("GET", kOrders, reply);
    StoredTrigger t = Download();
    const PlatformRequest get = server.Requests("GET", kOrders).at(0);
    EXPECT_EQ(t.Status, "9");
    EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + get.Header("RequestTraceId"));
    EXPECT_EQ(t.APIRequest, server.BaseURL() + kOrders + "?" + get.query);
    EXPECT_EQ(t.APIResponse, reply.status == 204 ? "No content" : reply.body);
  }
  EXPECT_EQ(Count("ORDHeader"), 0);
  EXPECT_EQ(Count("SvrTrig", "TxTp = 'BEEINA'"), 0);
  EXPECT_TRUE(server.Requests("PATCH", kIngestion).empty());
}

TEST_P(DownloadTest, ADownloadThatCannotBeReadFails) {
  struct Case {
    const char* name;
    PlatformReply reply;
    const char* text;
  } cases[] = {
      {"not JSON", {200, "<html>busy</html>", "text/html"}, "Failed to Read Orders: the reply is not a JSON object"},
      {"an array", {200, "[]"}, "Failed to Read Orders: the reply is not a JSON object"},
      {"no orders", {200, R"({"items":[]})"}, "Failed to Read Orders: the reply holds no \"orders\" array"},
      {"refused", {503, "{}"}, "Failed to Download Orders: Error: HTTP/1.1 503 Service Unavailable"},
      {"outside its set", {205, ""}, "Failed to Download Orders: HTTP Error: 205 - HTTP/1.1 205 Reset Content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Once("GET", kOrders, c.reply);
    StoredTrigger t = Download();
    EXPECT_EQ(t.Status, "2");
    EXPECT_EQ(t.ReturnMsg, c.text);
    EXPECT_TRUE(fe.Logged(c.text));
    EXPECT_EQ(t.APIResponse, c.reply.status == 200 ? c.reply.body : "earlier response");
  }
  server.Set("POST", PlatformServer::kTokenPath, {401, "{}"});
  StoredTrigger t = Download();
  EXPECT_EQ(t.ReturnMsg,
            "Failed to Generate Access Token for Orders [GET]: HTTP Error generating bearer token: 401 - "
            "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(t.APIRequest, "earlier request");
}

TEST_P(DownloadTest, TheVendorIdJoinsTheQueryWhenSet) {
  ModuleParams.Set("SYS", 216, "vendor 9&1");
  Download();
  EXPECT_EQ(server.Requests("GET", kOrders).at(0).query,
            "orderBy=PLACEMENT_DATE&orderStatus=PENDING&orderStatusCondition=INCLUDE&sort=ASC&vendorId=vendor%209%261");
}

TEST_P(DownloadTest, AnUnknownAccountIsRefused) {
  server.SetPendingOrders({OrderJson("B-7", {ItemJson("S1", 1, 10, 11.5)}, 0, "NOBODY")});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Confirmations(), std::vector<std::string>{"DENIED B-7"});
  EXPECT_EQ(t.APIRequest, R"([{"order":{"status":"DENIED","orderNumber":"B-7"}}])");
  EXPECT_TRUE(fe.Logged("[GetDebtor] Order DENIED. Reason: Account \"NOBODY\" does not exist."));
  EXPECT_EQ(Count("ORDHeader"), 0);
  EXPECT_TRUE(server.PendingOrderNumbers().empty());

  // A refusal the platform does not take leaves the order pending: the row says so.
  server.SetPendingOrders({OrderJson("B-8", {ItemJson("S1", 1, 10, 11.5)}, 0, "NOBODY")});
  server.Once("PATCH", kIngestion, {500, ""});
  t = Download();
  EXPECT_EQ(t.Status, "2");
  // The row keeps the first 200 characters; the log has it all.
  const std::string text =
      "0 Orders written, 1 failed (\"B-8\"): \"B-8\" - [GetDebtor] Order DENIED. Reason: Account "
      "\"NOBODY\" does not exist. The refusal did not reach the platform: Update Order Failed: "
      "HTTP/1.1 500 Internal Server Error";
  EXPECT_EQ(t.ReturnMsg, text.substr(0, 200));
  EXPECT_TRUE(fe.Logged(text));
  EXPECT_EQ(server.PendingOrderNumbers(), std::vector<std::string>{"B-8"});
}

TEST_P(DownloadTest, AnOrderWrittenBeforeIsOnlyConfirmedAgain) {
  // Found by its platform order number in its account, or, for an order this
  // store sent the platform, by our number that the platform keeps as both.
  Store(
      "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status, DocOrigin, DocOriginRef) "
      "VALUES ('A', '01', '01', 'DEBSOR', '77', 'AC1', '0', 'B2B_APP', 'B-1'), "
      "('A', '01', '01', 'DEBSOR', '78', 'AC1', '0', 'CORVALA', '')");
  Json ours = SimpleOrders({2})[0];
  ours["orderNumber"] = ours["vendor"]["orderNumber"] = "78";
  server.SetPendingOrders({SimpleOrders({1})[0], ours});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Confirmations(), (std::vector<std::string>{"PLACED B-1 77", "PLACED 78 78"}));
  EXPECT_EQ(Count("ORDHeader"), 2);
  EXPECT_EQ(Count("ORDDetails"), 0);
  EXPECT_EQ(Count("SvrTrig", "TxTp = 'BEEINA'"), 0);
}

// Another account's order of the same number, a number of another letter
// case, and a vendor's number that only happens to equal a local document
// number are other orders: each is written.
TEST_P(DownloadTest, OnlyTheSameOrderOfItsAccountCountsAsWritten) {
  Store(
      "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Status, DocOrigin, DocOriginRef) VALUES "
      "('A', '01', 'DEBSOR', '77', 'AC9', '0', 'B2B_APP', 'B-1'), "
      "('A', '01', 'DEBSOR', '78', 'AC1', '0', 'B2B_APP', 'b-2'), "
      "('A', '01', 'DEBSOR', '79', 'AC1', '0', '', '')");
  std::vector<Json> orders = SimpleOrders({1, 2, 3});
  orders[2]["vendor"]["orderNumber"] = "79";
  server.SetPendingOrders(orders);
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "77|B-1;78|b-2;79|;1|B-1;2|B-2;3|B-3");
  EXPECT_EQ(Confirmations(), (std::vector<std::string>{"PLACED B-1 1", "PLACED B-2 2", "PLACED B-3 3"}));
}

TEST_P(DownloadTest, FollowsThePagesUntilNoOrderIsPending) {
  server.SetPendingOrders(SimpleOrders({1, 2, 3, 4, 5}), 2);
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  // Confirmed orders leave the book, so the later pages start further on than
  // the orders met; a new sweep from the first page takes what the shift
  // passed over, and a last look finds nothing pending.
  std::vector<std::string> queries;
  for (const PlatformRequest& r : server.Requests("GET", kOrders))
    queries.push_back(r.query.substr(r.query.find("&sort")));
  EXPECT_EQ(queries, (std::vector<std::string>{"&sort=ASC", "&sort=ASC&page=1", "&sort=ASC", "&sort=ASC"}));
  EXPECT_EQ(LocalOrders(), "1|B-1;2|B-2;3|B-5;4|B-3;5|B-4");
  EXPECT_TRUE(server.PendingOrderNumbers().empty());
  EXPECT_EQ(Count("ORDDetails"), 5);
}

TEST_P(DownloadTest, APlatformThatDoesNotPageEndsTheSweeps) {
  // Every page is the same order and says another follows.
  Json reply = Json::object();
  reply["orders"] = Json::array({SimpleOrders({1})[0]});
  reply["pagination"] = {{"page", 0}, {"hasNext", true}};
  server.Set("GET", kOrders, {200, reply.dump()});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "1|B-1");
  EXPECT_EQ(Confirmations().size(), 1u);
  // Two sweeps of two pages each: the second sweep takes nothing.
  EXPECT_EQ(server.Requests("GET", kOrders).size(), 4u);
}

TEST_P(DownloadTest, OrdersThatKeepFailingDoNotHideNewerOnes) {
  // A full first page of orders of an unknown item stays pending; the pages after it are still read.
  std::vector<Json> orders;
  for (int n : {1, 2}) orders.push_back(OrderJson("B-" + std::to_string(n), {ItemJson("XX", 1, 10, 11.5)}));
  for (const Json& good : SimpleOrders({3, 4})) orders.push_back(good);
  server.SetPendingOrders(orders, 2);
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg.substr(0, 43), "2 Orders written, 2 failed (\"B-1\", \"B-2\"): ");
  EXPECT_EQ(LocalOrders(), "3|B-3;4|B-4");
  EXPECT_EQ(server.PendingOrderNumbers(), (std::vector<std::string>{"B-1", "B-2"}));
}

struct PoisonCase {
  const char* name;
  void (*spoil)(Json& order);
  const char* label;  // how the row names the order
  const char* text;
};

const PoisonCase kPoisons[] = {
    {"NoOrderNumber", [](Json& o) { o.erase("orderNumber"); }, "#2", "Cannot process order with no order number"},
    {"UnreadableDate", [](Json& o) { o["audit"]["createAt"] = "13/01/2026 09:30"; }, "\"B-2\"",
     "[CreateOrder] Unreadable order date: audit.createAt \"13/01/2026 09:30\" is no ISO 8601 date-time"},
    {"DateOfNoCalendar", [](Json& o) { o["audit"]["createAt"] = "2026-02-30T10:00:00Z"; }, "\"B-2\"",
     "[CreateOrder] Unreadable order date: audit.createAt \"2026-02-30T10:00:00Z\" is no ISO 8601 date-time"},
    {"QuantityAsText", [](Json& o) { o["items"][0]["quantity"] = "3"; }, "\"B-2\"",
     "[WriteORDDetails] Quantity of SKU \"S1\" is not a number: \"3\""},
    {"NoQuantity", [](Json& o) { o["items"][0].erase("quantity"); }, "\"B-2\"",
     "[WriteORDDetails] Quantity of SKU \"S1\" is not a number: missing"},
    {"NoVendorItem", [](Json& o) { o["items"][0]["vendorItemId"] = ""; }, "\"B-2\"",
     "[WriteORDDetails[ Faild to add line to order . Blank SKU Found for \"S1 name\""},
    {"UnknownItem", [](Json& o) { o["items"][0]["sku"] = o["items"][0]["vendorItemId"] = "NOPE"; }, "\"B-2\"",
     "[GetStockData] Failed to retrieve stock data for SKU: \"NOPE\"."},
};

class PoisonTest : public BranchCaseTest<PoisonCase> {};

// One bad order between two good ones fails alone; the good ones are written
// and confirmed, the row says which failed and why, and the bad one stays
// pending without being written.
TEST_P(PoisonTest, FailsAloneBetweenGoodOrders) {
  std::vector<Json> orders = SimpleOrders({1, 2, 3});
  GetParam().spoil(orders[1]);
  server.SetPendingOrders(orders);
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "2");
  const std::string label = GetParam().label;
  EXPECT_EQ(t.ReturnMsg, "2 Orders written, 1 failed (" + label + "): " + label + " - " + GetParam().text);
  EXPECT_TRUE(fe.Logged(GetParam().text));
  EXPECT_EQ(Rows("SELECT DocOriginRef FROM ORDHeader WHERE SourceBranch = '01' ORDER BY RecID"), "B-1;B-3");
  EXPECT_EQ(Count("ORDDetails", "SourceBranch = '01'"), 2);
  // 12 of its own, with the other store on the stock branch its 30 as well.
  EXPECT_EQ(Rows("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'S1' AND SalesOrder <> 0"),
            Cases().site == test::OrderSite::kTwoStoresOneStock ? "42" : "12");
  EXPECT_EQ(Confirmations().size(), 2u);
  EXPECT_EQ(server.PendingOrderNumbers().size(), 1u);
  EXPECT_EQ(Parse(t.APIRequest).at(0)["order"]["orderNumber"], "B-3");

  // The next download meets only the bad order again.
  t = Download();
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg.substr(0, 28), "0 Orders written, 1 failed (");
  EXPECT_EQ(Count("ORDHeader", "SourceBranch = '01'"), 2);
}

INSTANTIATE_TEST_SUITE_P(Orders, PoisonTest, test::OnEveryOrderSite(kPoisons), test::EngineCaseName());

TEST_P(DownloadTest, AConfirmationThatFailsOnceLeavesOneLocalOrder) {
  server.SetPendingOrders(SimpleOrders({1}));
  server.Once("PATCH", kIngestion, {500, ""});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg,
            "1 Orders written, 1 failed (\"B-1\"): \"B-1\" - written as \"1\", not confirmed: Update "
            "Order Failed: HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(server.PendingOrderNumbers(), std::vector<std::string>{"B-1"});
  EXPECT_EQ(LocalOrders(), "1|B-1");

  t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "1|B-1");
  EXPECT_EQ(Count("ORDDetails"), 1);
  EXPECT_EQ(Count("SvrTrig", "TxTp = 'BEEINA'"), 1);
  EXPECT_EQ(Rows("SELECT SalesOrder FROM STKBalance WHERE StockCode = 'S1'"), "6");
  EXPECT_EQ(Confirmations(), (std::vector<std::string>{"PLACED B-1 1", "PLACED B-1 1"}));
  EXPECT_TRUE(server.PendingOrderNumbers().empty());
}

// ---- line values -----------------------------------------------------------------

struct LineCase {
  const char* name;
  const char* store;  // run first ("" for none)
  const char* cost;   // CO 3
  double quantity, subtotal, total;
  const char* line;       // Price|PriceExcl|PriceIncl|LineTotal|PriceCode|CostExcl|CostIncl|RebAmnt|RebAvgAmnt
  const char* transport;  // Price|PriceExcl|PriceIncl|LineVAT of the transport line (fee 115)
};

const LineCase kLineCases[] = {
    {"IncludingVAT", "", "", 3, 30, 34.5, "11.5|10|11.5|34.5|RET|8|9.2|1.5|1.5", "115|100|115|15"},
    {"ExcludingVAT", "UPDATE DEBMaster SET VATIndicator = 'E'", "", 3, 30, 34.5, "10|10|11.5|30|RET|8|9.2|1.5|1.5",
     "100|100|115|15"},
    {"NoVATIndicator", "UPDATE DEBMaster SET VATIndicator = 'N'", "", 3, 30, 34.5, "10|10|11.5|30|RET|8|9.2|1.5|1.5",
     "100|100|115|15"},
    {"OtherIndicatorKeepsTheFee", "UPDATE DEBMaster SET VATIndicator = 'X'", "", 3, 30, 34.5,
     "10|10|11.5|30|RET|8|9.2|1.5|1.5", "115|100|115|15"},
    {"NoPriceCategory", "UPDATE DEBMaster SET PriceCat = ''", "", 3, 30, 34.5, "11.5|10|11.5|34.5|LIST|8|9.2|1.5|1.5",
     "115|100|115|15"},
    {"LastCost", "", "L", 3, 30, 34.5, "11.5|10|11.5|34.5|RET|7|8.05|1.2|1.5", "115|100|115|15"},
    {"AverageCost", "", "A", 3, 30, 34.5, "11.5|10|11.5|34.5|RET|8|9.2|1.5|1.5", "115|100|115|15"},
    {"SellDecimals", "UPDATE STKMaster SET SellDecimal = 3 WHERE StockCode = 'S1'", "", 3, 10, 11.5,
     "3.833|3.333|3.833|11.5|RET|8|9.2|1.5|1.5", "115|100|115|15"},
    {"NoQuantity", "", "", 0, 0, 0, "3.83|3.33|3.83|0|RET|8|9.2|0|0", "115|100|115|15"},
};

class LineValuesTest : public BranchCaseTest<LineCase> {
 protected:
  void StoreCase() override {
    if (*GetParam().store) Store(GetParam().store);
  }
};

TEST_P(LineValuesTest, PricesAndCostsOfTheLines) {
  const LineCase& c = GetParam();
  ModuleParams.Set("CO", 3, c.cost);
  Json item = ItemJson("S1", c.quantity, c.subtotal, c.total);
  if (c.quantity == 0) item["summaryItem"]["price"] = 3.83;
  server.SetPendingOrders({OrderJson("B-1", {item}, 115)});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT Price, PriceExcl, PriceIncl, LineTotal, PriceCode, CostExcl, CostIncl, RebAmnt, RebAvgAmnt "
                 "FROM ORDDetails WHERE DocNo = '1' AND SourceBranch = '01' AND LineNo = 1"),
            c.line);
  EXPECT_EQ(Rows("SELECT Price, PriceExcl, PriceIncl, LineVAT FROM ORDDetails "
                 "WHERE DocNo = '1' AND SourceBranch = '01' AND LineNo = 2"),
            c.transport);
}

INSTANTIATE_TEST_SUITE_P(Orders, LineValuesTest, test::OnEveryOrderSite(kLineCases), test::EngineCaseName());

// The boxes of a line: a tile item's quantity over its square metres a box,
// whole boxes only; none for another item or one without a box size.
struct BoxCase {
  const char* name;
  const char* tile_item;
  double sqmbox, quantity;
  const char* boxes;
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

const BoxCase kBoxCases[] = {
    {"TileItem", "Y", 1.5, 3, "2"},
    {"PartBoxesAreCut", "Y", 2, 7, "3"},
    {"NotATileItem", "N", 2, 4, "0"},
    {"NoBoxSize", "Y", 0, 4, "0"},
};

class BoxesTest : public test::EngineCaseTest<DownloadFixture, BoxCase> {};

TEST_P(BoxesTest, TileItemsCountTheirBoxes) {
  const BoxCase& c = GetParam();
  Store("UPDATE STKMaster SET TileItem = '" + std::string(c.tile_item) + "', Sqmbox = " + std::to_string(c.sqmbox) +
        " WHERE StockCode = 'S1'");
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", c.quantity, 10 * c.quantity, 11.5 * c.quantity)})});
  const StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT NoOfBox FROM ORDDetails WHERE LineNo = 1"), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(Orders, BoxesTest, test::OnBothEngines(kBoxCases), test::EngineCaseName());

TEST_P(DownloadTest, HeadersFollowTheirOwnOrder) {
  Store(
      "UPDATE DEBMaster SET Telephone2 = '011 555 0199', VATNumber = '';"
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, VATCode, Units, SellDecimal, DefaultWH) "
      "VALUES ('A', '01', 'S3', '', 'N', 'E', 1, 2, 'MAIN')");
  Json pickup = OrderJson("B-1", {ItemJson("S1", 1, 10, 11.5)});
  pickup["delivery"] = Parse(R"({"type":"PICKUP","date":"2026-01-15T00:00:00Z","distributionCenters":[)"
                             R"({"id":"DC1","minDate":"2026-01-16T08:00:00Z"},{"id":"DC2","minDate":"2026-01-17"}]})");
  pickup["payment"]["paymentTerm"] = 5;
  Json exempt = OrderJson("B-2", {ItemJson("S3", 2, 20, 20)});
  exempt["payment"].erase("paymentTerm");
  server.SetPendingOrders({pickup, exempt});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT DocOriginRef, DeliveryMethod, DeliveryDate, TotalExcl, TotalTaxable, TotalExempt, DetailLines "
                 "FROM ORDHeader ORDER BY RecID"),
            "B-1|PICKUP|2026/01/17|10|10|0|1;B-2|REGULAR|2026/01/15|20|0|20|1");
  const std::vector<PlatformRequest> patches = server.Requests("PATCH", kIngestion);
  ASSERT_EQ(patches.size(), 2u);
  const Json first = patches[0].Payload().at(0)["order"], second = patches[1].Payload().at(0)["order"];
  EXPECT_FALSE(first["payment"].contains("paymentTerm"));
  EXPECT_EQ(second["payment"]["paymentTerm"], "14");
  EXPECT_EQ(first["invoicing"]["phone"], Parse(R"(["082 555 0101","011 555 0100","011 555 0199"])"));
  EXPECT_FALSE(first["invoicing"].contains("taxIds"));
  EXPECT_EQ(Rows("SELECT DocNo FROM ORDHeader ORDER BY RecID"), "1;2");
  EXPECT_EQ(second["vendor"]["orderNumber"], "2");
}

// ---- reservations ----------------------------------------------------------------

struct ReservationCase {
  const char* name;
  const char* store;
  std::vector<Json> (*items)();
  const char* balances;    // StockCode|SalesOrder of every balance row
  const char* two_stores;  // the same with the other store on the stock branch (its S1 30, C1 2)
  const char* triggers;    // the BEEINA stock codes
};

const ReservationCase kReservationCases[] = {
    {"HalfDownToEven", "", [] { return std::vector<Json>{ItemJson("S2", 2.5, 25, 28.75, "REGULAR", "L2")}; },
     "C1|0;C2|0;S1|0;S2|2", "C1|2;C2|0;S1|30;S2|2", "S2"},
    {"HalfUpToEven", "", [] { return std::vector<Json>{ItemJson("S2", 3.5, 35, 40.25, "REGULAR", "L2")}; },
     "C1|0;C2|0;S1|0;S2|4", "C1|2;C2|0;S1|30;S2|4", "S2"},
    {"TwoLinesOfOneItem", "",
     [] {
       return std::vector<Json>{ItemJson("S1", 1, 10, 11.5), ItemJson("S1", 2, 20, 23)};
     },
     "C1|0;C2|0;S1|18;S2|0", "C1|2;C2|0;S1|48;S2|0", "S1"},
    {"MiscItemsReserveNothing", "",
     [] {
       return std::vector<Json>{ItemJson("C2", 1, 5, 5.75), ItemJson("TRN", 1, 1, 1.15)};
     },
     "C1|0;C2|0;S1|0;S2|0", "C1|2;C2|0;S1|30;S2|0", ""},
    {"ComponentAlsoOrderedAlone", "",
     [] {
       return std::vector<Json>{ItemJson("C1", 1, 10, 11.5), ItemJson("K1", 1, 30, 34.5)};
     },
     "C1|3;C2|0;S1|0;S2|0", "C1|5;C2|0;S1|30;S2|0", "C1;K1"},
    {"KitWithoutComponents",
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, VATCode, Units, DefaultWH) "
     "VALUES ('A', '01', 'K2', '', 'K', 'S', 1, 'MAIN')",
     [] { return std::vector<Json>{ItemJson("K2", 1, 10, 11.5)}; }, "C1|0;C2|0;S1|0;S2|0", "C1|2;C2|0;S1|30;S2|0", ""},
    {"ComponentOfTwoKits",
     "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, VATCode, Units, DefaultWH) "
     "VALUES ('A', '01', 'K3', '', 'K', 'S', 1, 'MAIN');"
     "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits, KitFixedCost) "
     "VALUES ('A', '01', 'K3', 'C1', '', 0.25, 2, 'N')",
     [] {
       return std::vector<Json>{ItemJson("K1", 1, 30, 34.5), ItemJson("K3", 3, 30, 34.5)};
     },
     "C1|3.5;C2|0;S1|0;S2|0", "C1|5.5;C2|0;S1|30;S2|0", "C1;K1;K3"},
};

class ReservationTest : public BranchCaseTest<ReservationCase> {
 protected:
  void StoreCase() override {
    if (*GetParam().store) Store(GetParam().store);
  }
};

// A stock branch's reservation holds the open orders of every store that
// draws on it, each line once (this store's new order 1 and the other
// store's order 1 are two orders).
TEST_P(ReservationTest, ReservesWhatTheStoredOrdersHold) {
  const ReservationCase& c = GetParam();
  server.SetPendingOrders({OrderJson("B-1", c.items())});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT StockCode, SalesOrder FROM STKBalance WHERE Branch = " + QuotedStr(SessionContext.SHSTK) +
                 " ORDER BY StockCode"),
            Cases().site == test::OrderSite::kTwoStoresOneStock ? c.two_stores : c.balances);
  EXPECT_EQ(Count("STKBalance", "Branch <> " + QuotedStr(SessionContext.SHSTK) + " AND SalesOrder <> 0"), 0);
  EXPECT_EQ(Rows("SELECT StockCode FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY RecID"), c.triggers);
}

INSTANTIATE_TEST_SUITE_P(Orders, ReservationTest,
                         test::OnEveryOrderSite(kReservationCases, {test::OrderSite::kTwoStoresOneStock}),
                         test::EngineCaseName());

// ---- two stores on one debtor branch -------------------------------------------------

// Store 03 files its orders under this store's debtor branch with numbers of
// its own (ShareDebtorsWithAnotherStore); an order of this store is looked up,
// reserved and counted as this store's alone.
struct TwoStoresCase {
  const char* name;
  const char* store;  // this store's rows, run first ("" for none)
  Json (*order)();
  const char* orders;         // Branch|SourceBranch|DocNo|DocOriginRef|Status of every ORDHeader
  const char* balances;       // StockCode|SalesOrder of the balances of S1 and C1
  const char* confirmations;  // the one element of Confirmations()
};

const TwoStoresCase kTwoStoresCases[] = {
    // This store's open order 7 (1 x 6 units) and the new 3 x 6: 24, not store 03's 30 as well (54), nor
    // the line of order 7 once more for store 03's order 7 (30).
    {"TheOtherStoresOrdersOfTheItemAndOfTheNumber",
     "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status, DocOrigin, DocOriginRef) "
     "  VALUES ('A', 'D2', '01', 'DEBSOR', '7', 'AC1', '1', 'B2B_APP', 'B-0900');"
     "INSERT INTO ORDDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, Wh, Quantity, "
     "  QtyInvoice, Units) VALUES ('A', 'D2', '01', 'DEBSOR', '7', 'AC1', 'S1', '', 'MAIN', 1, 0, 6)",
     [] { return OrderJson("B-1", {ItemJson("S1", 3, 30, 34.5)}); },
     "D2|03|1|B-7|0;D2|03|7||0;D2|01|7|B-0900|1;D2|01|1|B-1|0", "C1|0;S1|24", "PLACED B-1 1"},
    {"AnOrderOfThePlatformNumberOfTheOtherStore", "", [] { return OrderJson("B-7", {ItemJson("C1", 2, 20, 23)}); },
     "D2|03|1|B-7|0;D2|03|7||0;D2|01|1|B-7|0", "C1|2;S1|0", "PLACED B-7 1"},
    {"AnOrderThisStoreSentOfTheOtherStoresNumber", "",
     [] {
       Json order = OrderJson("7", {ItemJson("C1", 1, 10, 11.5)});
       order["vendor"]["orderNumber"] = "7";
       return order;
     },
     "D2|03|1|B-7|0;D2|03|7||0;D2|01|1|7|0", "C1|1;S1|0", "PLACED 7 1"},
};

void PrintTo(const TwoStoresCase& c, std::ostream* os) { *os << c.name; }

class TwoStoresTest : public test::EngineCaseTest<DownloadFixture, TwoStoresCase> {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (IsSkipped()) return;
    ShareBranches();
    ShareDebtorsWithAnotherStore();
    if (*GetParam().store) Store(GetParam().store);
  }
};

TEST_P(TwoStoresTest, AnOrderIsThisStoresAlone) {
  const TwoStoresCase& c = GetParam();
  server.SetPendingOrders({c.order()});
  const std::string others = OtherStoresOrders();
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT Branch, SourceBranch, DocNo, DocOriginRef, Status FROM ORDHeader ORDER BY RecID"), c.orders);
  EXPECT_EQ(Rows("SELECT StockCode, SalesOrder FROM STKBalance WHERE Branch = 'S2' AND StockCode IN ('S1', 'C1') "
                 "ORDER BY StockCode"),
            c.balances);
  EXPECT_EQ(Rows("SELECT DISTINCT Branch, SourceBranch FROM ORDDetails WHERE DocNo = '1' AND SourceBranch <> '03'"),
            "D2|01");
  EXPECT_EQ(Confirmations(), std::vector<std::string>{c.confirmations});
  // Store 03's orders come through untouched.
  EXPECT_EQ(OtherStoresOrders(), others);
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoStoresTest, test::OnBothEngines(kTwoStoresCases), test::EngineCaseName());

// ---- two stores on one stock branch --------------------------------------------------

// Store 03 draws on this store's stock and debtor branches
// (ShareStockWithAnotherStore); store 04 on its stock alone, with debtors of
// its own (its SHSTK in another letter case and padded, as a CHAR column
// may hold it); and store S2, which keeps the stock, shares nothing (no
// SysBRShare row). The download reserves the open orders of the four stores
// in the stock branch, and the next pass tells the platform what is left of
// the stock they share.
class SharedStockTest : public test::EngineTest<DownloadFixture> {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    if (IsSkipped()) return;
    ShareOn(test::OrderSite::kTwoStoresOneStock);
    Store(
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '04', 's2  ', '04', 'D4', '04', '04', '04');"
        "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status) "
        "  VALUES ('A', 'D4', '04', 'DEBSOR', '1', 'AC4', '1'), ('A', 'S2', 'S2', 'DEBSOR', '1', 'AC9', '0');"
        "INSERT INTO ORDDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, LineNo, StockCode, LinkCode, Wh, "
        "  Quantity, QtyInvoice, Units) VALUES ('A', 'D4', '04', 'DEBSOR', '1', 'AC4', 1, 'S1', '', 'MAIN', 1, 0, 6),"
        "  ('A', 'S2', 'S2', 'DEBSOR', '1', 'AC9', 1, 'S1', '', 'MAIN', 2, 1, 6)");
  }
};

TEST_P(SharedStockTest, ReservesEveryStoresOrdersAndPublishesWhatIsLeft) {
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", 3, 30, 34.5), ItemJson("K1", 1, 30, 34.5)})});
  const std::string others = OtherStoresOrders();
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  // S1: store 03's 30, store 04's 6, store S2's 6 and this order's 3 x 6; C1: store 03's 2 and the kit's 2.
  EXPECT_EQ(Rows("SELECT Branch, StockCode, SalesOrder FROM STKBalance ORDER BY Branch, StockCode"),
            "01|C1|0;01|S1|0;S2|C1|4;S2|C2|0;S2|S1|60;S2|S2|0");

  server.ClearJournal();
  ProcessLocalTriggers();
  EXPECT_EQ(Rows("SELECT StockCode, Status FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY RecID"), "S1|9;C1|9;K1|9");
  std::map<std::string, int64_t> available;
  for (const PlatformRequest& r : server.Journal()) {
    if (r.path != kIngestion || r.Json().value("entity", "") != "INVENTORY") continue;
    const Json payload = r.Payload();
    for (const Json& item : payload["inventories"]) available[item["vendorItemId"]] = item["quantity"];
  }
  EXPECT_EQ(available, (std::map<std::string, int64_t>{{"C1", 36}, {"K1", 36}, {"S1", 40}}));
  // Store 03's orders come through untouched.
  EXPECT_EQ(OtherStoresOrders(), others);
}

INSTANTIATE_TEST_SUITE_P(Orders, SharedStockTest, test::BothEngines(), test::EngineParamName);

// The SQL Server texts of the embedded engine's statements.
class DownloadTextTest : public DownloadFixture {};

TEST_F(DownloadTextTest, TheKitComponentReadAsSqlServerGetsIt) {
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("K1", 1, 30, 34.5)})});
  test::SqlServerTexts texts;
  ConnectStoreAt(store_db);
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(
      texts.Beginning("SELECT [StockType], [QtyDecimal]"),
      "SELECT [StockType], [QtyDecimal], [Units], [OnlineRange] FROM STKMaster WITH (NOLOCK) WHERE [CO] = 'A' AND "
      "[Branch] = '01' AND [StockCode] = 'C1' AND [LinkCode] = ''");
}

// A kit's components are taken by code, then link code, whatever order the
// store holds them in: their inventory rows follow that order.
TEST_P(DownloadTest, KitComponentsAreTakenByCodeThenLinkCode) {
  Store(
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, VATCode, Units, DefaultWH) VALUES "
      "('A', '01', 'K4', '', 'K', 'S', 1, 'MAIN'), ('A', '01', 'C3', 'L2', 'N', 'S', 1, 'MAIN'), "
      "('A', '01', 'C3', 'L1', 'N', 'S', 1, 'MAIN'), ('A', '01', 'C0', 'L9', 'N', 'S', 1, 'MAIN');"
      "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits, KitFixedCost) "
      "VALUES ('A', '01', 'K4', 'C3', 'L2', 1, 1, 'N'), ('A', '01', 'K4', 'C3', 'L1', 1, 1, 'N'), "
      "('A', '01', 'K4', 'C0', 'L9', 1, 1, 'N')");
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("K4", 1, 30, 34.5)})});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT StockCode, LinkCode FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY RecID"),
            "C0|L9;C3|L1;C3|L2;K4|");
}

// ---- failures of a single order -----------------------------------------------------

struct OrderFailureCase {
  const char* name;
  const char* store;
  const char* item;
  double fee;
  const char* text;                // the start of the reason
  test::StoreRefusal refuse = {};  // after text: the refusal's reason
};

const OrderFailureCase kOrderFailures[] = {
    {"NoTransportItem", "", "S1", 115,
     "\"GetStockItem\" Missing Data. Reason: Default transport / shipping SKU not assigned."},
    {"NoBillingAddress", "DELETE FROM DEBMstAddresses WHERE BillingAddr = 'Y'", "S1", 0,
     "[GetDebtor] Missing data. Reason: Account \"AC1\" does not exist."},
    {"NoShippingAddress", "DELETE FROM DEBMstAddresses WHERE ShippingAddr = 'Y'", "S1", 0,
     "[GetDebtor] Missing data. Reason: Account \"AC1\" does not exist."},
    {"KitComponentMissing", "DELETE FROM STKMaster WHERE StockCode = 'C1'", "K1", 0,
     "[GetKitStockData] SQL Error occured while retrieving stock data for SKU: \"K1\"."},
    {"DebtorsUnreadable", "ALTER TABLE DEBMaster RENAME TO DEBMasterGone", "S1", 0,
     "[GetDebtor] SQL Errror retreiving Vendor Information. Reason: no such table: DEBMaster"},
    {"OrdersUnreadable", "ALTER TABLE ORDHeader RENAME TO ORDHeaderGone", "S1", 0,
     "[VerifySalesOrder] SQL Error Reading ORDHeader: no such table: ORDHeader"},
    {"ItemsUnreadable", "ALTER TABLE STKMaster RENAME TO STKMasterGone", "S1", 0,
     "[GetStockData] SQL Error occured while retrieving stock data for SKU: \"S1\". no such table: STKMaster"},
    {"CommitRefused",
     "",
     "S1",
     0,
     "[CreateOrder] SQL commit error creating sales order. Reason: SQL Error\r",
     {"ORDHeader", "INSERT", "orders refused"}},
    {"AddressUnreadable", "ALTER TABLE DEBCityMst RENAME TO DEBCityGone", "S1", 0,
     "[CreateOrder] Order stopped by an error: [SysLoadData.sld_GetCityDetail] SQL Error reading object"},
};

class OrderFailureTest : public BranchCaseTest<OrderFailureCase> {};

// The order fails with its text; nothing of it is stored or confirmed and it
// stays pending.
TEST_P(OrderFailureTest, FailsTheOrderWithItsText) {
  const OrderFailureCase& c = GetParam();
  if (std::string(c.name) == "NoTransportItem") ModuleParams.Set("BRANCH", 143, "");
  Store(c.store);
  Refuse(c.refuse);
  const std::string reserved = Rows("SELECT Branch, StockCode, SalesOrder FROM STKBalance ORDER BY Branch, StockCode");
  server.SetPendingOrders({OrderJson("B-1", {ItemJson(c.item, 1, 10, 11.5)}, c.fee)});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "2");
  const std::string start = "0 Orders written, 1 failed (\"B-1\"): \"B-1\" - " + OnStoreEngine(c.text, c.refuse);
  EXPECT_EQ(t.ReturnMsg.substr(0, start.size()), start.substr(0, 200));
  if (std::string(c.name) != "OrdersUnreadable") {
    EXPECT_EQ(Count("ORDHeader", "SourceBranch = '01'"), 0);
  }
  EXPECT_EQ(Rows("SELECT Branch, StockCode, SalesOrder FROM STKBalance ORDER BY Branch, StockCode"), reserved);
  EXPECT_EQ(Count("SvrTrig", "TxTp = 'BEEINA'"), 0);
  EXPECT_TRUE(server.Requests("PATCH", kIngestion).empty());
  EXPECT_EQ(server.PendingOrderNumbers(), std::vector<std::string>{"B-1"});
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderFailureTest, test::OnEveryOrderSite(kOrderFailures), test::EngineCaseName());

TEST_P(DownloadTest, TheTransportItemIsNeededOnlyForAFee) {
  ModuleParams.Set("BRANCH", 143, "");
  server.SetPendingOrders(SimpleOrders({1}));
  EXPECT_EQ(Download().Status, "9");
  EXPECT_EQ(Count("ORDDetails"), 1);
}

// An order line takes every item column it writes from the item master, each
// column of the item holding a value of its own, and reserves the line's
// units.
TEST_P(DownloadTest, AnOrderLineTakesEveryItemColumn) {
  test::VaryRows(
      StoreDB(), "STKMaster", "StockCode = 'S1'",
      {"CO", "Branch", "StockCode", "LinkCode", "StockType", "Status", "VATCode", "QtyDecimal", "SellDecimal",
       "CostDecimal", "DefaultWH", "TileItem", "KitFunction", "OnlineRange", "ContainerID", "PackageID"});
  // One-letter columns of the line.
  Store("UPDATE STKMaster SET SerialTrack = 'T', SaleGroup = 'G' WHERE StockCode = 'S1'");
  server.SetPendingOrders({OrderJson("B-2001", {ItemJson("S1", 3, 30, 34.5)})});
  StoredTrigger t = Download();
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  test::ExpectSameRow(
      StoreDB(),
      "SELECT StockCode, LinkCode, Description1, Description2, Barcode, DispatchItem, DeptCode AS Dept, SubDept, "
      "VATCode, TileSize, TileGrade, Variant, SaleGroup, PackSize, SerialTrack, Units, StockType, SqmBox, "
      "3 * Units AS LinkQty, 3 * Weight AS Weight, AvgCostExcl AS CostExcl, AvgCostIncl AS CostIncl, "
      "3 * AvgCostExcl AS TotalCostExcl, 3 * AvgCostIncl AS TotalCostIncl, 30 - 3 * AvgCostExcl AS Profit, "
      "3 * RebateAvgExcl AS RebAmnt, 3 * RebateAvgExcl AS RebAvgAmnt, AvgCostExcl, AvgCostIncl, "
      "3.0 / PackCase AS Cases, 3.0 / PackCase / CasePall AS Palettes FROM STKMaster WHERE StockCode = 'S1'",
      StoreDB(), "SELECT * FROM ORDDetails WHERE StockCode = 'S1'", {});
  test::ExpectSameRow(StoreDB(), "SELECT SalesRep, VATIndicator FROM DEBMaster", StoreDB(),
                      "SELECT * FROM ORDDetails WHERE StockCode = 'S1'", {});
  test::ExpectSameRow(StoreDB(), "SELECT 3 * Units AS SalesOrder FROM STKMaster WHERE StockCode = 'S1'", StoreDB(),
                      "SELECT * FROM STKBalance WHERE StockCode = 'S1'", {});
}

INSTANTIATE_TEST_SUITE_P(Orders, DownloadTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo::bees
