// The promotion and deal publishers through the store pass against the test
// platform: headers as promotions, promotion lines as deals with their
// targets, discounts, quantities and free goods.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::StoredTrigger;

// P1 has the accounts AC1 and AC2 and variant promotion 4 has AC7, so their deals are addressed to
// accounts. P2 and 3 have none, and their deals go to the delivery center 01. P3 belongs to branch
// 02 and must not appear in a payload.
class PromotionsFixture : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    if (IsSkipped()) return;
    // The numbers are picked for their rounding. Quantities lose their fraction (24.9 gives 24,
    // 6.7 gives 6, 1.9 gives 1), while prices are rounded to cents, with an exact half going to
    // the even cent: 19.999 gives 20, 5.125 gives 5.12 and 9.125 gives 9.12.
    Store(
        "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, FromDate, ToDate) VALUES "
        "('A', '01', 'P1', '', '2025/06/01', '2025/06/30'), ('A', '01', 'P2', 'Winter \"warmers\"', '2025/07/01', "
        "'2025/07/31'), ('A', '02', 'P3', 'Other store', '2025/07/01', '2025/07/31');"
        "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo, Description, FromDate, ToDate) VALUES "
        "('A', '01', 3, 'Six packs', '2025/08/01', '2025/08/31'), ('A', '01', 4, 'Cases', '2025/09/01', '2025/09/30');"
        // Standard lines: 1 and 2 sell enabled beverage items, 3 and 4 do not.
        "INSERT INTO STKCprDet (RecID, CO, Branch, CprNo, StockCode, LinkCode, FromQty, ToQty, PriceExcl, "
        "FreeStockCode, FreeLinkCode, FreePer, FreeQty) VALUES "
        "(11, 'A', '01', 'P1', 'S1', '', 6, 24.9, 19.999, 'S9', '', 6.7, 1.9),"
        "(12, 'A', '01', 'P1', 'S2', 'L2', 1, 10, 5.125, '', 'L9', 2, 1),"
        "(13, 'A', '01', 'P1', 'S3', '', 1, 10, 5, '', '', 0, 0),"
        "(14, 'A', '01', 'P1', 'S4', '', 1, 10, 5, '', '', 0, 0),"
        "(15, 'A', '01', 'P2', 'S1', '', 2, 4, 7, '', '', 0, 0);"
        "INSERT INTO STKCprDeb (CO, Branch, CprNo, Account) VALUES ('A', '01', 'P1', 'AC1'), ('A', '01', 'P1', 'AC2');"
        // A variant band over the three enabled beverage items of variant V1.
        "INSERT INTO STKVarPromDet (RecID, CO, Branch, VarPromNo, VariantCode, FromQty, ToQty, Excl) VALUES "
        "(21, 'A', '01', 3, 'V1', 12, 48.5, 9.125), (22, 'A', '01', 4, 'V2', 1, 2, 3);"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Variant, BeverageItem, IsEnabled) VALUES "
        "('A', '01', 'S1', '', '', 'Y', 'Y'), ('A', '01', 'S2', 'L2', '', 'Y', 'Y'), ('A', '01', 'S3', '', '', 'N', 'Y'),"
        "('A', '01', 'S4', '', '', 'Y', 'N'), ('A', '01', 'S5', '', 'V1', 'Y', 'Y'), ('A', '01', 'S6', 'L6', 'V1', 'Y', "
        "'Y'), ('A', '01', 'S7', '', 'V1', 'Y', 'Y'), ('A', '01', 'S8', '', 'V1', 'Y', 'N'), "
        "('A', '01', 'S9', '', 'V2', 'Y', 'Y');"
        // Look-alikes no line reaches: S1 under another link code, company
        // and branch, a V1 item of another company and branch.
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Variant, BeverageItem, IsEnabled) VALUES "
        "('A', '01', 'S1', 'LX', '', 'Y', 'Y'), ('B', '01', 'S1', '', '', 'Y', 'Y'), ('A', '02', 'S1', '', '', 'Y', "
        "'Y'), ('B', '01', 'S5', '', 'V1', 'Y', 'Y'), ('A', '02', 'S5', '', 'V1', 'Y', 'Y');"
        "INSERT INTO STKVarPromDeb (CO, Branch, VarPromNo, Account) VALUES ('A', '01', 4, 'AC7')");
  }

  // An empty number means all promotions of the branch. The stock code narrows a standard
  // promotion to one item; for a variant promotion the same column holds the variant code, as V2
  // in the table below.
  StoredTrigger RunFor(const std::string& txtp, const std::string& number, const std::string& stock = "",
                       const std::string& link = "") {
    test::TriggerRow row = Trigger(txtp);
    row.DocNo = number;
    row.StockCode = stock;
    row.LinkCode = link;
    return Run(row);
  }
};

