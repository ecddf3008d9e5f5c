// The hand-written global stock handlers compared with head office's row
// column by column: the global item download and stock ranging, each when it
// inserts and when it refreshes, with every column of the global row holding
// a value of its own.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/gsm_fixture.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/rows.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// What decides how the item is written, kept as the case sets it.
const std::vector<std::string> kItemLogic = {"StockCode", "LinkCode", "StockType", "KitFunction", "SplitCodeItem"};

class GlobalItemRowTest : public GlobalStockTest {};

// The item download inserts every column of the global row and, for an item
// the store holds, updates all of them but the store's own.
TEST_F(GlobalItemRowTest, InsertAndUpdateCopyEveryColumn) {
  Exec(hq_db,
       "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem) VALUES "
       "('S1','01','N','0','N');");
  VaryRows(HeadOfficeDB(), "GSMMaster", "", kItemLogic);
  const std::string row = "SELECT * FROM GSMMaster WHERE StockCode = 'S1' AND LinkCode = '01'";

  SetTrigger("STKMS", "StockCode=S1;LinkCode=01");
  ASSERT_TRUE(Call("svexa_gsmms_Process")) << RemoteTrigger.ReturnMsg;
  ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row, {});

  // Head office changes every column, those that decide the kit lines and
  // split codes too; the store's row keeps what the update leaves to it.
  VaryRows(HeadOfficeDB(), "GSMMaster", "", kItemLogic, 1);
  Exec(hq_db, "UPDATE GSMMaster SET KitFunction = '1', SplitCodeItem = 'Y'");
  SetTrigger("STKMS", "StockCode=S1;LinkCode=01");
  ASSERT_TRUE(Call("svexa_gsmms_Process")) << RemoteTrigger.ReturnMsg;
  ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row,
                {"CustomVATRate", "LoyaltyPnts", "SizeItem",    "ListCostExcl",  "ListCostIncl", "BinLocation",
                 "DOZPin",        "DispatchWH",  "SellByDays",  "ShelfLifeDays", "OEMNumber",    "KitCostFactor",
                 "Notes",         "ExpressItem", "BinLocMax",   "BinLocRate",    "OnlineURL",    "WooID",
                 "AutoPurOrder",  "BOMItem",     "BeverageItem"});
}

// A kit item's lines and split codes reach the store whole, each row with
// values of its own, when they are new and when the store holds them.
TEST_F(GlobalItemRowTest, KitLinesAndSplitCodesCopyEveryColumn) {
  Exec(hq_db,
       "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem) VALUES "
       "('K1','','K','1','Y');"
       "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode) VALUES ('K1','C1',''),('K1','C2','L2');"
       "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode) VALUES ('K1',1),('K1',2);");
  const std::vector<std::string> kit_keys = {"StockCode", "KitStockCode", "KitLinkCode"};
  const std::vector<std::string> split_keys = {"StockCode", "SplitCode"};
  for (int seed : {0, 1}) {
    SCOPED_TRACE(seed == 0 ? "new rows" : "rows the store holds");
    VaryRows(HeadOfficeDB(), "GSMKitMaster", "", kit_keys, seed);
    VaryRows(HeadOfficeDB(), "GSMMstSplitCodes", "", split_keys, seed);
    SetTrigger("STKMS", "StockCode=K1");
    ASSERT_TRUE(Call("svexa_gsmms_Process")) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(StoreRows("SELECT COUNT(*) FROM GSMKitMaster") + "/" + StoreRows("SELECT COUNT(*) FROM GSMMstSplitCodes"),
              "2/2");
    for (const char* line : {"C1", "C2"}) {
      const std::string sql = std::string("SELECT * FROM GSMKitMaster WHERE KitStockCode = '") + line + "'";
      ExpectSameRow(HeadOfficeDB(), sql, StoreDB(), sql, {});
    }
    for (const char* split : {"1", "2"}) {
      const std::string sql = std::string("SELECT * FROM GSMMstSplitCodes WHERE SplitCode = ") + split;
      ExpectSameRow(HeadOfficeDB(), sql, StoreDB(), sql, {});
    }
  }
}

