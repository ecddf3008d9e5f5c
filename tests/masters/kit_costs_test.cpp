/*
 * These tests run the kit cost calculation on small store databases and check both of its outputs:
 * the figures in the shared KitCostCalc record and the rows written to the store. A test first
 * seeds a kit "S1", its components, its lines and perhaps selling prices, then calls
 * sckc_CalcKitCosts, then reads back. The second argument decides whether the store is written:
 * "Y" saves costs, VAT code, prices and audit rows, while "N" only fills the record. Company
 * parameter 1 holds the standard VAT rate as text, so tests that need another rate replace
 * ParameterList before the call.
 */
#include "masters/kit_costs.h"

#include <gtest/gtest.h>

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "masters/stock_item.h"
#include "tests/masters/masters_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/rows.h"
#include "tests/support/site_cases.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo {
namespace {

// The field order matters, because ExtraCase fills this by position: three extra costs, then the
// waste percentage. The defaults give a kit without extra costs, waste or factor, so a test names
// just what it changes.
struct Kit {
  double cost1 = 0, cost2 = 0, cost3 = 0, waste = 0, factor = 0;
  std::string function = "1";
};

struct Component {
  std::string code, vat = "S";
  // Tests fill these by position, as exclusive and inclusive pairs for average, last and buy cost,
  // then the two rebates. Values left off the end are 0, so {"A", "S", 10} has an average
  // exclusive cost and nothing else.
  double avg_excl = 0, avg_incl = 0, last_excl = 0, last_incl = 0, buy_excl = 0, buy_incl = 0, rebate_last = 0,
         rebate_avg = 0;
};

class KitCostsFixture : public test::MastersTest {
 protected:
  void SetUp() override {
    MastersTest::SetUp();
    // A skip in the base SetUp does not end this function by itself, so it must return here before
    // it goes on with the setup.
    if (IsSkipped()) return;
    SessionContext.CO = "A";
    // The login branch differs from the stock branch on purpose: the helpers below insert under
    // '01', so a calculation that looked under the login branch would not find the kit.
    SessionContext.Branch = "02";
    SessionContext.SHSTK = "01";  // the kit lives under the shared stock branch
    SessionContext.VolumeSerial = "VOL1";
    SessionContext.ProgramVersion = "1.0.0";
    ParameterList = {{"CO", 1, "", "15"}};
    StandardVatRates();
  }

  // The old last cost of 7 is what the audit test later expects as OldText. AvgCostExcl and
  // VATCode are not set, so a value in them after a run was put there by the calculation.
  void AddKit(const Kit& k = {}) {
    Exec(store_db,
         "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, LastCostExcl, "
         "KitCost1, KitCost2, KitCost3, KitWastePerc, KitCostFactor, KitFunction) VALUES "
         "('A','01','K','S1','','Kit one','7','" +
             FloatToStr(k.cost1) + "','" + FloatToStr(k.cost2) + "','" + FloatToStr(k.cost3) + "','" +
             FloatToStr(k.waste) + "','" + FloatToStr(k.factor) + "','" + k.function + "')");
  }
  void AddComponent(const Component& c) {
    auto n = [](double v) { return "'" + FloatToStr(v) + "'"; };
    Exec(store_db,
         "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl, "
         "AvgCostIncl, LastCostExcl, LastCostIncl, BuyCostExcl, BuyCostIncl, RebateLastExcl, "
         "RebateAvgExcl) VALUES ('A','01','N','" +
             c.code + "','','" + c.vat + "'," + n(c.avg_excl) + "," + n(c.avg_incl) + "," + n(c.last_excl) + "," +
             n(c.last_incl) + "," + n(c.buy_excl) + "," + n(c.buy_incl) + "," + n(c.rebate_last) + "," +
             n(c.rebate_avg) + ")");
  }
  // A line with prod "Y" is a production line. It counts towards the quantity a function "3" kit
  // is divided by, and it is the point where the cost factor is applied.
  void AddLine(const std::string& component, double qty, const std::string& prod = "N") {
    Exec(store_db,
         "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, "
         "KitProdItem) VALUES ('A','01','S1','" +
             component + "',''," + "'" + FloatToStr(qty) + "','" + prod + "')");
  }
  // Mup, Gp and Version are left unset, so the values the price test reads in them come from the
  // recalculation.
  void AddPrice(const std::string& code, double excl, double incl) {
    Exec(store_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) VALUES "
         "('A','01','S1','','" +
             code + "','" + FloatToStr(excl) + "','" + FloatToStr(incl) + "')");
  }
};

