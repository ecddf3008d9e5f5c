/*
 * Checks how a combo's price is shared out over its lines, and that a combo downloaded from head
 * office is priced the same way. The fixture fixes the day, the session's branches and the price
 * code, and its small writers insert headers, lines, items and prices into the store database.
 * They read the branch at the moment of the call, so it has to be set first. The pricing tests
 * then call scmb_CalcComboPerc and compare the stored rows, or the error text and the lack of
 * writes. The download test runs the combo copy instead, and expects the same figures.
 */
#include "masters/combo_perc.h"

#include <gtest/gtest.h>

#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "masters/copy_tables.h"
#include "tests/masters/masters_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/rows.h"
#include "tests/support/site_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo {
namespace {

class ComboPercFixture : public test::MastersTest {
 protected:
  void SetUp() override {
    MastersTest::SetUp();
    // A skipped base SetUp still returns normally, so without this check the rest would set up a
    // test that will not run.
    if (IsSkipped()) return;
    SetClock(&clock);  // today is 2026/01/13
    SessionContext.CO = "A";
    // The two branches differ, so a calculation that looked for items under the combo's branch
    // would find none.
    SessionContext.Branch = "02";  // the combos' branch
    SessionContext.SHSTK = "01";   // the items' and prices'
    // A price row counts when it carries this value as its price code. Price writes P1 by default.
    ParameterList = {{"BRANCH", 6, "", "P1"}};
  }

  // Leaves the cost and normal-price columns out of the insert, so a test can tell from them
  // whether the calculation wrote the header.
  void Header(double sell_excl, double sell_incl) {
    Exec(store_db, "INSERT INTO STKComboHdr (CO, Branch, ComboNo, SellExcl, SellIncl) VALUES ('A','" +
                       SessionContext.Branch + "','7','" + FloatToStr(sell_excl) + "','" + FloatToStr(sell_incl) +
                       "')");
  }
  void Line(const std::string& stock, const std::string& variant, double qty) {
    Exec(store_db,
         "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, VariantCode, Quantity) "
         "VALUES ('A','" +
             SessionContext.Branch + "','7','" + stock + "','','" + variant + "','" + FloatToStr(qty) + "')");
  }
  void Item(const std::string& code, double avg_excl, double avg_incl, const std::string& variant = "") {
    Exec(store_db,
         "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Variant, AvgCostExcl, AvgCostIncl) "
         "VALUES ('A','" +
             branch + "','" + code + "','','" + variant + "','" + FloatToStr(avg_excl) + "','" + FloatToStr(avg_incl) +
             "')");
  }
  // An empty date leaves that end of the period open: item B's price of 40 in the worked example
  // has neither date and is current.
  void Price(const std::string& code, double excl, double incl, const std::string& from = "",
             const std::string& to = "", const std::string& price_code = "P1") {
    Exec(store_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, FromDate, ToDate, Excl, Incl) "
         "VALUES ('A','" +
             branch + "','" + code + "','','" + price_code + "','" + from + "','" + to + "','" + FloatToStr(excl) +
             "','" + FloatToStr(incl) + "')");
  }
  std::string Lines() {
    return Dump("SELECT StockCode, TotalExcl, PercOfTotal, SellExcl, SellIncl FROM STKComboDet ORDER BY RecID");
  }

  // SetUp hands out its address, so it is a member that lives through the test body and not a
  // local of SetUp.
  test::FakeClock clock;
  std::string branch = "01";  // of the items and prices above: the stock branch
};

class ComboPercTest : public test::EngineTest<ComboPercFixture> {};

TEST_P(ComboPercTest, WorkedExampleApportionsTheComboPrice) {
  Header(100, 115);
  Line("A", "", 2);
  Line("B", "", 1);
  Item("A", 20, 23);
  Item("B", 25, 28.75);
  Price("A", 30, 34.5, "2026/01/01", "2026/12/31");
  Price("B", 40, 46);
  ASSERT_TRUE(scmb_CalcComboPerc(7, ComboPerc)) << ComboPerc.ErrorText;
  // A is 2 x 30 = 60 and B is 1 x 40 = 40, a normal total of 100, hence 60 and 40 percent. The
  // inclusive price follows the same shares: 115 x 0.60 = 69 and 115 x 0.40 = 46.
  EXPECT_EQ(Lines(), "A|60|60|60|69\nB|40|40|40|46\n");
  EXPECT_EQ(Dump("SELECT CostExcl, TotCostExcl, DefSellExcl, DefSellIncl, DTOUser FROM STKComboDet ORDER BY RecID"),
            "20|40|30|34.5|SYSTEM\n25|25|40|46|SYSTEM\n");
  // The header keeps its combo price; only costs and the normal totals change.
  EXPECT_EQ(Dump("SELECT SellExcl, SellIncl, CostExcl, CostIncl, DefSellExcl, DefSellIncl FROM STKComboHdr"),
            "100|115|65|74.75|100|115\n");
}