// Rows of another item, link code, kit line or split code in the store come
// through a new item's download and its refresh whole.
TEST_F(GlobalItemRowTest, NeighbourRowsComeThroughWhole) {
  Exec(hq_db,
       "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem) VALUES "
       "('K1','','K','1','Y');"
       "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode) VALUES ('K1','C1','');"
       "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode) VALUES ('K1',1);");
  const std::vector<std::string> tables = {"GSMMaster", "GSMKitMaster", "GSMMstSplitCodes"};
  const std::map<std::string, std::string> keys = {
      {"StockCode", "K1"}, {"LinkCode", ""}, {"KitStockCode", "C1"}, {"KitLinkCode", ""}, {"SplitCode", "1"}};
  NeighbourRows store(Database::kStore, "svexa_gsmms_Process", tables, keys);
  store.Seed();
  for (const char* run : {"new item", "refresh"}) {
    SCOPED_TRACE(run);
    SetTrigger("STKMS", "StockCode=K1");
    ASSERT_TRUE(Call("svexa_gsmms_Process")) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(
        StoreRows("SELECT COUNT(*) FROM GSMMaster WHERE StockCode = 'K1' AND LinkCode = ''") + "/" +
            StoreRows(
                "SELECT COUNT(*) FROM GSMKitMaster WHERE StockCode = 'K1' AND KitStockCode = 'C1' AND KitLinkCode = ''") +
            "/" + StoreRows("SELECT COUNT(*) FROM GSMMstSplitCodes WHERE StockCode = 'K1' AND SplitCode = 1"),
        "1/1/1");
    store.ExpectUntouched();
  }
}

class RangingRowTest : public RangingTest {};

// Ranging writes the global row into head office and the store whole, and a
// later refresh every column but those that stay with the branch.
TEST_F(RangingRowTest, RangeAndRefreshCopyEveryColumn) {
  GlobalItem("S1", "", "N", "KitFunction='0', SplitCodeItem='N'");
  VaryRows(HeadOfficeDB(), "GSMMaster", "", kItemLogic);
  const std::string global = "SELECT * FROM GSMMaster WHERE StockCode = 'S1'";
  const std::string item = "SELECT * FROM STKMaster WHERE StockCode = 'S1'";
  // Columns of the global row ranging does not write: its item list has
  // none of them (the stock item download writes the last five).
  const std::vector<std::string> branch = {"CO",          "Branch",           "MiscBuyoutItem",  "FabricGramsSQM",
                                           "FabricWidth", "FabricGramsMeter", "FabricCoreWeight"};

  RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  ExpectSameRow(HeadOfficeDB(), global, HeadOfficeDB(), item, branch);
  ExpectSameRow(HeadOfficeDB(), global, StoreDB(), item, branch);

  // Head office changes every column, those that decide the kit lines and
  // split codes too.
  VaryRows(HeadOfficeDB(), "GSMMaster", "", kItemLogic, 1);
  Exec(hq_db, "UPDATE GSMMaster SET KitFunction = '1', SplitCodeItem = 'Y'");
  result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  std::vector<std::string> kept = {"Binlocation",  "LastCostExcl", "LastCostIncl",  "AvgCostExcl",    "AvgCostIncl",
                                   "BuyCostExcl",  "BuyCostIncl",  "RebateAvgExcl", "RebateLastExcl", "ExpressItem",
                                   "BinlocMax",    "BinlocRate",   "TareWeight",    "LoyaltyPnts",    "KitCostFactor",
                                   "SellByDays",   "DOZPin",       "DispatchItem",  "DispatchWH",     "ShelfLifeDays",
                                   "ListCostExcl", "ListCostIncl", "CustomVATRate", "Notes",          "TileBatchTrack",
                                   "SizeItem",     "OEMNumber",    "WooID",         "OnlineURL",      "AutoPurOrder",
                                   "BOMItem",      "BeverageItem"};
  kept.insert(kept.end(), branch.begin(), branch.end());
  ExpectSameRow(HeadOfficeDB(), global, HeadOfficeDB(), item, kept);
  ExpectSameRow(HeadOfficeDB(), global, StoreDB(), item, kept);
}

// Rows of another company, branch, item, link code, price code, barcode,
// warehouse or kit line beside those ranging writes, in both databases, come
// through a new item's ranging and its refresh whole.
TEST_F(RangingRowTest, NeighbourRowsComeThroughWhole) {
  GlobalItem("S1", "", "K", "KitFunction='1', SplitCodeItem='N'");
  Exec(hq_db,
       "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode) VALUES ('S1','','P1');"
       "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','','600');"
       "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode) VALUES ('S1','C1','');");
  const std::vector<std::string> tables = {"STKMaster", "STKPrice", "STKAltBarcodes", "STKBalance", "STKKitMaster"};
  const std::map<std::string, std::string> keys = {{"CO", "A"},      {"Branch", "02"},       {"StockCode", "S1"},
                                                   {"LinkCode", ""}, {"PriceCode", "P1"},    {"BarCode", "600"},
                                                   {"WH", "W1"},     {"KitStockCode", "C1"}, {"KitLinkCode", ""}};
  NeighbourRows hq(Database::kHeadOffice, "RangeStockItem", tables, keys);
  NeighbourRows store(Database::kStore, "RangeStockItem", tables, keys);
  hq.Seed();
  store.Seed();
  for (const char* run : {"new item", "refresh"}) {
    SCOPED_TRACE(run);
    const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
    ASSERT_TRUE(result.ok) << result.error_text;
    EXPECT_EQ(Hq("SELECT COUNT(*) FROM STKMaster WHERE CO = 'A' AND Branch = '02' AND StockCode = 'S1' "
                 "AND LinkCode = ''"),
              "1");
    hq.ExpectUntouched();
    store.ExpectUntouched();
  }
}

