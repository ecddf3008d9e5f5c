// The stock quantity helpers on the store database, and the inventory
// publisher that sends their quantities through the real store pass.
#include <gtest/gtest.h>

#include "bees/stock_quantities.h"
#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

using bees::sk_CalcSalesOrderQty;
using bees::sk_GetAvailOnhandStock;
using bees::sk_GetKitOnhandStock;
using bees::sk_GetOnhandStock;

// Checks how balances, kits and open orders turn into quantities, first by calling the helpers
// directly and then through the inventory publisher, which sends the same numbers to the test
// platform. The balance seed is shared by both halves: InventoryPublisherFixture runs this SetUp
// first and adds item masters, so S1's 11 and kit K1's 17 appear in the helper tests and again in
// the payloads. Rows in branch 02 and company B carry different figures, so that a missing filter
// shows up in the sum. The failure tests drop a table after SetUp, because the seeding needs it.
class StockQuantityFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    // S2 has a negative SalesOrder, and S4 and S5 hold fractions, -3.7 and 12.9, to show how the
    // publisher makes whole quantities of them. K1's row in branch 02 lists S5 as not fixed, so a
    // kit read that ignored the branch would bring S5 in.
    Store(
        "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand, SalesOrder, Laybye, Dispatch, Intransit, PurOrder, "
        "Consignment, Unpacked) VALUES "
        "('A', '01', 'S1', 'MAIN', 10, 3, 1, 0, 0, 50, 7, 2),"
        "('A', '01', 'S1', 'BACK', 5, 0, 0, 0, 0, 0, 0, 0),"
        "('A', '02', 'S1', 'MAIN', 100, 0, 0, 0, 0, 0, 0, 0),"
        "('B', '01', 'S1', 'MAIN', 1000, 0, 0, 0, 0, 0, 0, 0),"
        "('A', '01', 'S2', 'MAIN', 10, -4, 0, 0, 0, 0, 0, 0),"
        "('A', '01', 'S4', 'MAIN', -3.7, 0, 0, 0, 0, 0, 0, 0),"
        "('A', '01', 'S5', 'MAIN', 12.9, 0, 0, 0, 0, 0, 0, 0);"
        "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitFixedCost) VALUES "
        "('A', '01', 'K1', 'S1', 'N'), ('A', '01', 'K1', 'S2', 'N'), ('A', '01', 'K1', 'S5', 'Y'),"
        "('A', '02', 'K1', 'S5', 'N');");
  }
};

class StockQuantityTest : public CatalogueSiteTest<StockQuantityFixture> {};

TEST_P(StockQuantityTest, BalancesOfOneItem) {
  // An empty warehouse means the sum over the warehouses, here 10 + 5, and an empty branch means
  // the session's stock branch.
  EXPECT_EQ(sk_GetOnhandStock("S1"), 15);
  EXPECT_EQ(sk_GetOnhandStock("S1", "MAIN"), 10);
  // *ALL* crosses branches but not companies: 10 + 5 + 100, without B's 1000.
  EXPECT_EQ(sk_GetOnhandStock("S1", "", "*ALL*"), 115);
  EXPECT_EQ(sk_GetOnhandStock("S1", "", "02"), 100);
  EXPECT_EQ(sk_GetOnhandStock("S1", "", "", "B"), 1000);
  EXPECT_EQ(sk_GetOnhandStock("S9"), 0);
  EXPECT_EQ(sk_GetAvailOnhandStock("S1", "MAIN"), 6);  // 10 less 3 + 1; orders, consignment, unpacked do not count
  // 15 on hand less the 4 committed in MAIN.
  EXPECT_EQ(sk_GetAvailOnhandStock("S1"), 11);
  EXPECT_EQ(sk_GetAvailOnhandStock("S2"), 6);  // a committed sum of -4 counts as 4
  EXPECT_EQ(sk_GetAvailOnhandStock("S9"), 0);
  // The default branch is read from the session when the helper is called, so changing SHSTK moves
  // the same call from branch 01 to 02.
  SessionContext.SHSTK = "02";
  EXPECT_EQ(sk_GetOnhandStock("S1"), 100);
}

TEST_P(StockQuantityTest, KitsAddTheirComponentsThatAreNotFixed) {
  EXPECT_EQ(sk_GetKitOnhandStock("K1"), 17);  // 11 + 6; the fixed-cost S5 is left out
  // A kit without component rows gives 0, not an error.
  EXPECT_EQ(sk_GetKitOnhandStock("K9"), 0);
  // The warehouse also limits the components: S1 gives 6 in MAIN, without BACK's 5, and S2 gives
  // 6.
  EXPECT_EQ(sk_GetKitOnhandStock("K1", "MAIN"), 12);
}

