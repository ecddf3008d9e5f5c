// The item publisher through the real store pass against the test platform:
// which items go, every member of the item object (one payload compared as
// exact text), the image choice and its encoding, and the delete ids.
#include <gtest/gtest.h>

#include "bees/items.h"
#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// Seeds six items and compares what the publisher sends for them. S1 has nearly every column
// filled and S2 leaves many blank, which shows the members that are then left out; S3 to S6 each
// carry one value that bars them from the put: no beverage, status X, stock type P, another
// branch. Tests narrow or break this stock and then run one trigger row, on own and on shared
// branches. The image address encoder is tested by direct calls.
class ItemPublisherFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    // The image rows set up the choice: S1 must take the first BEES row with its own link code L1,
    // not the row without a link code before it or later.png after it. S2 must pass over the WEB
    // row and the empty address to reach s2.png.
    Store(
        "INSERT INTO STKUOMContainer (CO, ContainerID, Material, Name, Returnable, Size, UnitOfMeasurement) VALUES "
        "('A', 'C1', 'Glass', 'Bottle', 1, 0.33, 'L');"
        "INSERT INTO STKUOMPackage (CO, PackageID, Count, ItemCount, Name, Pack, Size, UnitOfMeasurement) VALUES "
        "('A', 'P1', 1, 24, 'Case', 'CS24', 0, '');"
        "INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A', 'BR1', 'Blue Ox'), ('A', 'SB1', 'Blue Ox Lite');"
        "INSERT INTO SysLanguageMst (CultureCode, Code1, CountryCode) VALUES ('en-ZA', 'en', 'ZA');"
        "INSERT INTO CRDMaster (CO, Branch, Account, Name) VALUES ('A', '01', 'SUP1', 'Brew Co');"
        "INSERT INTO STKMstImages (CO, StockCode, LinkCode, Platform, Src) VALUES "
        "('A', 'S1', '', 'BEES', 'https://img.example.com/s1-by-stock.png'),"
        "('A', 'S1', 'L1', 'BEES', 'https://img.example.com:8443/items/Caf\xc3\xa9 1.png?size=large&x=a b'),"
        "('A', 'S1', 'L1', 'BEES', 'https://img.example.com/later.png'),"
        "('A', 'S2', '', 'WEB', 'https://web.example.com/s2.png'),"
        "('A', 'S2', '', 'BEES', ''),"
        "('A', 'S2', '', 'BEES', 'https://img.example.com/s2.png');");
    // Values picked for their conversion: the volume 5.5 is sent as 5 and MinQty 2.9 as 2, a Food
    // of two spaces counts as blank and makes uncategorized true, and the small y in IsVariant
    // gives variant false.
    Item(
        "'S1', 'L1', 'N', 'A', 'Y', 5.5, 'BR1', 'SB1', 'T1', 'C1', 'P1', 'ZA', 'en-ZA', 'Lager 330ml \"cold\"', 'Y', "
        "'N', 'Y', 'N', 'Blue Ox Lager', 80, 'BEER', 'SUP1', 'M-1', '600100', '  ', 'N', 'y', 2.9, 0");
    // MinQty 0 and MaxQty 24 mirror S1, which has a minimum and no maximum: a zero quantity is
    // left out of the object.
    Item(
        "'S2', '', 'N', 'A', 'Y', 0, '', '', '', 'C1', 'P1', '', '', '', 'N', 'Y', 'N', 'Y', 'Cider', 0, '', '', '', "
        "'', 'X', 'Y', 'Y', 0, 24");
    // Not a beverage, so left out of the put but still listed in the delete.
    Item(
        "'S3', '', 'N', 'A', 'N', 0, '', '', '', 'C1', 'P1', '', '', '', 'Y', 'N', 'N', 'N', 'Water', 0, '', '', '', "
        "'', '', 'N', 'N', 0, 0");
    Item(
        "'S4', '', 'N', 'X', 'Y', 0, '', '', '', 'C1', 'P1', '', '', '', 'Y', 'N', 'N', 'N', 'Gone', 0, '', '', '', "
        "'', '', 'N', 'N', 0, 0");
    Item(
        "'S5', '', 'P', 'A', 'Y', 0, '', '', '', 'C1', 'P1', '', '', '', 'Y', 'N', 'N', 'N', 'Parent', 0, '', '', "
        "'', '', '', 'N', 'N', 0, 0");
    Item(
        "'S6', '', 'N', 'A', 'Y', 0, '', '', '', 'C1', 'P1', '', '', '', 'Y', 'N', 'N', 'N', 'Elsewhere', 0, '', '', "
        "'', '', '', 'N', 'N', 0, 0",
        "02");
  }

  // The values run from StockCode to MaxQty in the column order of the statement and go in as they
  // are, so callers quote their own text. Store() then moves the row to S2 on a sharing site,
  // unless it was given a branch other than 01.
  void Item(const std::string& values, const std::string& branch = "01") const {
    Store(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, BeverageItem, AlcoholVolume, "
        "BrandID, SubBrandID, CasingTemplate, ContainerID, PackageID, CountryOfOrigin, DefaultLanguage, "
        "BriefDescription, IsEnabled, IsHidden, IsAlcoholic, IsNarcotic, FriendlyName, PalletQuantity, DeptCode, "
        "Supplier, SuppCode, BarCode, Food, VariableWeight, IsVariant, MinQty, MaxQty) VALUES ('A', " +
        QuotedStr(branch) + ", " + values + ")");
  }
};