class KitCostsTest : public test::EngineTest<KitCostsFixture> {};

// The kit row's read as SQL Server gets it: every column it names, those
// the calculation does not use too.
class KitReadTextTest : public KitCostsFixture {};

TEST_F(KitReadTextTest, TheKitRowReadNamesItsColumns) {
  AddKit();
  AddComponent({"C1", "S", 10, 11.5, 9, 10.35, 8, 9.2});
  AddLine("C1", 1);
  test::SqlServerTexts texts;
  ConnectStoreAt(store_db);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "Y", KitCostCalc)) << KitCostCalc.ErrorMessage;
  // The comparison is exact, double spaces included, so a change to the column list or the spacing
  // of the query fails here. Branch '01' in the text is the stock branch, not the login's '02'.
  EXPECT_EQ(texts.Beginning("SELECT RecID, Description1"),
            "SELECT RecID, Description1, LastCostExcl, VATCode, KitCostDesc1, KitCostDesc2, KitCostDesc3,  KitCost1, "
            "KitCost2, KitCost3, KitCostFactor, KitWastePerc, KitFunction  FROM STKMaster WITH (NOLOCK)  WHERE CO = "
            "'A' AND Branch = '01' AND StockCode = 'S1' AND StockType = 'K'");
}

// A kit downloaded on a site that keeps its stock under another branch
// (SysBRShare): the kit and its lines are written there, where the cost
// recalculation reads them; the login branch's stale kit stays as it was.
TEST_P(KitCostsTest, ADownloadedKitIsKeptAndCostedWhereTheSiteKeepsStock) {
  ASSERT_TRUE(test::ShareStockAndDebtors(store_db));
  // The '01' rows are decoys from another branch: neither its kit description nor its component C9
  // may reach the store.
  Exec(hq_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, VATCode, "
       "KitFunction, LastCostExcl, Binlocation, Notes, DTOUser) VALUES "
       "('A','02','K','S1','','Kit one','A','S','1','7','HQBIN','HQ notes','HQUSER'),"
       "('A','01','K','S1','','Other branch','A','S','1','1','','','');"
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitLinkQty, KitUnits, "
       "DTOUser, KitFixedCost, KitWaste, KitProdItem) VALUES "
       "('A','02','S1','C1','','2','0.5','1','HQUSER','F1','W1','N'),('A','02','S1','C2','','1','0','1','','','','N'),"
       "('A','01','S1','C9','','7','0','1','','','','N');");
  // The components exist under S2, the shared stock branch, and a stale C1 at 50 sits under the
  // login branch. Reading the wrong branch would therefore give another cost than the 25 expected
  // below.
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl, AvgCostIncl, "
       "Description1) VALUES ('A','S2','N','C1','','S','10','11.5','One'),('A','S2','N','C2','','S','5','5.75','Two'),"
       "('A','02','K','S1','','S','99','99','Stale kit'),('A','02','N','C1','','S','50','57.5','Stale one');"
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) VALUES ('A','02','S1','OLD','9');"
       "INSERT INTO SysWH (CO, Branch, WH) VALUES ('A','02','W1');");
  test::SetRemoteTrigger("STKMS", "Branch=02;StockCode=S1;Description1=Kit one");

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT Branch, StockCode, KitStockCode, KitQty FROM STKKitMaster ORDER BY Branch, KitStockCode"),
            "02|S1|OLD|9\nS2|S1|C1|2\nS2|S1|C2|1\n");
  // The new kit costs 2 x 10 + 1 x 5 = 25 exclusive and 2 x 11.5 + 5.75 = 28.75 inclusive, all
  // from the S2 components.
  EXPECT_EQ(Dump("SELECT Branch, StockCode, Description1, AvgCostExcl, AvgCostIncl FROM STKMaster "
                 "ORDER BY Branch, StockCode"),
            "02|C1|Stale one|50|57.5\n02|S1|Stale kit|99|99\nS2|C1|One|10|11.5\nS2|C2|Two|5|5.75\n"
            "S2|S1|Kit one|25|28.75\n");
  // The balance row belongs to the stock branch S2, although its warehouse W1 is set up in SysWH
  // for the login branch 02.
  EXPECT_EQ(Dump("SELECT Branch, StockCode, WH, OnHand FROM STKBalance"), "S2|S1|W1|0\n");
  // What head office holds reaches the stock branch whole, but what the
  // recalculation works out.
  for (const std::string line : {"C1", "C2"}) {
    const std::string where = " FROM STKKitMaster WHERE KitStockCode = '" + line + "'";
    test::ExpectSameRow(HeadOfficeDB(), "SELECT *" + where, StoreDB(), "SELECT *" + where, {"Branch"});
  }
  // The columns listed last are left out of the comparison, since the branch is changed on the way
  // in and the costs, rebates and VAT fields are recalculated in the store.
  test::ExpectSameRow(HeadOfficeDB(), "SELECT * FROM STKMaster WHERE Branch = '02'", StoreDB(),
                      "SELECT * FROM STKMaster WHERE Branch = 'S2' AND StockCode = 'S1'",
                      {"Branch", "LastCostExcl", "LastCostIncl", "AvgCostExcl", "AvgCostIncl", "BuyCostExcl",
                       "BuyCostIncl", "RebateLastExcl", "RebateAvgExcl", "VATCode", "CustomVATRate"});
}