TEST_P(StockQuantityTest, OpenSalesOrderQuantity) {
  // An order line has to match its header on company, branch, type, number and source branch.
  // Without the source branch, the two D1 headers would count the 18 twice, making 36, and store
  // 03's line of 30 would be added. The open D2 and D3 headers elsewhere would bring back closed
  // lines of 10 in the same way.
  Store(
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, QtyDecimal) VALUES ('A', '01', 'S1', '', 0),"
      "('A', '01', 'S7', '', 1);"
      "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Status) VALUES "
      "('A', '01', '01', 'DEBSOR', 'D1', '1'), ('A', '01', '01', 'DEBSOR', 'D2', '8'),"
      "('A', '01', '01', 'DEBSOR', 'D3', '9'), ('A', '01', '01', 'DEBQUO', 'Q1', '1'),"
      // Open headers of the closed orders' numbers in another company, branch, type or store: not theirs.
      "('B', '01', '01', 'DEBSOR', 'D2', '1'), ('A', '02', '01', 'DEBSOR', 'D3', '1'),"
      "('A', '01', '01', 'DEBQUO', 'D2', '1'), ('A', '01', '03', 'DEBSOR', 'D2', '1'),"
      // Store 03 files its orders under this debtor branch too: its D1 and its line are its own.
      "('A', '01', '03', 'DEBSOR', 'D1', '1');"
      "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, SourceBranch, WH, Quantity, "
      "QtyInvoice, Units) VALUES "
      "('A', '01', 'DEBSOR', 'D1', 'S1', '', '03', 'MAIN', 30, 0, 1),"
      "('A', '01', 'DEBSOR', 'D1', 'S1', '', '01', 'MAIN', 5, 2, 6),"
      "('A', '01', 'DEBSOR', 'D1', 'S1', '', '01', 'MAIN', 3, 7, 1),"
      "('A', '01', 'DEBSOR', 'D1', 'S1', '', '01', 'BACK', 1, 0, 1),"
      "('A', '01', 'DEBSOR', 'D2', 'S1', '', '01', 'MAIN', 10, 0, 1),"
      "('A', '01', 'DEBSOR', 'D3', 'S1', '', '01', 'MAIN', 10, 0, 1),"
      "('A', '01', 'DEBQUO', 'Q1', 'S1', '', '01', 'MAIN', 10, 0, 1),"
      "('A', '01', 'DEBSOR', 'D1', 'S7', '', '01', 'MAIN', 0.25, 0, 1);");
  // (5 - 2) x 6, once though store 03 has an order D1 too; over-invoiced 0; status 8, 9, quotes and store 03's
  // line left out.
  EXPECT_EQ(sk_CalcSalesOrderQty("S1", "MAIN"), 18);
  // Without a warehouse, the 1 open in BACK is added to the 18.
  EXPECT_EQ(sk_CalcSalesOrderQty("S1", ""), 19);
  // S7 is seeded with QtyDecimal 1. Rounding halves up would give 0.3 here.
  EXPECT_DOUBLE_EQ(sk_CalcSalesOrderQty("S7", ""), 0.2);  // 0.25 to one decimal, halves to even
  EXPECT_EQ(sk_CalcSalesOrderQty("S9", ""), 0);
}

TEST_P(StockQuantityTest, AStatementErrorShowsTheWindowAndIsRaised) {
  DropTable("STKBalance");
  // The error is shown and also raised, so a caller cannot take a failed read for a stock of 0.
  EXPECT_THROW(sk_GetAvailOnhandStock("S1"), db::DbError);
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].ErrorNo, "200009");
  EXPECT_TRUE(StartsWith(fe.system_errors[0].Message, "\rSQL Error Reading : STKBalance \r"))
      << fe.system_errors[0].Message;
  EXPECT_EQ(fe.system_errors[0].Routine, "sk_GetAvailOnhandStock");
  DropTable("STKKitMaster");
  // STKBalance is already gone as well, but the error names STKKitMaster, the table that lists the
  // components. One more window, not two, shows that the failure is reported once.
  EXPECT_THROW(sk_GetKitOnhandStock("K1"), db::DbError);
  ASSERT_EQ(fe.system_errors.size(), 2u);
  EXPECT_EQ(fe.system_errors[1].ErrorNo, "999999");
  EXPECT_TRUE(StartsWith(fe.system_errors[1].Message, "\rSQL Error on Table: STKKitMaster :-\r"));
}

TEST_P(StockQuantityTest, AnOutageIsRaisedWithoutTheWindow) {
  // A lost connection reaches the caller as the same exception type as a statement error, but it
  // must leave no window behind.
  db::FaultInjector::ArmLostConnection(1);
  EXPECT_THROW(sk_GetOnhandStock("S1"), db::DbError);
  EXPECT_TRUE(fe.system_errors.empty());
}

// Adds item masters on top of the balances. S1 under two link codes shows whether an item is sent
// once; S2 with status X, C1 with type C, S6 in branch 02 and S8 in company B are the ones a post
// must leave out.
class InventoryPublisherFixture : public StockQuantityFixture {
 protected:
  void SetUp() override {
    StockQuantityFixture::SetUp();
    if (IsSkipped()) return;
    Store(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status) VALUES "
        "('A', '01', 'S1', 'L1', 'N', 'A'), ('A', '01', 'S1', 'L2', 'N', 'A'), ('A', '01', 'K1', '', 'K', 'A'),"
        "('A', '01', 'S2', '', 'N', 'X'), ('A', '01', 'S4', '', 'N', 'A'), ('A', '01', 'S5', '', 'N', 'A'),"
        "('A', '01', 'C1', '', 'C', 'A'), ('A', '02', 'S6', '', 'N', 'A'), ('B', '01', 'S8', '', 'N', 'A');");
  }
};