// The refresh's read of head office's rows as SQL Server gets it, the
// columns it does not use and the order by company and branch too.
TEST_F(RangingRowTest, TheRefreshReadsHeadOfficesRowsByItsText) {
  GlobalItem("S1", "", "N", "KitFunction='0', SplitCodeItem='N'");
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok);
  test::SqlServerTexts texts;
  ConnectHeadOfficeAt(hq_db);
  ConnectStoreAt(store_db);
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  EXPECT_EQ(texts.Beginning("SELECT [RecID], [CO]"),
            "SELECT [RecID], [CO], [Branch], [StockType], [Status] FROM STKMaster WITH (NOLOCK) WHERE [CO] = 'A'   AND "
            "[Branch] = '02'   AND [StockCode] = 'S1'   AND [LinkCode] = '' ORDER BY [CO], [Branch], [Units]");
}

// A new item's stock balance, in both databases: every column the insert
// writes (zero quantities, blank texts, the stamp of the server's day),
// SplitQty left NULL.
TEST_F(RangingRowTest, NewBalanceRowHoldsEveryColumn) {
  GlobalItem("S1", "", "N", "KitFunction='0', SplitCodeItem='N'");
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  std::string columns =
      "CO, Branch, StockCode, LinkCode, AP, WH, OnHand, SalesOrder, PurOrder, Laybye, Dispatch, Consignment, "
      "Unpacked, Intransit, Lastsupplier, LastQuantity, LastCostExcl, Lastinvoiceno, LastGRVNo, Binloc1, Binloc2, "
      "Binloc3, Binloc4, Binloc5, LENGTH(DTODate), DTOTime, DTOUser, DTOMacID, Damaged, Cases, Weight, "
      "COALESCE(SplitQty, 'null')";
  std::string expected = "A|02|S1||0|W1|0|0|0|0|0|0|0|0| |0|0| |0| | | | | |10|14:05:09|SYSTEM|TESTPC|0|0|0|null";
  test::AddDayColumns(columns, expected, "0");
  EXPECT_EQ(Hq("SELECT " + columns + " FROM STKBalance"), expected);
  EXPECT_EQ(Store("SELECT " + columns + " FROM STKBalance"), expected);
}

// The price, split codes and kit lines of a ranged item: every column of
// head office's rows, as ranging writes them into both databases.
TEST_F(RangingRowTest, DetailsCopyEveryColumn) {
  GlobalItem("S1", "", "K", "KitFunction='1', SplitCodeItem='Y'");
  Exec(hq_db,
       "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode) VALUES ('S1','','P1');"
       "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode) VALUES ('S1',1);"
       "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode) VALUES ('S1','C1','');");
  VaryRows(HeadOfficeDB(), "GSMPrice", "", {"StockCode", "LinkCode", "PriceCode"});
  VaryRows(HeadOfficeDB(), "GSMMstSplitCodes", "", {"StockCode", "SplitCode", "LinkCode"});
  VaryRows(HeadOfficeDB(), "GSMKitMaster", "", {"StockCode", "KitStockCode", "KitLinkCode"});
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  for (db::Connection* c : {&HeadOfficeDB(), &StoreDB()}) {
    ExpectSameRow(HeadOfficeDB(), "SELECT * FROM GSMPrice", *c, "SELECT * FROM STKPrice", {"CO", "Branch"});
    ExpectSameRow(HeadOfficeDB(), "SELECT * FROM GSMMstSplitCodes", *c, "SELECT * FROM STKMstSplitCodes",
                  {"CO", "Branch"});
    // The line's fixed cost stays with the global kit.
    ExpectSameRow(HeadOfficeDB(), "SELECT * FROM GSMKitMaster", *c, "SELECT * FROM STKKitMaster",
                  {"CO", "Branch", "KitFixedCost"});
  }
}

}  // namespace
}  // namespace tarvo::test