TEST_P(KitCostsTest, StandardRatedComponentsGiveCodeSAndLeavePrices) {
  AddKit();
  AddComponent({"C1", "S", 10, 11.5, 9, 10.35, 8, 9.2});
  AddComponent({"C2", "S", 5, 5.75, 4, 4.6, 3, 3.45});
  AddLine("C1", 2);
  AddLine("C2", 1);
  AddPrice("P1", 40, 46);

  ASSERT_TRUE(sckc_CalcKitCosts("S1", "Y", KitCostCalc)) << KitCostCalc.ErrorMessage;
  // Each cost is quantity times component cost: last 2 x 9 + 4 = 22, average 2 x 10 + 5 = 25, buy
  // 2 x 8 + 3 = 19, and the inclusive ones likewise. The rate is the standard one, so the code is
  // S and the custom rate stays 0.
  EXPECT_EQ(Dump("SELECT VATCode, CustomVATRate, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, BuyCostExcl, "
                 "BuyCostIncl FROM STKMaster WHERE StockCode = 'S1'"),
            "S|0|22|25.3|25|28.75|19|21.85\n");
  EXPECT_EQ(Dump("SELECT Excl, Incl FROM STKPrice"), "40|46\n");
  // The audit row names AvgCostExcl but carries the last cost, stamped with the volume serial.
  EXPECT_EQ(Dump("SELECT CO, Branch, FormCode, StockCode, Description1, FieldName, FieldDesc, OldText, NewText, "
                 "DTOMacID FROM SysAudit"),
            "A|01|STKMSA|S1|Kit one|AvgCostExcl|Costs Update from KITS Revaluation (S1)|7|22|VOL1\n");
}