class InventoryPublisherTest : public CatalogueSiteTest<InventoryPublisherFixture> {};

TEST_P(InventoryPublisherTest, PostsTheSellableQuantityOfEveryItem) {
  StoredTrigger t = Run({.TxTp = "BEEINA"});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "INVENTORY", "v3", "inventory-post-v3-");
  // deliveryCenterIds has one entry per inventory, so 01 repeats. S1 goes out once, under its
  // stock code, although it has link codes L1 and L2. S4's -3.7 is sent as 0 and S5's 12.9 is cut
  // to 12. K1 still counts S2's 6, though S2 itself has status X and is not sent. Comparing the
  // raw text fixes the key order as well.
  EXPECT_EQ(t.APIRequest, R"({"deliveryCenterIds":["01","01","01","01"],"inventories":[)"
                          R"({"vendorItemId":"K1","quantity":17,"itemType":"SKU","isSimpleInventory":false},)"
                          R"({"vendorItemId":"S1","quantity":11,"itemType":"SKU","isSimpleInventory":false},)"
                          R"({"vendorItemId":"S4","quantity":0,"itemType":"SKU","isSimpleInventory":false},)"
                          R"({"vendorItemId":"S5","quantity":12,"itemType":"SKU","isSimpleInventory":false}]})");
  EXPECT_TRUE(fe.Logged("Processing BEES Product Inventory Changes : [BEEINA]"));
}

TEST_P(InventoryPublisherTest, DeleteAlsoTakesItemsThatAreGone) {
  StoredTrigger t = Run({.TxTp = "BEEIND"});
  bees::Json payload = CheckPublished(SentOnce("DELETE"), t, "INVENTORY", "v3", "inventory-delete-v3-");
  // Status X does not stop a withdrawal, so S2 is named; C1 stays out by its type.
  EXPECT_EQ(payload, bees::Json::parse(R"({"deliveryCenterIds":["01","01","01","01","01"],
                                           "vendorItemIds":["K1","S1","S2","S4","S5"]})"));
}

TEST_P(InventoryPublisherTest, ItemsGoInCodeThenTypeOrder) {
  // K2 twice: a plain item and, under a later link code, a kit of S1; A6
  // plain. Code and type order differ from the key's and from each other.
  Store(
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status) VALUES "
      "('A', '01', 'K2', '', 'N', 'A'), ('A', '01', 'K2', 'L8', 'K', 'A'), ('A', '01', 'A6', '', 'N', 'A');"
      "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitFixedCost) VALUES ('A', '01', 'K2', 'S1', 'N')");
  StoredTrigger t = Run({.TxTp = "BEEINA"});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "INVENTORY", "v3", "inventory-post-v3-");
  bees::Json sent = bees::Json::array();
  // The default of -1 marks a missing quantity, so that it cannot pass for a real 0.
  for (const bees::Json& item : payload["inventories"])
    sent.push_back(item.value("vendorItemId", "") + "=" + std::to_string(item.value("quantity", -1)));
  // K2 appears twice because its rows differ in type, and K sorts before N although the kit has
  // the later link code. S1's two rows share a type and give one entry. The kit K2 takes S1's 11;
  // the plain K2 and A6 have no balance and give 0.
  EXPECT_EQ(sent, bees::Json::parse(R"(["A6=0","K1=17","K2=11","K2=0","S1=11","S4=0","S5=12"])"));
}

TEST_P(InventoryPublisherTest, OneStockCode) {
  StoredTrigger t = Run({.TxTp = "BEEINA", .StockCode = "S5"});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "INVENTORY", "v3", "inventory-post-v3-");
  EXPECT_EQ(payload["inventories"].size(), 1u);
  EXPECT_EQ(payload["inventories"][0]["quantity"], 12);
}

TEST_P(InventoryPublisherTest, AFailingQuantityReadFailsTheRowAndSendsNothing) {
  // Only the kit needs this table; the plain items could still be read. One failed quantity stops
  // the whole request, so no partial inventory goes out.
  DropTable("STKKitMaster");
  StoredTrigger t = Run({.TxTp = "BEEINA"});
  EXPECT_EQ(t.Status, "2");
  EXPECT_TRUE(StartsWith(t.ReturnMsg, "[BEEINA] - ")) << t.ReturnMsg;
  // The row keeps the text it had before the run, since no request was sent to replace it.
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_TRUE(server.Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Publishers, StockQuantityTest, OnBothSites(), EngineCaseName());

INSTANTIATE_TEST_SUITE_P(Publishers, InventoryPublisherTest, OnBothSites(), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
