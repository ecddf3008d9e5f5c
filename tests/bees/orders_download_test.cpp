// The order download (BEEODG) through the store pass against the test
// platform's order book: the written order with its lines, reservations and
// inventory rows and its confirmation; refusals and orders written before;
// pages; one bad order among good ones; a confirmation that fails once.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/bees/orders_fixture.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::PlatformServer;
using test::StoredTrigger;

class DownloadTest : public test::OrdersTest {
 protected:
  // An open order of the store written before: 1 x S1 (6 units), one kit K1
  // and 0.5 of component C1, all in MAIN.
  static void StoreOpenOrder() {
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

TEST_F(DownloadTest, WritesTheOrderItsReservationsAndInventoryRowsThenConfirmsIt) {
  StoreOpenOrder();
  server.SetPendingOrders({MainOrder()});
  StoredTrigger t = Download();

  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  const std::vector<PlatformRequest> gets = server.Requests("GET", kOrders);
  ASSERT_EQ(gets.size(), 1u);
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
  EXPECT_EQ(Parse(t.APIResponse)["orders"].at(0)["orderNumber"], "B-1001");
  EXPECT_TRUE(server.PendingOrderNumbers().empty());
  EXPECT_TRUE(fe.Logged("Order \"B-1001\" was successfully created. Local Order Number: \"1\"."));
}

}  // namespace
}  // namespace tarvo::bees