TEST_P(KitCostsTest, ZeroRatedComponentGivesCustomRateAndNewPrices) {
  AddKit();
  AddComponent({"C1", "S", 10, 11.15});
  AddComponent({"C2", "Z", 5, 5});
  AddLine("C1", 2);
  AddLine("C2", 1);
  AddPrice("P1", 40, 46);
  AddPrice("P2", 20, 27.3);  // works back to the average cost

  ASSERT_TRUE(sckc_CalcKitCosts("S1", "Y", KitCostCalc)) << KitCostCalc.ErrorMessage;
  // The average costs are 2 x 10 + 5 = 25 exclusive and 2 x 11.15 + 5 = 27.3 inclusive, and 27.3 /
  // 25 gives a rate of 9.2%.
  EXPECT_EQ(Dump("SELECT VATCode, CustomVATRate FROM STKMaster WHERE StockCode = 'S1'"), "C|9.2\n");
  // The inclusive price is kept and the exclusive one worked back from it: 46 / 1.092 = 42.12.
  // Against the cost of 25 the markup is 17.12 / 25 = 68.48% and the gross profit 17.12 / 42.12 =
  // 40.65%.
  EXPECT_EQ(Dump("SELECT PriceCode, Excl, Incl, Mup, Gp, Version FROM STKPrice ORDER BY PriceCode"),
            "P1|42.12|46|68.48|40.65|1.0.0\nP2|25|27.3|0|0|1.0.0\n");
  EXPECT_EQ(Dump("SELECT FieldName, FieldDesc, OldText, NewText, OldValue, NewValue FROM SysAudit "
                 "WHERE FormCode = 'STKPRC' ORDER BY RecID"),
            "SELLPRICE|Update Price (EXCL) PR/Code: P1|KIT VAT Rate 9.2000% : Previous Price : 40|"
            "Updated Price: 42.12|40|42.12\n"
            "SELLPRICE|Update Price (EXCL) PR/Code: P2|KIT VAT Rate 9.2000% : Previous Price : 20|"
            "Updated Price: 25|20|25\n");
}

struct VatCase {
  const char* name;
  const char* standard;
  double incl;  // of a zero-rated component whose exclusive cost is 100
  const char* code;
  double rate;
};
// GoogleTest finds this overload by the parameter's type and shows the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const VatCase& c, std::ostream* os) { *os << c.name; }

class KitVatCodeTest : public test::EngineCaseTest<KitCostsFixture, VatCase> {};

TEST_P(KitVatCodeTest, RateDecidesTheCode) {
  const VatCase& c = GetParam();
  ParameterList = {{"CO", 1, "", c.standard}};
  AddKit();
  // The component is coded "Z" even when its costs imply VAT, so the kit's code has to follow from
  // the costs: 114.99 on 100 is a rate of 14.99%.
  AddComponent({"C1", "Z", 100, c.incl});
  AddLine("C1", 1);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "Y", KitCostCalc)) << KitCostCalc.ErrorMessage;
  db::ResultSet rs = StoreDB().Query("SELECT VATCode, CustomVATRate FROM STKMaster WHERE StockCode = 'S1'");
  EXPECT_EQ(rs.Get(0, "VATCode").AsString(), c.code);
  EXPECT_NEAR(rs.Get(0, "CustomVATRate").AsFloat(), c.rate, 1e-9);
}

// The match with the standard rate comes first and compares whole percents: 15.9 counts as 15 and
// gives S, while 14.99 counts as 14 and gives C. With a standard of 0.5, a rate of 0.5 is S
// although it is below 1; with 15 it falls to Z. Only C stores a rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitVatCodeTest,
    test::CasesOnBothEngines(::testing::Values(VatCase{"ZeroRate", "15", 100, "Z", 0},
                                               VatCase{"UnderOnePercentIsZero", "15", 100.5, "Z", 0},
                                               VatCase{"StandardUnderOnePercentWins", "0.5", 100.5, "S", 0},
                                               VatCase{"SameWholePercentIsStandard", "15", 115.9, "S", 0},
                                               VatCase{"OtherRateIsCustom", "15", 114.99, "C", 14.99})),
    test::EngineCaseName());

struct ExtraCase {
  const char* name;
  Kit kit;
  const char* standard;
  double extra_excl, extra_incl;
};
void PrintTo(const ExtraCase& c, std::ostream* os) { *os << c.name; }

class KitExtraCostTest : public test::EngineCaseTest<KitCostsFixture, ExtraCase> {};

TEST_P(KitExtraCostTest, WasteAndVatOnTheExtraCosts) {
  const ExtraCase& c = GetParam();
  ParameterList = {{"CO", 1, "", c.standard}};
  AddKit(c.kit);
  // The component has no costs at all, so the kit's last cost must equal the extra costs alone.
  AddComponent({"C1", "S"});
  AddLine("C1", 1);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  EXPECT_DOUBLE_EQ(KitCostCalc.ExtraCostExcl, c.extra_excl);
  EXPECT_DOUBLE_EQ(KitCostCalc.ExtraCostIncl, c.extra_incl);
  EXPECT_DOUBLE_EQ(KitCostCalc.LastCostExcl, c.extra_excl);
}

