/*
 * Runs svexa_stksp_Process against a head-office and a store database and compares the store's
 * price, audit and till-trigger rows with what they should be. The tests work on one price key,
 * A/01/S1/L1/P1, which the fixture puts in the global RemoteTrigger, with ParameterList emptied
 * beside it. A test seeds head office, the store or both, calls the handler, then reads the tables
 * back as text. Those globals outlive a call, so tests that run the handler repeatedly call Reset
 * between runs. The suites cover both engines, sharing and plain sites, and a failure at
 * successive database calls.
 */
#include "masters/selling_price.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/trigger_record.h"
#include "tests/masters/masters_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/site_cases.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo {
namespace {

// The order here fixes the expected texts below. StorePrice sets no Version, so its rows end in an
// empty field: "P1|Old|8|9.2|5|ME|".
const char* const kPriceSql = "SELECT PriceCode, Description, Excl, Incl, Mup, DTOUser, Version FROM STKPrice";

class SellingPriceFixture : public test::MastersTest {
 protected:
  void SetUp() override {
    MastersTest::SetUp();
    // A skip in the base SetUp only returns from that function, so the derived one has to stop by
    // itself.
    if (IsSkipped()) return;
    Reset();
  }

  void Reset() {
    StockTrigger("STKSP");
    RemoteTrigger.LinkCode = "L1";
    RemoteTrigger.PriceCode = "P1";
    ParameterList.clear();
  }

  // Mup goes in as NULL, and the store is expected to hold 0 for it. Calling this twice gives head
  // office two rows under one key.
  void HqPrice(const std::string& incl = "11.5", const std::string& description = "Retail") {
    Exec(hq_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, Excl, Incl, Mup, "
         "DTODate, DTOTime, DTOUser, DTOMacID, Version) VALUES ('A','01','S1','L1','P1','" +
             description + "','10','" + incl + "',NULL,'2026/01/02','08:00:00','HQUSER','HQPC','9.9')");
  }
  // Two rows share the key, so a replacement has to remove both. They hold the same Incl, so the
  // audit's old price is 9.2 whichever row is read.
  void StorePrice() {
    Exec(store_db,
         "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, Excl, Incl, Mup, "
         "DTOUser) VALUES ('A','01','S1','L1','P1','Old','8','9.2','5','ME'),"
         "('A','01','S1','L1','P1','Old twin','8','9.2','5','ME')");
  }
};

class SellingPriceTest : public test::EngineTest<SellingPriceFixture> {};

// The store price's read as SQL Server gets it, RecID and all.
class SellingPriceTextTest : public SellingPriceFixture {};

TEST_F(SellingPriceTextTest, TheStorePriceReadNamesItsColumns) {
  HqPrice();
  StorePrice();
  test::SqlServerTexts texts;
  ConnectStoreAt(store_db);
  ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(texts.Beginning("SELECT RecID, Incl"),
            "SELECT RecID, Incl FROM STKPrice WITH (NOLOCK) WHERE [CO] = 'A'   AND [Branch] = '01'   AND [StockCode] = "
            "'S1'   AND [LinkCode] = 'L1'   AND [PriceCode] = 'P1'");
}

struct Svr1Case {
  const char* name;
  const char* svr1;  // nullptr: parameter absent
  bool store_has_price;
  bool replaced;
};
void PrintTo(const Svr1Case& c, std::ostream* os) { *os << c.name; }

// On a sharing site the store keeps its prices under the stock branch; its
// own branch holds a stale price of the key, which stays as it is.
class SellingPriceSvr1Test : public test::SiteCaseTest<SellingPriceFixture, Svr1Case> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(test::ShareStockAndDebtors(store_db));
    }
  }
  // On a sharing site the update comes before the insert: the other way round, the stale row would
  // move to the stock branch with the rest.
  void Seed(bool store_has_price) {
    if (store_has_price) StorePrice();
    if (!Shared()) return;
    Exec(store_db, std::string("UPDATE STKPrice SET Branch = '") + test::kSharedStock +
                       "' WHERE Branch = '01';"
                       "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, Excl, Incl) "
                       "VALUES ('A','01','S1','L1','P1','Stale','1','1.15')");
  }
  // The store's prices where the site keeps them.
  static std::string Prices() {
    return Dump(std::string(kPriceSql) + " WHERE Branch = '" + StockBranch() + "' ORDER BY Description");
  }
};

