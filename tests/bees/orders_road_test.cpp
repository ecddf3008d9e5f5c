// The road of one platform order through the store passes on loopback: the
// download writes the order, its reservations and inventory rows; the next
// pass publishes the availability; the invoice of the order is published and
// asks for an order update; the update reaches the platform's order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/bees/orders_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::StoredTrigger;

class RoadFixture : public test::OrdersTest {
 protected:
  // The ingestion requests of one entity.
  std::vector<PlatformRequest> Sent(const std::string& entity) const {
    std::vector<PlatformRequest> out;
    for (const PlatformRequest& r : server.Journal())
      if (r.path == kIngestion && r.Json().is_object() && r.Json().value("entity", "") == entity) out.push_back(r);
    return out;
  }

  static std::string Statuses(const std::string& txtp) {
    return Rows("SELECT Status FROM SvrTrig WHERE TxTp = '" + txtp + "' ORDER BY RecID");
  }
};

class RoadTest : public test::EngineTest<RoadFixture> {};

TEST_P(RoadTest, AnOrderTravelsFromThePlatformToItsInvoiceAndBack) {
  server.SetPendingOrders(
      {test::OrderJson("B-1001", {test::ItemJson("S1", 3, 30, 34.5), test::ItemJson("K1", 1, 30, 34.5)})});

  // The download: the order, what it reserves and the inventory rows, all open.
  const StoredTrigger download = Download();
  ASSERT_EQ(download.Status, "9") << download.ReturnMsg;
  EXPECT_EQ(Rows("SELECT DocNo, DocOriginRef, Status FROM ORDHeader"), "1|B-1001|0");
  EXPECT_EQ(Rows("SELECT StockCode, Quantity, Text4 FROM ORDDetails ORDER BY LineNo"), "S1|3|key-S1;K1|1|key-K1");
  EXPECT_EQ(Rows("SELECT StockCode, SalesOrder FROM STKBalance WHERE SalesOrder <> 0 ORDER BY StockCode"),
            "C1|2;S1|18");
  EXPECT_EQ(Rows("SELECT StockCode, Status FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY RecID"), "S1|0;C1|0;K1|0");
  const Json placed = server.PlatformOrder("B-1001");
  EXPECT_EQ(placed["status"], "PLACED");
  EXPECT_EQ(placed["vendor"]["orderNumber"], "1");
  EXPECT_TRUE(server.PendingOrderNumbers().empty());

  // The next pass publishes the availability that the reservation left.
  server.ClearJournal();
  ProcessLocalTriggers();
  EXPECT_EQ(Statuses("BEEINA"), "9;9;9");
  std::map<std::string, int64_t> available;
  for (const PlatformRequest& r : Sent("INVENTORY")) {
    const Json payload = r.Payload();
    for (const Json& item : payload["inventories"]) available[item["vendorItemId"]] = item["quantity"];
  }
  EXPECT_EQ(available.size(), 3u);
  EXPECT_EQ(available["S1"], 82);  // 100 on hand, 18 on order
  EXPECT_EQ(available["C1"], 38);  // 40 on hand, 2 in the kit on order

  // The order is invoiced in the store; the invoice goes to the platform and asks for an order update.
  Store(
      "UPDATE ORDHeader SET Status = '9';"
      "UPDATE ORDDetails SET QtyInvoice = Quantity;"
      "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, TranDate, TranTime, PaymentDate, "
      "  TotalExcl, TotalVAT, TotalIncl, BaseType, BaseRef) VALUES ('A', '01', '01', 'INV', 'IN1', 'AC1', "
      "  '2026/01/13', '12:00:00', '2026/02/12', 60, 9, 69, 'DEBSOR', '1');"
      "INSERT INTO DOCDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, Quantity, "
      "  PriceExcl, LineTotalExcl, LineVAT, LineTotalIncl, StockType) VALUES "
      "  ('A', '01', '01', 'INV', 'IN1', 'AC1', 'S1', '', 3, 10, 30, 4.5, 34.5, 'N'),"
      "  ('A', '01', '01', 'INV', 'IN1', 'AC1', 'K1', '', 1, 30, 30, 4.5, 34.5, 'K')");
  test::TriggerRow invoice;
  invoice.TxTp = "BEEIVA";
  invoice.StockCode = "";
  invoice.Text1 = "INV";
  invoice.Account = "AC1";
  invoice.DocNo = "IN1";
  const int64_t invoice_id = test::InsertTrigger(StoreDB(), invoice);
  server.ClearJournal();
  ProcessLocalTriggers();
  const StoredTrigger published = test::ReadTrigger(StoreDB(), invoice_id);
  ASSERT_EQ(published.Status, "9") << published.ReturnMsg;
  ASSERT_EQ(Sent("INVOICES").size(), 1u);
  EXPECT_EQ(Sent("INVOICES")[0].Payload().at(0)["orderId"], "B-1001");
  EXPECT_EQ(Rows("SELECT Status, Account, DocNo, Text1 FROM SvrTrig WHERE TxTp = 'BEEODU'"), "0|AC1|1|DEBSOR");
  EXPECT_TRUE(Sent("ORDERS").empty());

  // The update tells the platform the order is invoiced, with the platform's own line keys.
  server.ClearJournal();
  ProcessLocalTriggers();
  EXPECT_EQ(Statuses("BEEODU"), "9");
  const std::vector<PlatformRequest> updates = Sent("ORDERS");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].method, "PATCH");
  const Json order = updates[0].Payload().at(0)["order"];
  EXPECT_EQ(order["orderNumber"], "B-1001");
  EXPECT_EQ(order["status"], "INVOICED");
  EXPECT_EQ(order["vendor"]["orderNumber"], "1");
  ASSERT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["key"], "key-S1");
  EXPECT_EQ(order["items"][1]["key"], "key-K1");
  EXPECT_EQ(server.PlatformOrder("B-1001")["status"], "INVOICED");
  EXPECT_EQ(Rows("SELECT Text4 FROM ORDDetails ORDER BY LineNo"), "key-S1;key-K1");
}

INSTANTIATE_TEST_SUITE_P(Orders, RoadTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo::bees