// In the first case the costs add up to 2.5, waste of 10% adds 0.25 to make 2.75, and 15% VAT
// gives 3.1625, rounded to 3.16. In the last, 0.1 with 25% VAT is 0.125, which rounds to 0.12.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitExtraCostTest,
    test::CasesOnBothEngines(::testing::Values(ExtraCase{"ThreeCostsAndWaste", {1.5, 0.75, 0.25, 10}, "15", 2.75, 3.16},
                                               // halves go to the even cent: waste 0.125 -> 0.12, incl 0.125 -> 0.12
                                               ExtraCase{"HalfCentsToEven", {0.25, 0, 0, 50}, "15", 0.37, 0.43},
                                               ExtraCase{"NoWaste", {0.1, 0, 0, 0}, "25", 0.1, 0.12})),
    test::EngineCaseName());

TEST_P(KitCostsTest, ProductionKitDividesByTheProductionQuantity) {
  AddKit({.function = "3"});
  AddComponent({"P1", "S", 10, 11.5, 10, 11.5, 10, 11.5, 1, 0.5});
  AddComponent({"P2", "S", 5, 5.75, 5, 5.75, 5, 5.75});
  AddLine("P1", 2, "Y");
  AddLine("P2", 3, "Y");
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  EXPECT_DOUBLE_EQ(KitCostCalc.ProductionQty, 5);
  EXPECT_DOUBLE_EQ(KitCostCalc.AvgCostExcl, 6.8);   // (35 - 1) / 5
  EXPECT_DOUBLE_EQ(KitCostCalc.BuyCostExcl, 6.6);   // (35 - 2) / 5: buy costs take off the last rebate
  EXPECT_DOUBLE_EQ(KitCostCalc.BuyCostIncl, 7.59);  // (40.25 - 2.3) / 5
  // The rebates are spread over the production quantity too: P1 contributes 2 x 1 = 2 of last
  // rebate and 2 x 0.5 = 1 of average rebate, each divided by 5.
  EXPECT_DOUBLE_EQ(KitCostCalc.RebateLastExcl, 0.4);
  EXPECT_DOUBLE_EQ(KitCostCalc.RebateAvgExcl, 0.2);
}

// Function "3" with no "Y" line leaves a production quantity of zero, so the sum must stay as it
// is, 2 x 10 = 20, rather than be divided by zero.
TEST_P(KitCostsTest, ProductionKitWithoutProductionLinesIsNotDivided) {
  AddKit({.function = "3"});
  AddComponent({"C1", "S", 10, 11.5});
  AddLine("C1", 2);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  EXPECT_DOUBLE_EQ(KitCostCalc.AvgCostExcl, 20);
}

TEST_P(KitCostsTest, CostFactorScalesWhatWasSummedBeforeTheProductionLine) {
  AddKit({.factor = 50});
  AddComponent({"A", "S", 10});
  AddComponent({"B", "S", 20});
  AddComponent({"P", "S", 30});
  AddComponent({"D", "S", 4});
  // The order of these lines is the point of the test. The factor of 50% covers the lines up to
  // and including P, and D after it is added in full; scaling the whole sum would give 32.
  AddLine("A", 1);
  AddLine("B", 1);
  AddLine("P", 1, "Y");
  AddLine("D", 1);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  EXPECT_DOUBLE_EQ(KitCostCalc.AvgCostExcl, 34);  // (10 + 20 + 30) / 2 + 4
}

TEST_P(KitCostsTest, MissingComponentAddsNothingAndIsNotStandardRated) {
  AddKit();
  AddComponent({"C1", "S", 10, 11});
  AddLine("C1", 1);
  AddLine("C9", 3);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  EXPECT_DOUBLE_EQ(KitCostCalc.AvgCostExcl, 10);
  // The rate is C1's own 11 / 10, so 10%. The standard 15 here would mean that the missing C9 had
  // been counted as a standard-rated component.
  EXPECT_NEAR(KitCostCalc.KitVATRate, 10, 1e-9);
}