class ItemPublisherTest : public CatalogueSiteTest<ItemPublisherFixture> {};

TEST_P(ItemPublisherTest, PutsEveryBeverageItemOfTheBranch) {
  StoredTrigger t = Run({.TxTp = "BEEITA"});
  bees::Json payload = CheckPublished(SentOnce("PUT"), t, "ITEMS", "v2", "items-put-v2-");
  ASSERT_EQ(payload.size(), 2u) << payload.dump();
  // As exact text, member order, escapes and number forms count too; itemCount is a string while
  // count is a number.
  EXPECT_EQ(
      bees::JsonText(payload[0]),
      R"({"abv":5,"agingGroup":"REGULAR","brandId":"BR1","brandName":"Blue Ox","casingDescriptionTemplate":"T1",)"
      R"("classification":"classification","container":{"material":"Glass","name":"Bottle","returnable":true,)"
      R"("size":0.33,"unitOfMeasurement":"L"},"countryOfOrigin":"ZA","defaultLanguage":"en-ZA",)"
      R"("description":"Lager 330ml \"cold\"","enabled":true,"hidden":false,)"
      R"("image":"https://img.example.com:8443/items/Caf%C3%A9%201.png?size=large&x=a%20b","isAlcoholic":true,)"
      R"("isNarcotic":false,"itemType":"BEER","minOrderQuantity":2,"name":"Blue Ox Lager",)"
      R"("package":{"count":1,"id":"P1","itemCount":"24","name":"Case","pack":"CS24"},"palletQuantity":80,)"
      R"("productClass":"BEER","sku":"S1","sourceData":{"vendorItemId":"L1","mfrShortCode":"SUP1","mfrItemId":"M-1"},)"
      R"("subBrandName":"Blue Ox Lite","supplierShortName":"Brew Co","uncategorized":true,"upc":"600100",)"
      R"("variableWeight":false,"variant":false})");
  // Compared as parsed JSON, where member order is free but a member too many or too few still
  // fails. The blank brand stays as an empty brandId, while a blank itemType or upc is absent, and
  // the vendor item id falls back to the stock code.
  EXPECT_EQ(payload[1], bees::Json::parse(R"({"abv":0,"agingGroup":"REGULAR","brandId":"",
      "classification":"classification",
      "container":{"material":"Glass","name":"Bottle","returnable":true,"size":0.33,"unitOfMeasurement":"L"},
      "enabled":false,"hidden":true,"image":"https://img.example.com/s2.png","isAlcoholic":false,"isNarcotic":true,
      "maxOrderQuantity":24,"name":"Cider","package":{"count":1,"id":"P1","itemCount":"24","name":"Case","pack":"CS24"},
      "sku":"S2","sourceData":{"vendorItemId":"S2"},"uncategorized":false,"variableWeight":true,"variant":true})"));
  EXPECT_TRUE(fe.Logged("Processing BEES Product Changes : [BEEITA]"));
}

TEST_P(ItemPublisherTest, OneStockCodeSendsThatItemOnly) {
  StoredTrigger t = Run({.TxTp = "BEEITA", .StockCode = "S2"});
  bees::Json payload = CheckPublished(SentOnce("PUT"), t, "ITEMS", "v2", "items-put-v2-");
  ASSERT_EQ(payload.size(), 1u);
  EXPECT_EQ(payload[0]["sku"], "S2");
}