TEST_P(SellingPriceSvr1Test, KeepsOrReplacesTheStorePrice) {
  const Svr1Case& c = GetParam();
  // A null leaves the parameter out altogether, while "" adds it with an empty value. These are
  // separate cases.
  if (c.svr1) ParameterList.push_back({"SVR", 1, "", c.svr1});
  HqPrice();
  Seed(c.store_has_price);

  ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  if (Shared()) {
    EXPECT_EQ(Dump("SELECT Description, Excl, Incl FROM STKPrice WHERE Branch = '01'"), "Stale|1|1.15\n");
  }
  if (c.replaced) {
    EXPECT_EQ(Prices(), "P1|Retail|10|11.5|0|HQUSER|9.9\n");
    // With no price in the store the audit row gives 0 as the previous one, in OldText as in
    // OldValue.
    const std::string old_price = c.store_has_price ? "9.2" : "0";
    // The audit row stands under branch 01 on both kinds of site, even where the price itself is
    // kept under the stock branch. Its date, time, user and machine are those of head office's
    // price row.
    EXPECT_EQ(Dump("SELECT CO, Branch, ModCode, FormCode, Account, StockCode, LinkCode, Description1, FieldName, "
                   "FieldDesc, OldText, NewText, OldValue, NewValue, DTODate, DTOTime, DTOUser, DTOMacID "
                   "FROM SysAudit"),
              "A|01|STK|STKPRC|P1|S1|L1||SELLPRICE|Add/Update SELLING PRICE : P1|Previous Price : " + old_price +
                  "|New Price: 11.5|" + old_price + "|11.5|2026/01/02|08:00:00|HQUSER|HQPC\n");
  } else {
    EXPECT_EQ(Prices(), "P1|Old|8|9.2|5|ME|\nP1|Old twin|8|9.2|5|ME|\n");
    EXPECT_EQ(Dump("SELECT COUNT(*) FROM SysAudit"), "0\n");
  }
}

// Only an upper-case "N" keeps a price, and only one the store already has. With "N" and no price
// the row is still inserted.
const Svr1Case kSvr1Cases[] = {{"KeepWithN", "N", true, false},
                               {"InsertMissingWithN", "N", false, true},
                               {"ReplaceWhenAbsent", nullptr, true, true},
                               {"ReplaceWhenEmpty", "", true, true},
                               {"ReplaceWithLowerN", "n", true, true}};

INSTANTIATE_TEST_SUITE_P(Cases, SellingPriceSvr1Test, test::OnBothSites(kSvr1Cases), test::EngineCaseName());

// The store's new price row is head office's, column by column.
TEST_F(SellingPriceFixture, TheStoreGetsEveryColumnOfTheHeadOfficePrice) {
  HqPrice();
  // The key columns keep their values, otherwise the trigger would no longer find the row.
  test::VaryRows(HeadOfficeDB(), "STKPrice", "", {"CO", "Branch", "StockCode", "LinkCode", "PriceCode"});
  ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  test::ExpectSameRow(HeadOfficeDB(), "SELECT * FROM STKPrice", StoreDB(), "SELECT * FROM STKPrice", {});
}

// Prices of another company, branch, item, link code or price code come
// through a new price and its replacement whole.
TEST_P(SellingPriceTest, NeighbourPricesComeThroughWhole) {
  HqPrice();
  const std::map<std::string, std::string> keys = {
      {"CO", "A"}, {"Branch", "01"}, {"StockCode", "S1"}, {"LinkCode", "L1"}, {"PriceCode", "P1"}};
  test::NeighbourRows store(Database::kStore, "svexa_stksp_Process", {"STKPrice"}, keys);
  store.Seed();
  // The first run finds no price of the key and inserts one; the second finds that one and
  // replaces it. The count stays 1 both times, so the replacement leaves no duplicate.
  for (const char* run : {"new price", "replaced"}) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(Dump("SELECT COUNT(*) FROM STKPrice WHERE CO = 'A' AND Branch = '01' AND StockCode = 'S1' AND "
                   "LinkCode = 'L1' AND PriceCode = 'P1'"),
              "1\n");
    store.ExpectUntouched();
    Reset();
  }
}

