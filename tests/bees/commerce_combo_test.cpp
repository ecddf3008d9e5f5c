// The combo account publisher through the store pass against the test
// platform: create, update and withdrawal payloads, items and their
// returnable containers, prices and dates; on every site the combos are the
// store's own, their items those of the stock branch.
#include <gtest/gtest.h>

#include <string>

#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::StoredTrigger;

// Sets up combos, their lines, items, containers and debtors, then runs one trigger row per test
// and compares the outcome with the seed. RunCombo carries the combo number and account from the
// test to the row, and the row's type decides whether a POST, PATCH or DELETE follows. Two
// branches matter: combos are found under 01, accounts under the debtor branch D1. The fixture
// also runs with a second store, whose rows reuse combo numbers 5 and 6 and must not reach a
// payload.
class ComboAccountsFixture : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    if (IsSkipped()) return;
    // Combo 5 has two lines with prices ending in half a cent; combo 6 has no lines and a
    // DefSellExcl of 0. Container NONE has no STKUOMContainer row. AC3 is not marked Y and AC4
    // sits in branch 01, so neither account is sent.
    Store(
        "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate, MaxCust, DefSellExcl, SellExcl) "
        "VALUES ('A', '01', 5, 'Braai Pack', '2025/03/01', '2025/03/31', 3, 100, 85),"
        "       ('A', '01', 6, 'Empty Deal', '2025/04/01', '2025/04/30', 0, 0, 10),"
        "       ('A', '02', 7, 'Other store', '2025/04/01', '2025/04/30', 0, 0, 10);"
        "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, SellExcl) "
        "VALUES ('A', '01', 5, 'S1', '', 2, 20.125), ('A', '01', 5, 'S2', 'L2', 1.5, 44.375);"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, ContainerID) "
        "VALUES ('A', '01', 'S1', '', 'BOT'), ('A', '01', 'S2', 'L2', 'NONE'),"
        // Items a line must not join: another company, branch, stock code or link code.
        "       ('B', '01', 'S1', '', 'NONE'), ('A', '02', 'S1', '', 'NONE'), ('A', '01', 'S9', '', 'NONE'),"
        "       ('A', '01', 'S1', 'LX', 'NONE');"
        "INSERT INTO STKUOMContainer (CO, ContainerID, Returnable, UnitOfMeasurement) VALUES ('A', 'BOT', 1, 'ml');"
        "INSERT INTO DEBMaster (CO, Branch, Account, BEESInd) "
        "VALUES ('A', 'D1', 'AC2', 'Y'), ('A', 'D1', 'AC1', 'Y'), ('A', 'D1', 'AC3', 'N'), ('A', '01', 'AC4', 'Y')");
  }

  // Store 03's combos of the numbers of 01's, with other titles, prices,
  // dates and lines, which no row of 01 may send.
  void AddOtherStore() override {
    CommerceTest::AddOtherStore();
    // Combo 8 exists only here. A run without a combo number that lost its branch filter would
    // send it as an extra combo, and 5 and 6 would bring in the wrong titles.
    Store(
        "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate, MaxCust, DefSellExcl, SellExcl) "
        "VALUES ('A', '03', 5, 'Pap Pack', '2025/05/01', '2025/05/31', 7, 60, 50),"
        "       ('A', '03', 6, 'Pap Deal', '2025/06/01', '2025/06/30', 1, 20, 15),"
        "       ('A', '03', 8, 'Only 03', '2025/06/01', '2025/06/30', 1, 20, 15);"
        "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, SellExcl) "
        "VALUES ('A', '03', 5, 'S2', 'L2', 4, 12.5), ('A', '03', 6, 'S1', '', 1, 15);");
  }

  // The combo number travels in the row's StockCode field. An empty combo stands for the combos of
  // the branch, an empty account for the debtors of D1 marked Y.
  StoredTrigger RunCombo(const std::string& txtp, const std::string& combo = "5", const std::string& account = "") {
    test::TriggerRow row = Trigger(txtp);
    row.StockCode = combo;
    row.Account = account;
    return Run(row);
  }
};

class ComboAccountsTest : public test::SiteTest<ComboAccountsFixture> {};