TEST_P(ComboPercTest, SharesAreRoundedOneByOne) {
  Header(50, 57.5);
  for (const char* s : {"A", "B", "C"}) {
    Line(s, "", 1);
    Item(s, 1, 1.15);
    Price(s, 10, 11.5);
  }
  ASSERT_TRUE(scmb_CalcComboPerc(7, ComboPerc));
  // Each line is 10 of 30, so 33.33 percent, and 50 x 0.3333 = 16.665 is stored as 16.66. The
  // three lines add up to 49.98, and the single DISTINCT row shows that no line takes up the
  // difference.
  EXPECT_EQ(Dump("SELECT DISTINCT PercOfTotal, SellExcl FROM STKComboDet"), "33.33|16.66\n");
}

TEST_P(ComboPercTest, OnlyCurrentPriceRowsPrice) {
  Header(10, 11.5);
  Line("A", "", 1);  // ended and future rows only: priced 0
  Line("B", "", 1);  // open-ended row from yesterday
  Item("A", 1, 1);
  Item("B", 1, 1);
  // One row ends the day before the fixed date and the next starts the day after it. Because price
  // rows exist, the line is priced 0 and not refused.
  Price("A", 99, 99, "2025/01/01", "2026/01/12");
  Price("A", 98, 98, "2026/01/14", "");
  Price("B", 5, 5.75, "2026/01/12", "");
  ASSERT_TRUE(scmb_CalcComboPerc(7, ComboPerc)) << ComboPerc.ErrorText;
  EXPECT_EQ(Lines(), "A|0|0|0|0\nB|5|100|10|11.5\n");
}

TEST_P(ComboPercTest, VariantLineTakesTheDearestItemWithAPriceRow) {
  Header(10, 11.5);
  Line("", "V1", 1);
  Item("V_DEAR", 9, 10.35, "V1");  // no price row of the price code
  Price("V_DEAR", 1, 1, "", "", "P2");
  Item("V_MID", 5, 5.75, "V1");
  Price("V_MID", 8, 9.2);
  Item("V_CHEAP", 2, 2.3, "V1");
  Price("V_CHEAP", 3, 3.45);
  ASSERT_TRUE(scmb_CalcComboPerc(7, ComboPerc)) << ComboPerc.ErrorText;
  // V_DEAR costs most but has only a P2 row, so V_MID's cost of 5 and price of 8 are taken.
  EXPECT_EQ(Dump("SELECT CostExcl, CostIncl, TotalExcl, PercOfTotal FROM STKComboDet"), "5|5.75|8|100\n");
}

TEST_P(ComboPercTest, ItemWithoutPriceRowStopsBeforeAnythingIsWritten) {
  Header(10, 11.5);
  Line("A", "", 1);
  Line("B", "", 1);
  Item("A", 1, 1);
  Item("B", 1, 1);
  Price("A", 5, 5.75);
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  EXPECT_EQ(ComboPerc.ErrorText, "NO Selling Prices FOUND FOR : B []");
  // DTOUser is filled when a line is priced, so a count of 0 shows that line A, which had a price,
  // was not written either.
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM STKComboDet WHERE DTOUser IS NOT NULL"), "0\n");
}

TEST_P(ComboPercTest, CombosWhoseLinesAreAllPricedZeroFail) {
  Header(10, 11.5);
  Line("A", "", 1);
  Line("", "", 1);  // neither item nor variant
  Item("A", 1, 1);
  Price("A", 99, 99, "2020/01/01", "2020/12/31");
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  // With a normal total of 0 there is nothing to divide by, so the call fails and does not write
  // shares. The line without item or variant counts as 0 and raises no error of its own.
  EXPECT_EQ(ComboPerc.ErrorText, "System Error : Combo Lines are all priced 0, no share of the Combo Price : 7");
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM STKComboDet WHERE DTOUser IS NOT NULL"), "0\n");
  EXPECT_EQ(Dump("SELECT DefSellExcl FROM STKComboHdr"), "\n");
}

// Each step supplies what the previous call missed, so the order of the checks shows too: header,
// lines, then the item or variant of a line.
TEST_P(ComboPercTest, MissingHeaderLinesOrItem) {
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  EXPECT_EQ(ComboPerc.ErrorText, "System Error : Combo Header NOT FOUND : 7");
  Header(10, 11.5);
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  EXPECT_EQ(ComboPerc.ErrorText, "System Error : Combo DETAILS NOT FOUND : 7");
  Line("A", "", 1);
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  EXPECT_EQ(ComboPerc.ErrorText, "Stock Item NOT FOUND : A []");
  Exec(store_db, "UPDATE STKComboDet SET StockCode = '', VariantCode = 'V9'");
  EXPECT_FALSE(scmb_CalcComboPerc(7, ComboPerc));
  EXPECT_EQ(ComboPerc.ErrorText, "NO Items FOUND for Variant : V9");
}

