// Ranging under the fault seam: every database call failing in turn, with
// each fault kind, never leaves the store with an item row head office lacks,
// and the next run gives both databases the complete item.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"

namespace tarvo {
namespace {

// Ranges a kit and a parent item under each kind of database fault and checks what both databases
// hold afterwards. A clean run first records the expected contents of both databases. The sweep
// then clears the ranged tables, ranges the item with a fault planned, and checks the outcome.
// Each check ends by ranging again over whatever the faulted run left, so clearing must come
// before every run and never between the run and its repeat.
struct FaultCase {
  const char* item;
  test::NamedFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.item << " / " << c.fault.name; }

// Crosses both items with every fault kind, so two kinds would give four cases: Kit with each,
// then Parent with each.
std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  for (const char* item : {"Kit", "Parent"})
    for (const test::NamedFault& fault : test::FaultKinds()) cases.push_back({item, fault});
  return cases;
}

class RangingFaultTest : public test::EngineCaseTest<test::RangingTest, FaultCase> {
 protected:
  void SetUp() override {
    RangingTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be tested here before
    // the databases are used.
    if (IsSkipped()) return;
    // K1: a kit with split codes, a price and two barcodes. P1: a parent of three rows.
    GlobalItem("K1", "", "K", "SplitCodeItem='Y', Units='1', LastCostExcl='4.5'");
    GlobalItem("P1", "L6", "N", "Units='6'");
    GlobalItem("P1", "", "P", "Units='1'");
    GlobalItem("P1", "L12", "N", "Units='12'");
    Exec(hq_db,
         "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES "
         "('K1','','P1',5),('P1','L6','P1',6),('P1','L12','P1',12);"
         "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES "
         "('K1','','601'),('K1','','602'),('P1','L6','606');"
         "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitQty) VALUES ('K1','C1',2);"
         "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Units) VALUES ('K1',1,2);");
  }

  std::string Code() const { return std::string(GetParam().item) == "Kit" ? "K1" : "P1"; }

  // Head office and store without the ranged rows, both connected.
  void Clear() {
    // A faulted run can leave a connection closed, and the deletes need both open.
    ReconnectClosed();
    for (db::Connection* c : {&HeadOfficeDB(), &StoreDB()})
      c->ExecuteBatch(
          "DELETE FROM STKMaster; DELETE FROM STKPrice; DELETE FROM STKAltBarcodes; DELETE FROM STKKitMaster; "
          "DELETE FROM STKMstSplitCodes; DELETE FROM STKBalance; DELETE FROM SvrTrig; DELETE FROM SysAudit;");
  }

  // Link codes of the item rows a database holds.
  static std::set<std::string> Links(db::Connection& c) {
    // The item code is not selected because each case ranges a single item, so the link code alone
    // tells its rows apart. The set's sorted order is what std::includes relies on.
    db::ResultSet rs = c.Query("SELECT LinkCode FROM STKMaster");
    std::set<std::string> links;
    for (size_t r = 0; r < rs.RowCount(); ++r) links.insert(rs.Get(r, "LinkCode").AsString());
    return links;
  }
};

TEST_P(RangingFaultTest, NextRunCompletesTheItemInBothDatabases) {
  const FaultCase& c = GetParam();
  // K1 has one price row; P1 has two, for L6 and L12, and none for its base row.
  const int64_t priced_rows = Code() == "K1" ? 1 : 2;
  Clear();
  ASSERT_TRUE(RangeStockItem(Range(Code()), RangeRequest).ok) << RangeRequest.ErrorText;
  const std::string hq = ItemsAnyDay(HeadOfficeDB()), store = ItemsAnyDay(StoreDB());
  ASSERT_EQ(hq, store);

  bool ok = false, raised = false;
  const int64_t runs = test::SweepDatabaseFaults(
      [&] { Clear(); },
      [&] {
        // Both flags outlive the lambda, so a result from the previous run would otherwise carry
        // over.
        ok = raised = false;
        try {
          ok = RangeStockItem(Range(Code()), RangeRequest).ok;
        } catch (const std::exception&) {
          raised = true;
        }
      },
      [&](int64_t) {
        ReconnectClosed();
        if (ok) {
          EXPECT_EQ(ItemsAnyDay(HeadOfficeDB()), hq);
          EXPECT_EQ(ItemsAnyDay(StoreDB()), store);
        } else {
          // An exception may escape before any error text is set, so the text is required only of
          // a failure that was returned.
          if (!raised) {
            EXPECT_NE(RangeRequest.ErrorText, "");
          }
          // The store holds only rows head office committed first.
          const std::set<std::string> hq_links = Links(HeadOfficeDB()), store_links = Links(StoreDB());
          // Head office with "" and "L6" against a store with only "" passes; the reverse fails.
          EXPECT_TRUE(std::includes(hq_links.begin(), hq_links.end(), store_links.begin(), store_links.end()));
        }
        const RangeResult again = RangeStockItem(Range(Code()), RangeRequest);
        ASSERT_TRUE(again.ok) << again.error_text;
        EXPECT_EQ(ItemsAnyDay(HeadOfficeDB()), hq);
        EXPECT_EQ(ItemsAnyDay(StoreDB()), store);
        // Counts triggers from the faulted run and its repeat together: a row already triggered
        // must not be triggered again, nor a missing one left out.
        EXPECT_EQ(Count(HeadOfficeDB(), "SvrTrig", "TxTp = 'STKSPA'"), priced_rows);
      },
      1000, c.fault.plan);
  // Guards against a sweep that ends after a single run and so proves little.
  EXPECT_GT(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, RangingFaultTest, test::CasesOnBothEngines(::testing::ValuesIn(Cases())),
                         [](const auto& i) {
                           const FaultCase& c = std::get<0>(i.param);
                           // The item goes into the name because each fault kind occurs once per
                           // item, and test names must be unique.
                           return test::EngineCaseName::Named(std::string(c.item) + test::FaultTestName(c.fault),
                                                              std::get<1>(i.param));
                         });

}  // namespace
}  // namespace tarvo