TEST_P(ComboAccountsTest, CreateSendsTheCombosWithTheirItemsForEveryBeesAccount) {
  StoredTrigger t = RunCombo("BEECXA");
  PlatformRequest r = Sent("POST", "COMBOS_ACCOUNTS", "v3", "combo-accounts-post-v3-");
  ExpectPublished(t, r);
  // Prices round to two decimals with halves to even: 20.125 gives 20.12 and 44.375 gives 44.38.
  // The discount is (100 - 85) / 100, so 15 percent. S1 is returnable through container BOT; S2 is
  // not, as its container has no row. MaxCust 3 fills both the daily and the monthly limit. The
  // accounts come out sorted, though AC2 was stored first.
  EXPECT_EQ(t.APIRequest,
            R"({"vendorAccountIds":["AC1","AC2"],"combos":[{"vendorComboId":"5","title":"Braai Pack","type":"D",)"
            R"("description":"Braai Pack","enabled":false,"startDate":"2025-03-01T00:00:01+02:00",)"
            R"("endDate":"2025-03-31T23:59:59+02:00","items":[)"
            R"({"vendorItemId":"S1","price":20.12,"quantity":2,"returnable":true},)"
            R"({"vendorItemId":"L2","price":44.38,"quantity":1.5,"returnable":false}],)"
            R"("limit":{"daily":3,"monthly":3},"featured":1,"defaultLanguage":"en-ZA",)"
            R"("consumedLimit":{"daily":3,"monthly":3},"originalPrice":100,"price":85,"discountPercentOff":15,)"
            R"("score":0,"virtualDeliveryCenter":"01"}]})");
}

TEST_P(ComboAccountsTest, WithoutComboNumberEveryComboOfTheBranch) {
  StoredTrigger t = RunCombo("BEECXA", "", "AC2");
  PlatformRequest r = Sent("POST", "COMBOS_ACCOUNTS", "v3", "combo-accounts-post-v3-");
  ExpectPublished(t, r);
  Json payload = r.Payload();
  EXPECT_EQ(payload["vendorAccountIds"], Parse(R"(["AC2"])"));
  // These are 5 and 6; combo 7 belongs to branch 02.
  ASSERT_EQ(payload["combos"].size(), 2u);
  const Json& empty = payload["combos"][1];
  EXPECT_EQ(empty["vendorComboId"], "6");
  EXPECT_FALSE(empty.contains("items"));  // a combo without lines
  // With a DefSellExcl of 0 there is no price to take a percentage of, so the discount must come
  // out as 0 and not from a division by zero.
  EXPECT_EQ(empty["discountPercentOff"], 0);
  // A MaxCust of 0 is sent as 0, not left out.
  EXPECT_EQ(empty["limit"], Parse(R"({"daily":0,"monthly":0})"));
}

TEST_P(ComboAccountsTest, UpdateSendsOneObjectPerAccountInUtc) {
  StoredTrigger t = RunCombo("BEECXU");
  PlatformRequest r = Sent("PATCH", "COMBOS_ACCOUNTS", "v3", "combo-accounts-patch-v3-");
  ExpectPublished(t, r);
  // The two objects differ only in vendorAccountId, so one template serves both. The start,
  // 00:00:01 on 1 March at +02:00, becomes 22:00:01Z on 28 February, and the end, 23:59:59,
  // becomes 21:59:59Z on the same day. The delivery center is a list here but a single string in
  // the create.
  auto change = [](const char* account) {
    return std::string(R"({"vendorAccountId":")") + account +
           R"(","vendorComboId":"5","title":"Braai Pack","description":"Braai Pack","enabled":false,)"
           R"("startDate":"2025-02-28T22:00:01Z","endDate":"2025-03-31T21:59:59Z","virtualDeliveryCenters":["01"],)"
           R"("defaultLanguage":"en-ZA"})";
  };
  EXPECT_EQ(r.Payload(), Parse("[" + change("AC1") + "," + change("AC2") + "]"));
}

TEST_P(ComboAccountsTest, WithdrawalNamesTheAccountsAndCombos) {
  StoredTrigger t = RunCombo("BEECXD", "", "");
  PlatformRequest r = Sent("DELETE", "COMBOS_ACCOUNTS", "v3", "combo-accounts-delete-v3-");
  ExpectPublished(t, r);
  // Unlike the update, the withdrawal is one object for both accounts and both combos, still
  // wrapped in an array.
  EXPECT_EQ(r.Payload(), Parse(R"([{"vendorAccountIds":["AC1","AC2"],"vendorComboIds":["5","6"]}])"));
}

TEST_P(ComboAccountsTest, AnUnreadableDateFailsTheRowAndSendsNothing) {
  // The text has the right shape, but 30 February does not exist, so a check of the format alone
  // would let it through. The branch in the WHERE keeps store 03's combo 5 unchanged.
  Store("UPDATE STKComboHdr SET ToDate = '2025/02/30' WHERE Branch = '01' AND ComboNo = 5");
  StoredTrigger t = RunCombo("BEECXA");
  EXPECT_EQ(t.Status, "2");
  // The time in the message is the end of day that the publisher puts with ToDate, as the seed
  // holds dates only.
  EXPECT_EQ(t.ReturnMsg, "[BEECXA] - Invalid date or time format in ToDate of combo 5: '2025/02/30' '23:59:59'");
  EXPECT_TRUE(server.Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Publishers, ComboAccountsTest, test::EverySiteWithTwoStores(), test::SiteParamName);

}  // namespace
}  // namespace tarvo::bees