// For tests that run once per site without a table of cases.
class PromotionsTest : public test::SiteTest<PromotionsFixture> {};

// One trigger and the request it must lead to. The members are plain pointers that own nothing, so
// the texts behind them have to outlive the tests.
struct SendCase {
  const char* name;
  // The trigger type, which decides the method, the entity and the shape of the payload.
  const char* txtp;
  const char* number;  // DocNo
  const char* stock;   // StockCode
  const char* method;
  const char* entity;
  const char* version;
  // Given apart from the version because the two can differ: promotions are posted as v3 with a
  // trace of promotions-post-v1-.
  const char* trace;
  const char* payload;
};

// GoogleTest finds this through the namespace of SendCase, so it has to stay beside the type.
// Without it a failure would print the bytes of the struct, which are only pointers.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class PromotionSendTest : public test::SiteCaseTest<PromotionsFixture, SendCase> {};

TEST_P(PromotionSendTest, SendsItsPayload) {
  const SendCase& c = GetParam();
  StoredTrigger t = RunFor(c.txtp, c.number, c.stock);
  PlatformRequest r = Sent(c.method, c.entity, c.version, c.trace);
  ExpectPublished(t, r);
  // Both sides are compared as parsed JSON; the exact text is left to ExactTextOfADeal.
  EXPECT_EQ(r.Payload(), Parse(c.payload));
}

constexpr const char* kDeal11 =
    R"({"vendorDealId":"DEAL11","vendorPromotionId":"P1","accumulationType":"ADD","priority":1,"level":0,)"
    R"("enforced":false,"enableVariantGroupingAndConversion":false,"hiddenOnBrowse":false,"hiddenOnDeals":false,)"
    R"("conditions":{"paymentMethod":"CASH","simulationDateTime":{"startDateTime":"2025-05-31T22:00:01Z",)"
    R"("endDateTime":"2025-06-30T21:59:59Z"},"lineItem":{"vendorItemIds":["S1"],"minimumQuantity":6,)"
    R"("sharedMinimumQuantity":true,"crossDiscount":true}},"output":{"lineItemDiscount":{"vendorItemIds":["S1"],)"
    R"("type":"@","discount":20,"maxQuantity":24},"freeGoods":{"proportion":6,"partial":false,)"
    R"("items":[{"vendorItems":[{"vendorItemId":"S9"}],"quantity":1}]}}})";

constexpr const char* kDeal12 =
    R"({"vendorDealId":"DEAL12","vendorPromotionId":"P1","accumulationType":"ADD","priority":1,"level":0,)"
    R"("enforced":false,"enableVariantGroupingAndConversion":false,"hiddenOnBrowse":false,"hiddenOnDeals":false,)"
    R"("conditions":{"paymentMethod":"CASH","simulationDateTime":{"startDateTime":"2025-05-31T22:00:01Z",)"
    R"("endDateTime":"2025-06-30T21:59:59Z"},"lineItem":{"vendorItemIds":["L2"],"minimumQuantity":1,)"
    R"("sharedMinimumQuantity":true,"crossDiscount":true}},"output":{"lineItemDiscount":{"vendorItemIds":["L2"],)"
    R"("type":"@","discount":5.12,"maxQuantity":10},"freeGoods":{"proportion":2,"partial":false,)"
    R"("items":[{"vendorItems":[{"vendorItemId":"L9"}],"quantity":1}]}}})";

std::string VariantDeal(const char* item) {
  return std::string(
             R"({"vendorDealId":"DEAL21","vendorPromotionId":"3","accumulationType":"ADD","priority":1,"level":0,)"
             R"("enforced":false,"enableVariantGroupingAndConversion":true,"hiddenOnBrowse":false,)"
             R"("hiddenOnDeals":false,"conditions":{"paymentMethod":"CASH","simulationDateTime":{)"
             R"("startDateTime":"2025-07-31T22:00:01Z","endDateTime":"2025-08-31T21:59:59Z"},"lineItem":{)"
             R"("vendorItemIds":[")") +
         item + R"("],"minimumQuantity":12,"sharedMinimumQuantity":false,"crossDiscount":false}},)" +
         R"("output":{"lineItemDiscount":{"vendorItemIds":[")" + item +
         R"("],"type":"@","discount":9.12,"maxQuantity":48}}})";
}