TEST_P(KitCostsTest, ComputeOnlyWritesNothing) {
  AddKit();
  AddComponent({"C1", "Z", 10, 10});
  AddLine("C1", 1);
  AddPrice("P1", 40, 46);
  ASSERT_TRUE(sckc_CalcKitCosts("S1", "N", KitCostCalc));
  // The empty line is a NULL average cost, as AddKit left it.
  EXPECT_EQ(Dump("SELECT AvgCostExcl FROM STKMaster WHERE StockCode = 'S1'"), "\n");
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM SysAudit"), "0\n");
  EXPECT_EQ(Dump("SELECT Excl FROM STKPrice"), "40\n");
}

// The two flags choose which rows exist, so a case can lack the kit or its lines while the rest of
// the data is in place.
struct FailCase {
  const char* name;
  const char* stock_code;
  bool kit, lines;
  const char* standard;
  const char* message;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class KitFailureTest : public test::EngineCaseTest<KitCostsFixture, FailCase> {};

TEST_P(KitFailureTest, FailsWithItsTextAndWritesNothing) {
  const FailCase& c = GetParam();
  ParameterList = {{"CO", 1, "", c.standard}};
  if (c.kit) AddKit();
  AddComponent({"C1", "S", 10, 11.5});
  if (c.lines) AddLine("C1", 1);
  // The call uses "Y", so the empty audit table checked below shows that the failure came before
  // an audit row was written, not that writing was switched off.
  EXPECT_FALSE(sckc_CalcKitCosts(c.stock_code, "Y", KitCostCalc));
  EXPECT_EQ(KitCostCalc.ErrorCode, "1");
  EXPECT_EQ(KitCostCalc.ErrorMessage, c.message);
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM SysAudit"), "0\n");
}

// The Blank case has a valid kit and lines in the store, so only the code of two spaces can cause
// its failure. NoKit keeps its line, which shows that lines alone do not make a stock item a kit.
INSTANTIATE_TEST_SUITE_P(Cases, KitFailureTest,
                         test::CasesOnBothEngines(::testing::Values(
                             FailCase{"Blank", "  ", true, true, "15", "Stock Code is Blank"},
                             FailCase{"NoKit", "S1", false, true, "15", "Stock Code is NOT A Kit Item"},
                             FailCase{"NoLines", "S1", true, false, "15", "NO KIT Details Found for : S1"},
                             FailCase{"RateNoNumber", "S1", true, true, "",
                                      "Company Parameter CO 1 (Standard VAT Rate) is not a number : []"})),
                         test::EngineCaseName());

TEST_P(KitCostsTest, RateOfMinusHundredFailsInsteadOfDividingByZero) {
  AddKit();
  // The inclusive cost is so small beside the exclusive one that their ratio of 1e-17 is lost when
  // 1 is subtracted in a double. The rate becomes exactly -100, and working a price back would
  // divide by zero.
  AddComponent({"C1", "Z", 1e12, 0.00001});
  AddLine("C1", 1);
  AddPrice("P1", 40, 46);
  EXPECT_FALSE(sckc_CalcKitCosts("S1", "Y", KitCostCalc));
  EXPECT_EQ(KitCostCalc.ErrorMessage, "KIT VAT Rate of -100% : Selling Prices cannot be calculated for : S1");
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM SysAudit"), "0\n");
  // The price row has to exist for the division to matter, and it must keep its old value when the
  // calculation fails.
  EXPECT_EQ(Dump("SELECT Excl FROM STKPrice"), "40\n");
}

TEST(KitFormatRate, SevenDigitsFourDecimals) {
  EXPECT_EQ(sckc_FormatRate(9.200000000000003), "9.2000");
  EXPECT_EQ(sckc_FormatRate(0), "0.0000");
  // Rounding to seven significant digits comes first, so 1234.56789 becomes 1234.568 and is then
  // padded to four decimals. A space separates the thousands.
  EXPECT_EQ(sckc_FormatRate(1234.56789), "1 234.5680");
  EXPECT_EQ(sckc_FormatRate(-12.34567), "-12.3457");
}

// The TEST_P cases of KitCostsTest run only through this instantiation, once per engine; the other
// parameterised suites have their own beside their case tables.
INSTANTIATE_TEST_SUITE_P(Masters, KitCostsTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