INSTANTIATE_TEST_SUITE_P(Masters, ComboPercTest, test::BothEngines(), test::EngineParamName);

class ComboDownloadTest : public test::SiteTest<ComboPercFixture> {};

// A combo downloaded on each site: head office's combo of the trigger's
// branch replaces the store's own under that branch and is priced from the
// items of the stock branch (not the stale ones a sharing site keeps under
// the store's branch); the rows beside it, the priced copy an older version
// wrote under a shared stock branch and the other store's combo of the
// number, come through whole.
TEST_P(ComboDownloadTest, ADownloadedComboIsTheStoresOwnPricedFromTheStockBranch) {
  if (TwoStores())
    ASSERT_TRUE(test::ShareStockAndDebtors(store_db, true));
  else if (Shared())
    ASSERT_TRUE(test::ShareStockAndDebtors(store_db));
  else
    ASSERT_TRUE(sli_SharedBranches());
  // Branch 03 has a combo of the same number, which the trigger does not name and which must not
  // arrive in the store.
  Exec(hq_db,
       "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, SellIncl) VALUES "
       "('A','02',7,'Braai',100,115),('A','03',7,'Pap',1,1);"
       "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, VariantCode, Quantity) VALUES "
       "('A','02',7,'A','','',2),('A','02',7,'B','','',1),('A','03',7,'C','','',1);");
  Exec(store_db,
       "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, SellIncl) VALUES "
       "('A','02',7,'Stale',50,57.5);"
       "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, VariantCode, Quantity) VALUES "
       "('A','02',7,'A','','',9);");
  if (Shared()) {
    Exec(store_db,
         "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, SellIncl, CostExcl, DefSellExcl) "
         "VALUES ('A','S2',7,'Older',90,103.5,60,95);"
         "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, TotalExcl, PercOfTotal, "
         "SellExcl) VALUES ('A','S2',7,'A','',3,95,100,90);");
    // If the pricing read these rows, line A would cost 1 and not 20.
    branch = SessionContext.Branch;  // stale, under the store's branch
    Item("A", 1, 1);
    Price("A", 1, 1);
  }
  if (TwoStores())
    Exec(store_db,
         "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, SellIncl, CostExcl, DefSellExcl) "
         "VALUES ('A','03',7,'Pap',40,46,20,50);"
         "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, TotalExcl, PercOfTotal, "
         "SellExcl) VALUES ('A','03',7,'C','',1,50,100,40);");
  // Changed only after the stale rows are written, because Item and Price use the value at the
  // call.
  branch = StockBranch();
  ASSERT_EQ(branch, Shared() ? test::kSharedStock : "02");
  Item("A", 20, 23);
  Item("B", 25, 28.75);
  Price("A", 30, 34.5, "2026/01/01", "2026/12/31");
  Price("B", 40, 46);
  auto beside = [] {
    return Dump("SELECT * FROM STKComboHdr WHERE Branch <> '02' ORDER BY Branch") +
           Dump("SELECT * FROM STKComboDet WHERE Branch <> '02' ORDER BY RecID");
  };
  const std::string before = beside();
  // Makes sure the later comparison has rows to compare on the sharing sites, and starts from none
  // elsewhere.
  EXPECT_EQ(before.empty(), !Shared());
  const CopyDef* download = test::DefinitionOf(MasterCopyDefs(), "svexa_stkcx_Process");
  ASSERT_NE(download, nullptr);
  test::SetRemoteTrigger("STKCX", "Branch=02;DocNo=7");

  ASSERT_TRUE(RunCopy(*download, RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  // The figures are those of the worked example. Quantity 2 for A, where the store had 9, shows
  // that the old line was replaced.
  EXPECT_EQ(Dump("SELECT StockCode, Quantity, CostExcl, CostIncl, TotCostExcl, TotCostIncl, TotalExcl, TotalIncl, "
                 "PercOfTotal, SellExcl, SellIncl, DefSellExcl, DefSellIncl, DTOUser FROM STKComboDet "
                 "WHERE Branch = '02' ORDER BY StockCode"),
            "A|2|20|23|40|46|60|69|60|60|69|30|34.5|SYSTEM\nB|1|25|28.75|25|28.75|40|46|40|40|46|40|46|SYSTEM\n");
  EXPECT_EQ(Dump("SELECT Description, SellExcl, SellIncl, CostExcl, CostIncl, DefSellExcl, DefSellIncl "
                 "FROM STKComboHdr WHERE Branch = '02'"),
            "Braai|100|115|65|74.75|100|115\n");
  EXPECT_EQ(beside(), before);
}

INSTANTIATE_TEST_SUITE_P(Masters, ComboDownloadTest, test::EverySite(), test::SiteParamName);

}  // namespace
}  // namespace tarvo