// The enabled items of V1 in branch 01: S5, S6 under its link code L6, and S7. S8 is disabled and
// left out. This string and the next must stay above kSendCases, which takes their c_str() while
// it is initialized; objects of one file are initialized in the order of their definition.
const std::string kVariantDeals = R"({"type":"DELIVERY_CENTER","ids":["01"],"deals":[)" + VariantDeal("S5") + "," +
                                  VariantDeal("L6") + "," + VariantDeal("S7") + "]}";
const std::string kStandardDeals =
    std::string(R"({"type":"ACCOUNT","ids":["AC1","AC2"],"deals":[)") + kDeal11 + "," + kDeal12 + "]}";

const SendCase kSendCases[] = {
    {"StandardPromotionsOfTheBranch", "BEEXAA", "", "", "POST", "PROMOTIONS", "v3", "promotions-post-v1-",
     R"([{"vendorPromotionId":"P1","title":"","type":"DISCOUNT","startDate":"2025-05-31T22:00:01Z",)"
     R"("endDate":"2025-06-30T21:59:59Z"},{"vendorPromotionId":"P2","title":"Winter \"warmers\"",)"
     R"("description":"Winter \"warmers\"","type":"DISCOUNT","startDate":"2025-06-30T22:00:01Z",)"
     R"("endDate":"2025-07-31T21:59:59Z"}])"},
    {"StandardPromotionDeleted", "BEEXAD", "P2", "", "DELETE", "PROMOTIONS", "v3", "promotion-delete-v3-",
     R"({"vendorPromotionIds":["P2"]})"},
    {"VariantPromotion", "BEEVXA", "3", "", "POST", "PROMOTIONS", "v3", "promotions-post-v1-",
     R"([{"vendorPromotionId":"3","title":"Six packs","description":"Six packs","type":"DISCOUNT",)"
     R"("startDate":"2025-07-31T22:00:01Z","endDate":"2025-08-31T21:59:59Z"}])"},
    {"VariantPromotionsDeleted", "BEEVXD", "", "", "DELETE", "PROMOTIONS", "v3", "promotion-delete-v3-",
     R"({"vendorPromotionIds":["3","4"]})"},
    {"StandardDealsForTheAccounts", "BEEXDA", "P1", "", "PUT", "DEALS", "v3", "deals-put-v3-", kStandardDeals.c_str()},
    {"StandardDealOfOneItemForTheBranch", "BEEXDA", "P2", "S1", "PUT", "DEALS", "v3", "deals-put-v3-",
     R"({"type":"DELIVERY_CENTER","ids":["01"],"deals":[{"vendorDealId":"DEAL15","vendorPromotionId":"P2",)"
     R"("accumulationType":"ADD","priority":1,"level":0,"enforced":false,)"
     R"("enableVariantGroupingAndConversion":false,"hiddenOnBrowse":false,"hiddenOnDeals":false,)"
     R"("conditions":{"paymentMethod":"CASH","simulationDateTime":{"startDateTime":"2025-06-30T22:00:01Z",)"
     R"("endDateTime":"2025-07-31T21:59:59Z"},"lineItem":{"vendorItemIds":["S1"],"minimumQuantity":2,)"
     R"("sharedMinimumQuantity":true,"crossDiscount":true}},"output":{"lineItemDiscount":{"vendorItemIds":["S1"],)"
     R"("type":"@","discount":7,"maxQuantity":4}}}]})"},
    {"StandardDealsDeleted", "BEEXDD", "P1", "", "DELETE", "DEALS", "v3", "deals-delete-v3-",
     R"({"type":"ACCOUNT","ids":["AC1","AC2"],"vendorDealIds":["DEAL11","DEAL12"]})"},
    {"VariantDealPerItemOfTheVariant", "BEEVDA", "3", "", "PUT", "DEALS", "v3", "deals-put-v3-", kVariantDeals.c_str()},
    {"VariantDealsDeletedForTheAccounts", "BEEVDD", "4", "V2", "DELETE", "DEALS", "v3", "deals-delete-v3-",
     R"({"type":"ACCOUNT","ids":["AC7"],"vendorDealIds":["DEAL22"]})"},
};

// Pairs each case with each site, so a new row in the table needs no further registration.
INSTANTIATE_TEST_SUITE_P(Sends, PromotionSendTest, test::OnEverySite(kSendCases), test::SiteCaseName());

TEST_P(PromotionsTest, ExactTextOfADeal) {
  StoredTrigger t = RunFor("BEEXDA", "P1", "S1");
  EXPECT_EQ(t.APIRequest, std::string(R"({"type":"ACCOUNT","ids":["AC1","AC2"],"deals":[)") + kDeal11 + "]}");
}

INSTANTIATE_TEST_SUITE_P(Publishers, PromotionsTest, test::EverySite(), test::SiteParamName);

}  // namespace
}  // namespace tarvo::bees
