// The price publisher through the real store pass: one put per price code
// with the items not below cost, the cost basis, rounding, the request
// listing in APIRequest, a run that puts nothing, and the delete.
#include <gtest/gtest.h>

#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/sqlserver_shapes.h"

namespace tarvo::test {
namespace {

// Seeds a small price catalogue for company A, branch 01, and drives the price publisher through
// Run, then compares the requests the test platform received with what the trigger row and the log
// say. The items are chosen so that one rule decides each: S1 rounds, S2 sells exactly at cost, S3
// sells below cost and S4 has status X. Data goes from Store through Run to Sent and the
// StoredTrigger, so a changed seed value moves expectations in several tests at once.
class PricePublisherFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // A skip inside the base SetUp only returns from that function, so without this check the
    // seeding would still run for a skipped test.
    if (IsSkipped()) return;
    // The rates are set in memory and matched to items by VATCode: S1 has S and is sent with 15,
    // S2 has Z and still gets a tax entry, with value 0.
    VatRateList = {{"S", "Standard", 15, "", ""}, {"Z", "Zero", 0, "", ""}};
    // S1's RET price 10.4567 becomes 10.457 with SellDecimal 3 and goes out as 10.46. Container C9
    // has no STKUOMContainer row, so S2 is sent without measureUnit. S4's price of 5 is above its
    // cost of 1, so only its status X keeps it out of the puts.
    Store(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, IsEnabled, Description1, VATCode, "
        "ContainerID, PalletQuantity, LastCostExcl, AvgCostExcl, CostDecimal, SellDecimal) VALUES "
        "('A', '01', 'S1', 'L1', 'N', 'A', 'Y', 'Lager', 'S', 'C1', 80, 10.4, 11, 2, 3),"
        "('A', '01', 'S2', '', 'N', 'A', 'Y', 'Cider', 'Z', 'C9', 0, 5, 5, 2, 2),"
        "('A', '01', 'S3', '', 'N', 'A', 'Y', 'Stout', 'S', '', 0, 6, 6, 2, 2),"
        "('A', '01', 'S4', '', 'N', 'X', 'Y', 'Gone', 'S', '', 0, 1, 1, 2, 2),"
        // Items a price must not join: the same code in another company or
        // branch, or under another link code.
        "('B', '01', 'S2', '', 'N', 'A', 'Y', 'Cider B', 'Z', 'C9', 0, 5, 5, 2, 2),"
        "('A', '02', 'S2', '', 'N', 'A', 'Y', 'Cider 02', 'Z', 'C9', 0, 5, 5, 2, 2),"
        "('A', '01', 'S2', 'LX', 'N', 'A', 'Y', 'Cider LX', 'Z', 'C9', 0, 5, 5, 2, 2);"
        "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl) VALUES "
        "('A', '01', 'S1', 'L1', 'RET', 10.4567), ('A', '01', 'S1', 'L1', 'WHS', 12),"
        "('A', '01', 'S2', '', 'RET', 5), ('A', '01', 'S3', '', 'RET', 5), ('A', '01', 'S4', '', 'RET', 5);"
        "INSERT INTO STKUOMContainer (CO, ContainerID, UnitOfMeasurement) VALUES ('A', 'C1', 'L');"
        "INSERT INTO SysPrices (CO, PriceCode) VALUES ('A', 'RET'), ('A', 'WHS'), ('B', 'XXX');");
  }

  // Builds the text APIRequest should hold for one send. The payload is taken as the raw string
  // inside the request body, not reparsed, so key order and number format must match too. A block
  // ends with two \r, and a run with several sends is checked by joining its blocks.
  static std::string Block(const PlatformRequest& r, const std::string& code) {
    return "Trace #Id:" + r.Header("RequestTraceId") + "\rListed Price: " + code +
           "\rPrice Payload: " + r.Json().value("payload", "") + "\r\r";
  }
};

class PricePublisherTest : public CatalogueSiteTest<PricePublisherFixture> {};

