/*
 * De-ranges an item of branch 02 at head office, through RangeStockItem with mode 3, and checks
 * what is left: rows marked D or X, or the item deleted with its dependent rows. The fixture seeds
 * S1 with two rows at branch 02, one at branch 03 and one in the store. A test then adds the
 * global row, and stock or transactions where its case needs them, before the call. The result is
 * read back from head office, including the trigger row meant for the branch. Further tests cover
 * web-shop rows, neighbouring rows and an item the branch does not hold.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo {
namespace {

// The fixture gives each table one row for AppID 7 and one for AppID 8, so the seven tables start
// with 14 rows; the totals of 14 expected below change with this list.
const char kWooTables[][32] = {"WooProductAttributes", "WooProductAttributeTerms", "WooProductCategories",
                               "WooProductTags",       "WooRelatedProducts",       "WooUpSellProducts",
                               "WooCrossSellProducts"};

// De-ranging at head office: what the branch's item rows become.
struct DeRangeCase {
  const char* name;
  const char* type;      // of the global base row
  const char* hq;        // further head-office rows of the item
  const char* expected;  // LinkCode|Status of head office's STKMaster rows of S1 at 02
};

// GoogleTest finds this overload through the struct's namespace when it prints a parameter;
// without it a failure would show the struct as raw bytes.
void PrintTo(const DeRangeCase& c, std::ostream* os) { *os << c.name; }

// Stock is weighed before transactions: the first case has both, and its rows end as D, not X. Its
// balances of -3 and 1 net to -2, so stock below zero still counts as held. A balance of 0 does
// not, which leaves the transaction to give X. Type N marks only the first row and L2 stays A,
// while type P marks both. With neither stock nor transactions no row of the branch remains.
const DeRangeCase kDeRanges[] = {
    {"StockOnHandMarksTheFirstRowD", "N",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','S1','W1',-3),('A','02','S1','W2',1);"
     "INSERT INTO STKTxan (CO, Branch, StockCode) VALUES ('A','02','S1');",
     "|D;L2|A"},
    {"TransactionsMarkTheFirstRowX", "N",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','S1','W1',0);"
     "INSERT INTO STKTxan (CO, Branch, StockCode) VALUES ('A','02','S1');",
     "|X;L2|A"},
    {"ParentIsMarkedOnEveryRow", "P",
     "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','S1','W1',5);", "|D;L2|D"},
    {"NothingHeldDeletesTheItem", "N", "", ""},
};

class DeRangeFixture : public test::RangingTest {
 protected:
  void SetUp() override {
    RangingTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the inserts
    // below would still run for a skipped test.
    if (IsSkipped()) return;
    // The branch 03 rows are bystanders that a de-range of branch 02 must leave alone. The three
    // STKAltStockCodes rows name S1 as the item, S1 as the alternative, and neither; a delete has
    // to match both columns, so that only Y with Z survives.
    Exec(hq_db,
         "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Status) VALUES "
         "('A','02','S1','','Branch S1','A'),('A','02','S1','L2','Second','A'),('A','03','S1','','Other','A');"
         "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode) VALUES ('A','02','S1','P1'),('A','03','S1','P1');"
         "INSERT INTO STKBalHist (CO, Branch, StockCode) VALUES ('A','02','S1');"
         "INSERT INTO STKBalBins (CO, Branch, StockCode) VALUES ('A','02','S1');"
         "INSERT INTO STKBalHistBins (CO, Branch, StockCode) VALUES ('A','02','S1');"
         "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode) VALUES ('A','02','S1','C1');"
         "INSERT INTO STKMstSizes (CO, Branch, StockCode) VALUES ('A','02','S1');"
         "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, Barcode) VALUES ('A','02','S1','600');"
         "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, AltStockCode) VALUES "
         "('A','02','S1','X'),('A','02','Y','S1'),('A','02','Y','Z');"
         "INSERT INTO STKAltSuppliers (CO, Branch, StockCode, Account) VALUES ('A','02','S1','SUP');"
         "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, SplitCode) VALUES ('A','02','S1',1);");
    for (const char* t : kWooTables)
      Exec(hq_db, std::string("INSERT INTO ") + t + " (AppID, StockCode) VALUES (7,'S1'),(8,'S1')");
    Exec(store_db, "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Status) VALUES ('A','02','S1','','A')");
  }

  // Rows of the item's dependent tables at branch 02, and of the web-shop tables.
  static std::string Dependents() {
    std::string out;
    for (const char* t : {"STKPrice", "STKBalHist", "STKBalBins", "STKBalHistBins", "STKKitMaster", "STKMstSizes",
                          "STKAltBarcodes", "STKAltSuppliers", "STKMstSplitCodes"})
      out += std::string(t) + "=" + std::to_string(Count(HeadOfficeDB(), t, "Branch = '02'")) + " ";
    // Listed by content and not counted, since a count of one could not tell whether the surviving
    // row is the one that does not mention S1.
    out += "STKAltStockCodes=" + Hq("SELECT StockCode, AltStockCode FROM STKAltStockCodes ORDER BY 1, 2") + " ";
    int64_t shop = 0;
    for (const char* t : kWooTables) shop += Count(HeadOfficeDB(), t);
    return out + "Woo=" + std::to_string(shop);
  }
};

class DeRangeTest : public test::EngineCaseTest<DeRangeFixture, DeRangeCase> {};
class DeRangeItemTest : public test::EngineTest<DeRangeFixture> {};

TEST_P(DeRangeTest, MarksOrDeletesAtHeadOfficeAndTellsTheBranch) {
  const DeRangeCase& c = GetParam();
  GlobalItem("S1", "", c.type);
  Exec(hq_db, c.hq);
  // Taken after the case's own inserts and before the call, so that any later difference comes
  // from the de-range alone.
  const std::string store = Items(StoreDB()), dependents = Dependents();

  const RangeResult result = RangeStockItem(Range("S1", 3), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  EXPECT_EQ(Hq("SELECT LinkCode, Status FROM STKMaster WHERE Branch = '02' ORDER BY RecID"), c.expected);
  EXPECT_EQ(Hq("SELECT Status FROM STKMaster WHERE Branch = '03'"), "A");
  // An expected text means the item's rows survive as marked, and then the dependent rows must be
  // exactly as before; an empty one means the item was deleted and its dependents with it.
  if (*c.expected) {
    EXPECT_EQ(Dependents(), dependents);
  } else {  // split codes and the web-shop rows (no active web shop) stay
    EXPECT_EQ(Dependents(),
              "STKPrice=0 STKBalHist=0 STKBalBins=0 STKBalHistBins=0 STKKitMaster=0 STKMstSizes=0 "
              "STKAltBarcodes=0 STKAltSuppliers=0 STKMstSplitCodes=1 STKAltStockCodes=Y|Z Woo=14");
  }
  // The description is the branch row's own, Branch S1, even when that row has been deleted, so it
  // has to be read before the delete. The audit row below carries Global S1 instead. Comparing the
  // whole result also proves that one row was written to each table, not two.
  EXPECT_EQ(Hq("SELECT CO, Branch, TxTp, StockCode, LinkCode, Description1, Status FROM SvrTrig"),
            "A|02|STKMSD|S1||Branch S1|0");
  EXPECT_EQ(Hq("SELECT FormCode, FieldName, FieldDesc, NewText, Description1 FROM SysAudit"),
            "GSMRGD|DERANGE|DERANGE|De-Range from Branch : 02|Global S1");
  // The de-range leaves the store's items alone; the branch learns of it through the trigger row.
  EXPECT_EQ(Items(StoreDB()), store);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DeRangeTest, test::OnBothEngines(kDeRanges), test::EngineCaseName());

// An active "WC" web shop (in any letter case) loses the item's rows of its AppID.
TEST_P(DeRangeItemTest, ActiveWebShopLosesTheItemsRows) {
  GlobalItem("S1", "", "N");
  AppSettings.AppType = "wc";
  // The type matches but the shop is inactive, so the item goes and all 14 web-shop rows stay.
  AppSettings.AppActive = "N";
  ASSERT_TRUE(RangeStockItem(Range("S1", 3), RangeRequest).ok);
  int64_t shop = 0;
  for (const char* t : kWooTables) shop += Count(HeadOfficeDB(), t);
  EXPECT_EQ(shop, 14);

  // The first de-range found no stock or transactions and deleted the item, so it needs a branch
  // row again; otherwise the second call would fail as not found.
  Exec(hq_db, "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('A','02','S1','')");
  AppSettings.AppType = "wc";
  AppSettings.AppActive = "y";
  AppSettings.AppID = 7;
  ASSERT_TRUE(RangeStockItem(Range("S1", 3), RangeRequest).ok);
  // Each table loses its AppID 7 row and keeps the one of AppID 8, although both are for S1.
  for (const char* t : kWooTables) EXPECT_EQ(Hq(std::string("SELECT AppID FROM ") + t), "8") << t;
}

// Rows of another company, branch or item (and web-shop rows of another
// shop or item) in every table a de-range reads, deletes from or marks come
// through whole, whether it deletes the item or marks a parent's rows or an
// item's first row; none of them counts as the item's stock or transactions.
struct DeRangeType {
  const char* name;
  const char* type;      // of the global base row
  const char* hq;        // further head-office rows of the item
  const char* expected;  // LinkCode|Status of head office's STKMaster rows of the item
};

void PrintTo(const DeRangeType& c, std::ostream* os) { *os << c.name; }

class DeRangeNeighbourTest : public test::EngineCaseTest<DeRangeFixture, DeRangeType> {};

TEST_P(DeRangeNeighbourTest, NeighbourRowsComeThroughWhole) {
  const DeRangeType& c = GetParam();
  GlobalItem("S1", "", c.type);
  Exec(hq_db, c.hq);
  AppSettings.AppType = "WC";
  AppSettings.AppActive = "Y";
  AppSettings.AppID = 7;
  // STKBalance and STKTxan are listed because they decide between marking and deleting;
  // STKMstSplitCodes is left out because a de-range keeps it. A table that a de-range newly
  // touches belongs here, or its neighbour rows go unchecked.
  std::vector<std::string> tables = {"STKMaster",      "STKPrice",         "STKBalance",      "STKBalHist",
                                     "STKBalBins",     "STKBalHistBins",   "STKKitMaster",    "STKMstSizes",
                                     "STKAltBarcodes", "STKAltStockCodes", "STKAltSuppliers", "STKTxan"};
  for (const char* t : kWooTables) tables.emplace_back(t);
  test::NeighbourRows neighbours(Database::kHeadOffice, "tvorg_DeRangeItem", tables,
                                 {{"CO", "A"}, {"Branch", "02"}, {"StockCode", "S1"}, {"AppID", "7"}});
  neighbours.Seed();
  const std::string item = "CO = 'A' AND Branch = '02' AND StockCode = 'S1'";
  // Counted with the item's full key, because the neighbours just seeded share this table and must
  // not enter the number.
  const int64_t balances = Count(HeadOfficeDB(), "STKBalance", item);
  const RangeResult result = RangeStockItem(Range("S1", 3), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  // Marking keeps the item's balance rows, while deleting removes them even though they exist: the
  // DeletedItem case starts with one row of quantity 0 and must end with none.
  EXPECT_EQ(Count(HeadOfficeDB(), "STKBalance", item), *c.expected ? balances : 0);
  EXPECT_EQ(Hq("SELECT LinkCode, Status FROM STKMaster WHERE CO = 'A' AND Branch = '02' AND StockCode = 'S1' "
               "ORDER BY RecID"),
            c.expected);
  neighbours.ExpectUntouched();
}

// Shared by the two marked cases, so with the same 5 in stock only the item type decides whether
// L2 becomes D as well.
constexpr const char* kStock =
    "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','S1','W1',5)";
// The deleted item is the sensitive case for neighbours: if another item's stock or transaction
// were counted as its own, its rows would be marked instead of removed.
const DeRangeType kDeRangeTypes[] = {
    {"DeletedItem", "N", "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','S1','W1',0)",
     ""},
    {"MarkedParent", "P", kStock, "|D;L2|D"},
    {"MarkedFirstRow", "N", kStock, "|D;L2|A"},
    {"TransactionsMarkTheFirstRow", "N", "INSERT INTO STKTxan (CO, Branch, StockCode) VALUES ('A','02','S1')",
     "|X;L2|A"},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, DeRangeNeighbourTest, test::OnBothEngines(kDeRangeTypes), test::EngineCaseName());

TEST_P(DeRangeItemTest, ItemTheBranchDoesNotHoldFailsWithAReason) {
  // S9 exists only as a global item, so the failure comes from the missing branch row. It is
  // returned as a result, not thrown, and leaves no trigger or audit row behind.
  GlobalItem("S9", "", "N");
  const RangeResult result = RangeStockItem(Range("S9", 3), RangeRequest);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error_text, "[tvorg_DeRangeItem] Stock Item NOT FOUND : S9");
  EXPECT_EQ(Count(HeadOfficeDB(), "SvrTrig") + Count(HeadOfficeDB(), "SysAudit"), 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DeRangeItemTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