// The link codes of one stock code go in link code order, whatever order the
// store holds them in.
TEST_P(ItemPublisherTest, TheLinkCodesOfOneStockCodeGoInLinkCodeOrder) {
  // Added after L1, so insertion order would send L1 first.
  Item(
      "'S1', 'L0', 'N', 'A', 'Y', 5.5, 'BR1', 'SB1', 'T1', 'C1', 'P1', 'ZA', 'en-ZA', 'Lager 6', 'Y', 'N', 'Y', 'N', "
      "'Blue Ox Six', 80, 'BEER', 'SUP1', 'M-1', '600101', '', 'N', 'N', 1, 0");
  StoredTrigger t = Run({.TxTp = "BEEITA", .StockCode = "S1"});
  bees::Json payload = CheckPublished(SentOnce("PUT"), t, "ITEMS", "v2", "items-put-v2-");
  ASSERT_EQ(payload.size(), 2u) << payload.dump();
  EXPECT_EQ(payload[0]["sourceData"]["vendorItemId"], "L0");
  EXPECT_EQ(payload[1]["sourceData"]["vendorItemId"], "L1");
}

TEST_P(ItemPublisherTest, DeleteSendsTheVendorItemIdsOfEveryItemNotGone) {
  StoredTrigger t = Run({.TxTp = "BEEITD"});
  bees::Json payload = CheckPublished(SentOnce("DELETE"), t, "ITEMS", "v2", "items-delete-v2-");
  // L1 is the link code of S1; S2 and S3 have none and give their stock codes. The ids travel in
  // one object, not in an array of objects.
  EXPECT_EQ(payload, bees::Json::parse(R"({"vendorItemIds":["L1","S2","S3"]})"));
}

TEST_P(ItemPublisherTest, AMissingContainerStopsTheWholeRun) {
  // C9 is in no container row. S1 is still complete, yet it is not sent on its own.
  Store("UPDATE STKMaster SET ContainerID = 'C9' WHERE StockCode = 'S2'");
  StoredTrigger t = Run({.TxTp = "BEEITA"});
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "Failed to load container: Container not found");
  EXPECT_TRUE(server.Journal().empty());
}

TEST_P(ItemPublisherTest, NoItemNamesTheQuery) {
  // S3 exists but is no beverage, so the item query comes back empty.
  StoredTrigger t = Run({.TxTp = "BEEITA", .StockCode = "S3"});
  EXPECT_EQ(t.Status, "2");
  EXPECT_TRUE(StartsWith(t.ReturnMsg, "Failed to load BEES item information. SQL Query:\r\rSELECT")) << t.ReturnMsg;
  EXPECT_TRUE(fe.Logged("[LoadBEESItems] Failed to load BEES item information. Source Data not Found"));
  EXPECT_TRUE(server.Journal().empty());
}

TEST_P(ItemPublisherTest, TextThatIsNoUtf8FailsBeforeAnyRequest) {
  if (OnServer()) GTEST_SKIP() << "the test server holds UTF-8 text only";
  // The byte FF cannot occur in UTF-8. The cast keeps the bytes as they are, so the publisher
  // meets the bad text when it builds the JSON, before it asks for a token.
  Store("UPDATE STKMaster SET FriendlyName = CAST(X'426CFF' AS TEXT) WHERE StockCode = 'S1'");
  StoredTrigger t = Run({.TxTp = "BEEITA"});
  EXPECT_EQ(t.Status, "2");
  EXPECT_TRUE(StartsWith(t.ReturnMsg, "Failed to create item JSON object: ")) << t.ReturnMsg;
  EXPECT_TRUE(server.Journal().empty());
}

TEST(ImageAddress, PathAndQueryAreEncodedHostAndPortKept) {
  using bees::items::EncodeImageAddress;
  // A percent sign is encoded as well, so c%d becomes c%25d and an address already encoded would
  // be encoded twice. The # does not start a fragment here but is encoded as part of the query.
  EXPECT_EQ(EncodeImageAddress("https://h.example:8443/a b/c%d.png?q=1 2&r=\xc3\xa9#top"),
            "https://h.example:8443/a%20b/c%25d.png?q=1%202&r=%C3%A9%23top");
  // With no path nothing is added, not even a closing slash.
  EXPECT_EQ(EncodeImageAddress("https://h.example"), "https://h.example");
  EXPECT_EQ(EncodeImageAddress("images/x y.png"), "images/x%20y.png");
  // Without a scheme there is no host to spare, so the first segment is encoded too.
  EXPECT_EQ(EncodeImageAddress("x y/z.png"), "x%20y/z.png");
  // The literal is split because the c after \xbc would be read as another digit of the hex
  // escape. The host keeps its bytes outside ASCII; only the path changes.
  EXPECT_EQ(EncodeImageAddress("https://b\xc3\xbc"
                               "cher.example/a b.png"),
            "https://b\xc3\xbc"
            "cher.example/a%20b.png");
}

INSTANTIATE_TEST_SUITE_P(Publishers, ItemPublisherTest, OnBothSites(), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
