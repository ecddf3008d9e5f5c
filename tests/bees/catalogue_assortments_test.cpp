// The product assortment publishers through the real store pass: inclusion
// of the branch's beverage items, unavailability of alcoholic beverages to
// unlicensed platform accounts.
#include <gtest/gtest.h>

#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// Stores seven items and four accounts, runs one of the four assortment triggers and compares the
// item and account codes that are sent. Items S2 to S7 each differ from S1 in a way that some
// filter should notice, such as status, beverage flag, enabled flag, type or branch. An item goes
// out under its link code, or under its stock code when the link code is empty, so S1 appears as
// L1 and S2 as S2. Inclusion, removal and unavailability filter the same rows differently, so a
// change to one seeded row can alter several expected lists.
class AssortmentFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    Store(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, BeverageItem, IsEnabled, "
        "AlcoholVolume) VALUES "
        "('A', '01', 'S1', 'L1', 'N', 'A', 'Y', 'Y', 5), ('A', '01', 'S2', '', 'N', 'A', 'Y', 'Y', 0),"
        "('A', '01', 'S3', '', 'N', 'X', 'Y', 'Y', 4), ('A', '01', 'S4', '', 'N', 'A', 'N', 'Y', 4),"
        "('A', '01', 'S5', '', 'N', 'A', 'Y', 'N', 4), ('A', '01', 'S6', '', 'P', 'A', 'Y', 'Y', 4),"
        "('A', '02', 'S7', '', 'N', 'A', 'Y', 'Y', 4);"
        "INSERT INTO DEBMaster (CO, Branch, Account, BEESInd, LicenseNo) VALUES "
        "('A', '01', 'AC1', 'Y', ''), ('A', '01', 'AC2', 'Y', 'L1'), ('A', '01', 'AC3', 'N', ''),"
        "('A', '01', 'AC4', 'Y', '');");
  }
};

// The bodies never look at the site parameter, so the expected codes and delivery centre '01' must
// come out the same on both sites.
class AssortmentTest : public CatalogueSiteTest<AssortmentFixture> {};

TEST_P(AssortmentTest, InclusionPostsTheBeverageItemsForPickupAndDelivery) {
  StoredTrigger t = Run({.TxTp = "BEEPIA"});
  bees::Json payload =
      CheckPublished(SentOnce("POST"), t, "PRODUCT_ASSORTMENT_INCLUSION", "v3", "prod-assort-incl-post-v3-");
  // Compared as text rather than as parsed JSON, so the order of the members and the lack of
  // spaces count as well.
  EXPECT_EQ(t.APIRequest, R"({"deliveryCenterIds":["01"],"vendorItemIds":["L1","S2"],)"
                          R"("itemAttribute":{"deliveryMethods":["PICKUP","STANDARD"]}})");
  EXPECT_TRUE(fe.Logged("Processing BEES Product Assortment Inclusion Changes : [BEEPIA]"));
}

// S3, S4 and S5 fail the inclusion filter by status, beverage flag and enabled flag, yet are
// removed here. S6 stays out through its type 'P' and S7 through its branch.
TEST_P(AssortmentTest, RemovalAlsoTakesItemsGoneDisabledOrNoBeverage) {
  StoredTrigger t = Run({.TxTp = "BEEPID"});
  bees::Json payload =
      CheckPublished(SentOnce("DELETE"), t, "PRODUCT_ASSORTMENT_INCLUSION", "v3", "prod-assort-incl-delete-v3-");
  EXPECT_EQ(payload, bees::Json::parse(R"({"deliveryCenterIds":["01"],"vendorItemIds":["L1","S2","S3","S4","S5"]})"));
}

TEST_P(AssortmentTest, OneItemByItsLinkCode) {
  StoredTrigger t = Run({.TxTp = "BEEPIA", .StockCode = "S1", .LinkCode = "L1"});
  bees::Json payload =
      CheckPublished(SentOnce("POST"), t, "PRODUCT_ASSORTMENT_INCLUSION", "v3", "prod-assort-incl-post-v3-");
  EXPECT_EQ(payload["vendorItemIds"], bees::Json::parse(R"(["L1"])"));
}

// L0 is stored after L1, so a list in insertion order would read L1, L0 and fail.
TEST_P(AssortmentTest, TheLinkCodesOfOneStockCodeGoInLinkCodeOrder) {
  Store(
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, BeverageItem, IsEnabled, "
      "AlcoholVolume) VALUES ('A', '01', 'S1', 'L0', 'N', 'A', 'Y', 'Y', 5)");
  StoredTrigger t = Run({.TxTp = "BEEPIA", .StockCode = "S1"});
  bees::Json payload =
      CheckPublished(SentOnce("POST"), t, "PRODUCT_ASSORTMENT_INCLUSION", "v3", "prod-assort-incl-post-v3-");
  EXPECT_EQ(payload["vendorItemIds"], bees::Json::parse(R"(["L0","L1"])"));
}

// This filter is not the inclusion one: S3 and S6 count despite their status and type, while S2
// drops out with no alcohol, S4 as no beverage and S5 as disabled. AC2 is passed over for its
// licence and AC3 for its BEESInd.
TEST_P(AssortmentTest, UnavailabilityMarksAlcoholForUnlicensedAccounts) {
  StoredTrigger t = Run({.TxTp = "BEEPUA"});
  bees::Json payload =
      CheckPublished(SentOnce("POST"), t, "PRODUCT_ASSORTMENT_UNAVAILABLE", "v3", "prod-assort-unav-post-v3-");
  EXPECT_EQ(payload, bees::Json::parse(R"({"deliveryCenterId":"01","vendorAccountIds":["AC1","AC4"],
                                           "vendorItemIds":["L1","S3","S6"]})"));
  t = Run({.TxTp = "BEEPUD"});
  bees::Json lifted =
      CheckPublished(SentOnce("DELETE"), t, "PRODUCT_ASSORTMENT_UNAVAILABLE", "v3", "prod-assort-unav-delete-v3-");
  // Lifting must name exactly what marking named, or some items would stay unavailable to some
  // accounts.
  EXPECT_EQ(lifted, payload);
  EXPECT_TRUE(fe.Logged("Processing BEES Product Assortment Unavailable Changes : [BEEPUD]"));
}

// The two reasons are reached in turn: first alcohol is in stock but no account lacks a licence,
// then the licences are cleared and the alcohol volumes set to zero.
TEST_P(AssortmentTest, EveryAccountLicensedSendsNothing) {
  Store("UPDATE DEBMaster SET LicenseNo = 'L9'");
  for (const char* txtp : {"BEEPUA", "BEEPUD"}) {
    StoredTrigger t = Run({.TxTp = txtp});
    EXPECT_EQ(t.Status, "2");
    EXPECT_EQ(t.ReturnMsg, "GetSourceData - No none liquor licenced accounts available.");
  }
  Store("UPDATE DEBMaster SET LicenseNo = ''; UPDATE STKMaster SET AlcoholVolume = 0");
  StoredTrigger t = Run({.TxTp = "BEEPUA"});
  EXPECT_EQ(t.ReturnMsg, "GetSourceData - No alcoholic beverages found");
  // The journal is never cleared here, so this covers all three runs.
  EXPECT_TRUE(server.Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Publishers, AssortmentTest, OnBothSites(), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