TEST_P(PricePublisherTest, PutsEachPriceCodeOnceWithTheItemsNotBelowCost) {
  StoredTrigger t = Run({.TxTp = "BEEPRA", .Text1 = "BASE"});
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  std::vector<PlatformRequest> puts = Sent("PUT");
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].Json().value("entity", ""), "PRICES");
  EXPECT_EQ(puts[0].Json().value("version", ""), "v3");
  // The ids run parallel to the prices, which is why RET appears twice for two items. S2 costs 5
  // and sells at 5: equal is not below cost, so it stays. S1 is named by its link code and S2,
  // having none, by its stock code.
  EXPECT_EQ(puts[0].Payload(), bees::Json::parse(R"({"type":"BASE","ids":["RET","RET"],"prices":[
      {"type":"PER_UNIT","vendorItemId":"L1","sku":"S1","basePrice":10.46,"measureUnit":"L","minimumPrice":0.01,
       "quantityPerPallet":80,"taxes":[{"taxId":"VAT","type":"%","value":15,"hidden":false}]},
      {"type":"PER_UNIT","vendorItemId":"S2","sku":"S2","basePrice":5,"minimumPrice":0.01,
       "quantityPerPallet":0,"taxes":[{"taxId":"VAT","type":"%","value":0,"hidden":false}]}]})"));
  EXPECT_EQ(puts[1].Payload()["ids"], bees::Json::parse(R"(["WHS"])"));
  EXPECT_EQ(puts[1].Payload()["prices"][0]["basePrice"], 12);
  // Both sends listed in order; the row's text is that of the last send.
  EXPECT_EQ(t.APIRequest, Block(puts[0], "RET") + Block(puts[1], "WHS"));
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + puts[1].Header("RequestTraceId"));
  EXPECT_EQ(t.APIResponse, "{\"status\":\"ACCEPTED\"}");
  EXPECT_TRUE(fe.Logged("Skipping...Cost price is higher than the selling price for item: \"S3\"."));
  EXPECT_TRUE(fe.Logged("Processing BEES Product Price Changes : [BEEPRA]"));
}

TEST_P(PricePublisherTest, AverageCostWhenTheCostBasisSaysA) {
  // A lower-case a selects the average cost as well. On the last cost of 10.4, S1's RET price
  // would have been sent.
  ModuleParams.Set("CO", 3, "a");
  StoredTrigger t = Run({.TxTp = "BEEPRA", .StockCode = "S1", .LinkCode = "L1"});
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  std::vector<PlatformRequest> puts = Sent("PUT");
  ASSERT_EQ(puts.size(), 1u);  // RET 10.457 is below the average cost 11; WHS 12 is not
  EXPECT_EQ(puts[0].Payload()["ids"], bees::Json::parse(R"(["WHS"])"));
  EXPECT_TRUE(fe.Logged("Skipping...Cost price is higher than the selling price for item: \"L1\"."));
}

TEST_P(PricePublisherTest, ARunThatPutsNothingSaysSo) {
  StoredTrigger t = Run({.TxTp = "BEEPRA", .StockCode = "S3"});
  EXPECT_EQ(t.Status, "9");
  // A run with only skipped rows still ends in status 9, so ReturnMsg has to carry the reason;
  // otherwise it would look like a run that sent prices.
  EXPECT_EQ(t.ReturnMsg,
            "Processed Successfully. No Prices Sent: every price row was skipped. Skipping...Cost price is higher than "
            "the selling price for item: \"S3\".");
  EXPECT_EQ(t.APIRequest, "");
  EXPECT_TRUE(server.Journal().empty());
}

TEST_P(PricePublisherTest, OnePriceCode) {
  StoredTrigger t = Run({.TxTp = "BEEPRA", .PriceCode = "WHS"});
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  // Only S1 has a WHS price, so a single PUT is left.
  ASSERT_EQ(Sent("PUT").size(), 1u);
  EXPECT_TRUE(StartsWith(t.APIRequest, "Trace #Id:prices-put-v3-"));
  EXPECT_NE(t.APIRequest.find("\rListed Price: WHS\r"), std::string::npos);
}

// The SQL Server texts of the embedded engine's statements.
class PriceTextTest : public PricePublisherFixture {};

TEST_F(PriceTextTest, TheDeletesItemReadAsSqlServerGetsIt) {
  SqlServerTexts texts;
  ConnectStoreAt(store_db);
  StoredTrigger t = Run({.TxTp = "BEEPRD", .Text1 = "BASE"});
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  // The text is compared with its spaces, including the three before AND. The row names no stock
  // code, so only company and branch restrict the read.
  EXPECT_EQ(texts.Beginning("SELECT [StockCode], [LinkCode], [CostDecimal]"),
            "SELECT [StockCode], [LinkCode], [CostDecimal], [SellDecimal] FROM STKMaster WHERE [CO] = 'A'   AND "
            "[Branch] = '01'");
}

TEST_P(PricePublisherTest, DeleteTakesEveryPriceCodeOfTheCompany) {
  StoredTrigger t = Run({.TxTp = "BEEPRD", .Text1 = "BASE"});
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  PlatformRequest r = SentOnce("DELETE");
  // The delete looks at neither cost nor status, so S3 and S4 are listed too, and the S2 stored
  // under link code LX goes out as LX. Price code XXX belongs to company B and stays out.
  EXPECT_EQ(r.Payload(),
            bees::Json::parse(R"({"type":"BASE","ids":["RET","WHS"],"vendorItemIds":["L1","S2","S3","S4","LX"]})"));
  // One delete covers both price codes, so its Listed Price is empty.
  EXPECT_EQ(t.APIRequest, Block(r, ""));
  EXPECT_TRUE(StartsWith(r.Header("RequestTraceId"), "prices-delete-v3-"));
}

INSTANTIATE_TEST_SUITE_P(Publishers, PricePublisherTest, OnBothSites(), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