TEST_P(SellingPriceTest, MissingHeadOfficePriceFailsAndWritesNothing) {
  StorePrice();
  EXPECT_FALSE(svexa_stksp_Process(RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "[SysSTKPrice - stksp_GetSourceData] : Selling Price NOT FOUND on Global DB");
  EXPECT_TRUE(fe.Logged("[STKSP] - Source Data not Found : [S1/L1] - P1"));
  // Both old rows are still there, so the handler gave up before deleting anything.
  EXPECT_EQ(Dump("SELECT COUNT(*) FROM STKPrice"), "2\n");
}

TEST_P(SellingPriceTest, RangingTypeIsHandledLikeThePlainOneAndOnlyTheFirstRowIsCopied) {
  RemoteTrigger.TxTp = "STKSPA";
  HqPrice("11.5", "First");
  HqPrice("12", "Second");
  ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger));
  EXPECT_EQ(Dump("SELECT Description FROM STKPrice"), "First\n");
}

TEST_P(SellingPriceTest, OfflineTillsAreToldAfterACommittedPrice) {
  ParameterList.push_back({"BRANCH", 134, "", "Y"});
  Exec(store_db, "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES ('A','01','T1','Y')");
  HqPrice();
  ASSERT_TRUE(svexa_stksp_Process(RemoteTrigger));
  // One row is expected for the one offline till, T1. SubAccount reads STKSPA although the
  // trigger's own type is STKSP.
  EXPECT_EQ(Dump("SELECT TxTp, SubAccount, StockCode, LinkCode, PriceCode, Description1, TillNo FROM SvrTrig"),
            "OTLSVR|STKSPA|S1|L1|P1|Widget|T1\n");
}

// The store holds the old price or the new one, never none.
TEST_P(SellingPriceTest, FailedDownloadLeavesTheOldPrice) {
  // Rebuilds both databases before a run, so that what an earlier run left behind cannot pass for
  // the result of this one. Reset comes before the parameter is added because it empties the list.
  auto setup = [&] {
    for (const char* t : {"STKPrice", "SysAudit", "SvrTrig", "POSTillMaster"}) {
      Exec(store_db, std::string("DELETE FROM ") + t);
      Exec(hq_db, std::string("DELETE FROM ") + t);
    }
    Reset();
    ParameterList.push_back({"BRANCH", 134, "", "Y"});
    Exec(store_db, "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES ('A','01','T1','Y')");
    HqPrice();
    StorePrice();
  };
  const std::string before = "P1|Old|8|9.2|5|ME|\nP1|Old twin|8|9.2|5|ME|\n";
  const std::string after = "P1|Retail|10|11.5|0|HQUSER|9.9\n";
  bool ok = false;
  int64_t runs = test::SweepDatabaseFaults(
      setup,
      [&] {
        // A failing database call may surface as an exception or as a false return; both count as
        // a failed download.
        try {
          ok = svexa_stksp_Process(RemoteTrigger);
        } catch (const std::exception&) {
          ok = false;
        }
      },
      [&](int64_t) {
        std::string now = Dump(std::string(kPriceSql) + " ORDER BY Description");
        std::string audits = Dump("SELECT COUNT(*) FROM SysAudit");
        if (ok) {
          EXPECT_EQ(now, after);
          EXPECT_EQ(Dump("SELECT COUNT(*) FROM SvrTrig"), "1\n");
        } else {
          // A failed call may still show the new price, since the till rows follow the commit. A
          // missing price or a mix of old and new rows is what fails here.
          EXPECT_TRUE(now == before || now == after) << now;
        }
        // Price and audit row must land together: one audit row with the new price, none with the
        // old.
        EXPECT_EQ(audits, now == after ? "1\n" : "0\n");
      });
  // Guards against a sweep that ends after a few runs and so proves little.
  EXPECT_GT(runs, 3);
}

INSTANTIATE_TEST_SUITE_P(Masters, SellingPriceTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
