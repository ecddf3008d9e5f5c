#include "masters/stock_item.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/db/dialect.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/records/audit.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "core/triggers/trigger_record.h"
#include "tests/masters/masters_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/rows.h"
#include "tests/support/site_cases.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo {
namespace {

std::string One(const std::string& sql) {
  db::ResultSet rs = StoreDB().Query(sql);
  return rs.Empty() ? "<none>" : rs.Get(0, size_t{0}).AsString();
}

int64_t Count(const std::string& table, const std::string& where = "") {
  return test::CountRows(StoreDB(), table, where);
}

class StockItemFixture : public test::MastersTest {
 protected:
  void SetUp() override {
    MastersTest::SetUp();
    if (IsSkipped()) return;
    Reset();
  }

  void Reset() {
    StockTrigger("STKMS");
    SessionContext.SHSTK = "01";
    SessionContext.VolumeSerial = "VOL1";
    ParameterList = {{"CO", 1, "", "15"}};
    StandardVatRates();
  }

  void Param(const std::string& code, int64_t no, const std::string& value) {
    ParameterList.push_back({code, no, "", value});
  }

  // Head-office item S1 with link codes L1 (Status A), L2 (Status D), L3.
  void HqItem(const std::string& type = "N", const std::string& kit_function = "", const std::string& size_item = "N") {
    for (const char* link : {"L1", "L2", "L3"}) {
      std::string status = std::string(link) == "L2" ? "D" : "A";
      Exec(hq_db,
           "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl, "
           "BuyCostExcl, Binlocation, ItemID, SellBelowCost, TilePieces, Weight, KitFunction, SizeItem, DTODate, "
           "DTOUser, CreateDate, Notes) VALUES ('A','01','" +
               type + "','S1','" + link + "','Widget " + link + "','" + status +
               "','9','8','HQBIN','5','Y','4','1.5','" + kit_function + "','" + size_item +
               "','2026/01/01','HQUSER','2025/12/01',NULL)");
    }
  }

  void StoreItem(const std::string& link, const std::string& status, const std::string& type = "X") {
    Exec(store_db,
         "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl, "
         "BuyCostExcl, Binlocation, ItemID, SellBelowCost) VALUES ('A','01','" +
             type + "','S1','" + link + "','old','" + status + "','3','2','STBIN','77','N')");
  }

  // Shares the store's branches as the site does; the branch that keeps its
  // stock ("" when the login did not load them so).
  std::string SiteStock(bool shared, bool two_stores) {
    if (shared || two_stores) return test::ShareStockAndDebtors(store_db, two_stores) ? test::kSharedStock : "";
    return "01";
  }

  void Warehouses() {
    Exec(store_db, "INSERT INTO SysWH (CO, Branch, WH) VALUES ('A','01','W2'),('A','01','W1'),('B','01','W9')");
  }
};

class StockItemTest : public test::EngineTest<StockItemFixture> {};

TEST_P(StockItemTest, UpdatesExistingLinkCodesKeepingBranchColumnsAndInsertsTheRest) {
  HqItem();
  StoreItem("L1", "D");
  StoreItem("L2", "A");
  Warehouses();
  Exec(store_db,
       "INSERT INTO STKBalance (CO, Branch, StockCode, WH, AP, OnHand, DTODate, DTOTime, DTOUser, DTOMacID) "
       "VALUES ('A','01','S1','W1','3','7','2020/01/01','00:00:01','OLD','OLDPC')");

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;

  // L1 existed: head-office values, branch columns kept, status kept (head office "A").
  EXPECT_EQ(Dump("SELECT Description1, Status, StockType, LastCostExcl, BuyCostExcl, Binlocation, ItemID, "
                 "SellBelowCost, DTODate, DTOUser, CreateDate FROM STKMaster WHERE LinkCode = 'L1'"),
            "Widget L1|D|X|3|8|STBIN|77|N|2026/01/01|HQUSER|2025/12/01\n");
  // L2 existed: head office's "D" reaches the store.
  EXPECT_EQ(One("SELECT Status FROM STKMaster WHERE LinkCode = 'L2'"), "D");
  // L3 is new: every column from head office, NULL text as ''.
  EXPECT_EQ(Dump("SELECT StockType, Status, LastCostExcl, Binlocation, ItemID, SellBelowCost, TilePieces, Weight, "
                 "Notes FROM STKMaster WHERE LinkCode = 'L3'"),
            "N|A|9|HQBIN|5|Y|4|1.5|\n");
  EXPECT_EQ(Count("STKMaster"), 3);

  // W1 keeps its quantities with a new stamp; W2 gets a zero row; W9 is another company's.
  EXPECT_EQ(Dump("SELECT WH, OnHand, LinkCode, AP, DTOUser, DTOMacID FROM STKBalance ORDER BY WH"),
            "W1|7||3|SYSTEM|TESTPC\nW2|0||0|SYSTEM|TESTPC\n");
  // ... stamped as the download's audit row is.
  EXPECT_EQ(Dump("SELECT DTODate, DTOTime FROM STKBalance WHERE WH = 'W1'"),
            Dump("SELECT DTODate, DTOTime FROM SysAudit"));
  EXPECT_NE(One("SELECT DTODate FROM STKBalance WHERE WH = 'W1'"), "2020/01/01");

  EXPECT_EQ(Dump("SELECT CO, Branch, ModCode, FormCode, StockCode, FieldName, FieldDesc, DTOUser, DTOMacID "
                 "FROM SysAudit"),
            "A|01|STK|STKMST|S1|INSERT/UPDATE|INSERT/UPDATE STOCK ITEM|SYSTEM|TESTPC\n");
}

// Every column of head office's row reaches a new store row, and all but the
// branch's own reach one the store holds; each column holds a value of its own.
TEST_P(StockItemTest, InsertAndUpdateCopyEveryColumn) {
  const std::vector<std::string> logic = {"CO",     "Branch",  "StockType",   "StockCode", "LinkCode",
                                          "Status", "VATCode", "KitFunction", "SizeItem",  "SplitCodeItem"};
  Exec(hq_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status, VATCode, KitFunction, "
       "SizeItem, SplitCodeItem) VALUES ('A','01','N','S1','L1','A','S','0','N','N')");
  test::VaryRows(HeadOfficeDB(), "STKMaster", "", logic);
  const std::string row = "SELECT * FROM STKMaster WHERE StockCode = 'S1' AND LinkCode = 'L1'";
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  // The stock item download's list has none of these (ranging writes them).
  const std::vector<std::string> unwritten = {"WooID", "OnlineURL", "BOMItem"};
  test::ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row, unwritten);

  test::VaryRows(HeadOfficeDB(), "STKMaster", "", logic, 1);
  Reset();
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  std::vector<std::string> kept = unwritten;
  for (const char* c :
       {"Binlocation", "LastCostExcl", "LastCostIncl", "AvgCostExcl", "AvgCostIncl", "RebateAvgExcl", "RebateLastExcl",
        "ItemID", "SellBelowCost", "BaseCostExcl", "BaseCostIncl", "OnlineRange", "DispatchWH", "BeverageItem"})
    kept.push_back(c);
  test::ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row, kept);
}

// An item the store holds with a value of its own in every column: the
// update gives each column head office's value, but the branch's own
// columns, which keep the store's; head office's "A" leaves the store's
// status, its "D" reaches it.
TEST_P(StockItemTest, UpdateWritesEveryColumnOverTheStoresValue) {
  const std::vector<std::string> keys = {"CO", "Branch", "StockCode", "LinkCode"};
  const std::vector<std::string> logic = {"CO",     "Branch",      "StockType", "StockCode",    "LinkCode",
                                          "Status", "KitFunction", "SizeItem",  "SplitCodeItem"};
  Exec(hq_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status, KitFunction, SizeItem, "
       "SplitCodeItem) VALUES ('A','01','N','S1','L1','A','0','N','N')");
  test::VaryRows(HeadOfficeDB(), "STKMaster", "", logic, 1);
  StoreItem("L1", "A");
  test::VaryRows(StoreDB(), "STKMaster", "", keys, 2);
  // The branch's own columns (the stock type and status among them) and
  // those the download never writes.
  const std::vector<std::string> own = {
      "StockType",     "Status",         "Binlocation", "LastCostExcl",  "LastCostIncl", "AvgCostExcl",  "AvgCostIncl",
      "RebateAvgExcl", "RebateLastExcl", "ItemID",      "SellBelowCost", "BaseCostExcl", "BaseCostIncl", "OnlineRange",
      "DispatchWH",    "BeverageItem",   "WooID",       "OnlineURL",     "BOMItem"};
  std::string own_columns;
  for (const std::string& c : own) own_columns += (own_columns.empty() ? "" : ", ") + c;
  const std::string row = "SELECT * FROM STKMaster WHERE StockCode = 'S1' AND LinkCode = 'L1'";
  const std::string kept = "SELECT " + own_columns + " FROM STKMaster";
  const std::string before = test::QueryRows(StoreDB(), kept);

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Count("STKMaster"), 1);
  test::ExpectSameRow(HeadOfficeDB(), row, StoreDB(), row, own);
  EXPECT_EQ(test::QueryRows(StoreDB(), kept), before);

  Exec(hq_db, "UPDATE STKMaster SET Status = 'D'");
  Reset();
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(One("SELECT Status FROM STKMaster"), "D");
}

// A split code, and a size of no quantity, that the store holds with a value
// of its own in every column are updated to head office's whole row.
TEST_P(StockItemTest, SplitCodeAndSizeUpdatesWriteEveryColumnOverTheStoresValue) {
  HqItem("N", "", "Y");
  RemoteTrigger.LinkCode = "L1";
  const std::string split =
      "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode) "
      "VALUES ('A','01','S1','L1','1')";
  const std::string size =
      "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, SizeCode, Quantity) "
      "VALUES ('A','01','S1','L1','M','0')";
  Exec(hq_db, split + ";" + size);
  Exec(store_db, split + ";" + size);
  const std::vector<std::string> split_keys = {"CO", "Branch", "StockCode", "LinkCode", "SplitCode"};
  const std::vector<std::string> size_keys = {"CO", "Branch", "StockCode", "LinkCode", "SizeCode"};
  test::VaryRows(HeadOfficeDB(), "STKMstSplitCodes", "", split_keys, 1);
  test::VaryRows(StoreDB(), "STKMstSplitCodes", "", split_keys, 2);
  test::VaryRows(HeadOfficeDB(), "STKMstSizes", "", size_keys, 1);
  std::vector<std::string> zero = size_keys;
  zero.emplace_back("Quantity");  // a size of quantity is replaced, not updated
  test::VaryRows(StoreDB(), "STKMstSizes", "", zero, 2);

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  for (const char* table : {"STKMstSplitCodes", "STKMstSizes"}) {
    SCOPED_TRACE(table);
    const std::string sql = std::string("SELECT * FROM ") + table;
    test::ExpectSameRow(HeadOfficeDB(), sql, StoreDB(), sql, {});
  }
}

// A new balance row of a warehouse writes every column of its own.
TEST_P(StockItemTest, NewBalanceRowKeepsNoDefault) {
  if (OnServer()) GTEST_SKIP() << "the server's tables keep their defaults";
  test::SetOddDefaults(StoreDB(), "STKBalance");
  HqItem();
  Warehouses();
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Count("STKBalance"), 2);
  test::ExpectNoOddDefaults(StoreDB(), "STKBalance", {});
  // The table gives most columns no default: each column's value, stated
  // (Cases, Weight and SplitQty are not written).
  std::string columns =
      "WH, CO, Branch, StockCode, LinkCode, AP, OnHand, SalesOrder, PurOrder, Laybye, Dispatch, Consignment, "
      "Unpacked, Intransit, Lastsupplier, LastQuantity, LastCostExcl, Lastinvoiceno, LastGRVNo, Binloc1, Binloc2, "
      "Binloc3, Binloc4, Binloc5, LENGTH(DTODate), LENGTH(DTOTime), DTOUser, DTOMacID, Damaged, Cases, Weight, "
      "SplitQty";
  std::string values = "|A|01|S1||0|0|0|0|0|0|0|0|0| |0|0| |0| | | | | |10|8|SYSTEM|TESTPC|0|NULL|NULL|NULL";
  test::AddDayColumns(columns, values, "0");
  EXPECT_EQ(test::QueryRows(StoreDB(), "SELECT " + columns + " FROM STKBalance ORDER BY WH"),
            "W1" + values + ";W2" + values);
}

TEST_P(StockItemTest, MissingHeadOfficeItemWritesNothing) {
  RemoteTrigger.LinkCode = "L9";
  EXPECT_FALSE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "Source Data NOT FOUND");
  EXPECT_TRUE(fe.Logged("[STKMS] - Source Data not Found : S1/L9"));
  EXPECT_EQ(Count("SysAudit"), 0);
}

TEST_P(StockItemTest, KitLinesAreReplacedOnceAndCostsRecalculated) {
  HqItem("K", "1");
  Exec(hq_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits) "
       "VALUES ('A','01','S1','C1','','2','1'),('A','01','S1','C2','','1','1')");
  Exec(store_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) "
       "VALUES ('A','01','S1','OLD','9')");
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl, "
       "AvgCostIncl) VALUES ('A','01','N','C1','','S','10','11.5'),('A','01','N','C2','','S','5','5.75')");
  test::VaryRows(HeadOfficeDB(), "STKKitMaster", "",
                 {"CO", "Branch", "StockCode", "KitStockCode", "KitLinkCode", "KitQty", "KitUnits"});

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  // Three kit rows at head office, each a kit with KitFunction "1": the lines arrive once.
  EXPECT_EQ(Dump("SELECT KitStockCode, KitQty FROM STKKitMaster ORDER BY KitStockCode"), "C1|2\nC2|1\n");
  // The recalculation writes the kit's first row.
  EXPECT_EQ(Count("STKMaster", "StockCode = 'S1' AND AvgCostExcl = 25 AND VATCode = 'S'"), 1);
  // Each line reaches the store whole.
  for (const std::string line : {"C1", "C2"}) {
    const std::string sql = "SELECT * FROM STKKitMaster WHERE KitStockCode = '" + line + "'";
    test::ExpectSameRow(HeadOfficeDB(), sql, StoreDB(), sql, {});
  }
}

// A kit of one link code: its one row is the kit row.
TEST_P(StockItemTest, KitOfOneRowGetsItsLines) {
  HqItem("K", "1");
  Exec(hq_db,
       "DELETE FROM STKMaster WHERE LinkCode <> 'L1';"
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) VALUES ('A','01','S1','C1','2')");
  Exec(store_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) VALUES ('A','01','S1','OLD','9');"
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl, AvgCostIncl) "
       "VALUES ('A','01','N','C1','','S','10','11.5')");
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT KitStockCode, KitQty FROM STKKitMaster"), "C1|2\n");
}

TEST_P(StockItemTest, KitLinesStayWhenKitFunctionIsNotOne) {
  HqItem("K", "2");
  Exec(hq_db, "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) VALUES ('A','01','S1','C1','2')");
  Exec(store_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) "
       "VALUES ('A','01','S1','OLD','9')");
  svexa_stkms_Process(RemoteTrigger);
  EXPECT_EQ(Dump("SELECT KitStockCode FROM STKKitMaster"), "OLD\n");
}

// The sizes go in the item's own transaction: a failed recalculation after it
// leaves item and sizes written, and says why.
TEST_P(StockItemTest, KitThatIsNoKitInTheStoreFailsAfterTheItemIsCommitted) {
  HqItem("K", "1", "Y");
  Exec(hq_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, SizeCode, Quantity) "
       "VALUES ('A','01','S1','L1','M','2')");
  StoreItem("L1", "A", "N");
  StoreItem("L2", "A", "N");
  StoreItem("L3", "A", "N");
  Param("BRANCH", 134, "Y");
  Exec(store_db, "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES ('A','01','T1','Y')");

  EXPECT_FALSE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "[STKMS] - Stock Code is NOT A Kit Item");
  EXPECT_EQ(Count("STKMaster", "Description1 = 'Widget L1'"), 1);
  EXPECT_EQ(Dump("SELECT SizeCode, Quantity FROM STKMstSizes"), "M|2\n");
  EXPECT_EQ(Count("SvrTrig"), 0);  // no offline-till rows after a failed recalculation
}

// ... and a size statement that fails takes the whole item back with it; the
// row says what the database said.
TEST_P(StockItemTest, FailedSizeStatementLeavesTheItemAsItWasAndTheRowSaysWhy) {
  HqItem("N", "", "Y");
  Exec(hq_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, SizeCode, Quantity) "
       "VALUES ('A','01','S1','L1','M','2')");
  StoreItem("L1", "A");
  test::RefuseWrites(store_db, "NoSizes", "STKMstSizes", "INSERT", "", "no sizes here");
  ServiceContext.ServiceCO = "A";
  ServiceContext.ServiceBranch = "01";
  RegisterHandler("svexa_stkms_Process", svexa_stkms_Process);
  test::TriggerRow row;
  row.TxTp = "STKMS";
  row.ReturnMsg = "a text of an earlier run";
  const int64_t id = test::InsertTrigger(HeadOfficeDB(), row);

  ProcessRemoteTriggers();
  ClearHandlerRegistry();

  const test::StoredTrigger t = test::ReadTrigger(HeadOfficeDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[STKMS] - SQL Error\r" + test::RefusedReason(store_db, "no sizes here"));
  EXPECT_EQ(Dump("SELECT LinkCode, Description1 FROM STKMaster"), "L1|old\n");
  EXPECT_EQ(Count("STKMstSizes"), 0);
  EXPECT_EQ(Count("SysAudit"), 0);
}

TEST_P(StockItemTest, StandardVatRateThatIsNoNumberFailsBeforeAnythingIsWritten) {
  HqItem("K", "1");
  ParameterList = {{"CO", 1, "", "15%"}};
  EXPECT_FALSE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "[STKMS] - Company Parameter CO 1 (Standard VAT Rate) is not a number : [15%]");
  EXPECT_EQ(Count("STKMaster"), 0);
  EXPECT_EQ(Count("SysAudit"), 0);
}

TEST_P(StockItemTest, SplitCodesFollowTheTriggersLinkCode) {
  HqItem();
  Exec(hq_db,
       "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode, Description1, PriceExcl) "
       "VALUES ('A','01','S1','','1','half','5'),('A','01','S1','','2','third','3.5'),"
       "('A','01','S1','L1','3','other','1')");
  Exec(store_db,
       "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode, Description1) "
       "VALUES ('A','01','S1','','1','old')");
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT SplitCode, Description1, PriceExcl, LinkCode FROM STKMstSplitCodes ORDER BY SplitCode"),
            "1|half|5|\n2|third|3.5|\n");
}

TEST_P(StockItemTest, SizesReplaceAllButTheStoresZeroQuantityRows) {
  HqItem("N", "", "Y");
  Exec(hq_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, Seq, SizeCode, Quantity, SellIncl) "
       "VALUES ('A','01','S1','L1','1','M','2','10'),('A','01','S1','L1','2','L','3','12')");
  Exec(store_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, Seq, SizeCode, Quantity) "
       "VALUES ('A','01','S1','L1','1','M','1'),('A','01','S1','L1','0','XS','0'),"
       "('A','01','S1','L1','9','XL','5')");
  test::VaryRows(HeadOfficeDB(), "STKMstSizes", "",
                 {"CO", "Branch", "StockCode", "LinkCode", "SizeCode", "Quantity", "SellIncl"});
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT SizeCode, Quantity, SellIncl FROM STKMstSizes ORDER BY SizeCode"), "L|3|12\nM|2|10\nXS|0|\n");
  // The size the store held and the new one reach it whole.
  for (const std::string size : {"M", "L"}) {
    const std::string sql = "SELECT * FROM STKMstSizes WHERE SizeCode = '" + size + "'";
    test::ExpectSameRow(HeadOfficeDB(), sql, StoreDB(), sql, {});
  }
}

// A size row of another item, company, branch or link code under the same
// size code is that item's own: the download neither takes nor changes it.
TEST_P(StockItemTest, SizesOfAnotherItemStayItsOwn) {
  HqItem("N", "", "Y");
  Exec(hq_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, Seq, SizeCode, Quantity, SellIncl) "
       "VALUES ('A','01','S1','L1','1','XS','4','10')");
  Exec(store_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, Seq, SizeCode, Quantity) "
       "VALUES ('A','01','S2','L1','1','XS','0'),('B','01','S1','L1','1','XS','0'),('A','02','S1','L1','1','XS','0'),"
       "('A','01','S1','L2','1','XS','0')");
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT CO, Branch, StockCode, LinkCode, SizeCode, Quantity, SellIncl FROM STKMstSizes "
                 "ORDER BY CO, Branch, StockCode, LinkCode"),
            "A|01|S1|L1|XS|4|10\nA|01|S1|L2|XS|0|\nA|01|S2|L1|XS|0|\nA|02|S1|L1|XS|0|\nB|01|S1|L1|XS|0|\n");
}

// Rows of another company, branch, item, link code, warehouse or split code
// beside those the download writes come through a new item's download and
// its refresh whole.
TEST_P(StockItemTest, NeighbourRowsComeThroughWhole) {
  HqItem("N", "", "Y");
  Warehouses();
  Exec(hq_db,
       "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, Seq, SizeCode, Quantity) "
       "VALUES ('A','01','S1','L1','1','M','2');"
       "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode) VALUES ('A','01','S1','L1','1')");
  RemoteTrigger.LinkCode = "L1";
  const std::vector<std::string> tables = {"STKMaster", "STKBalance", "STKMstSplitCodes", "STKMstSizes"};
  const std::map<std::string, std::string> keys = {{"CO", "A"},        {"Branch", "01"}, {"StockCode", "S1"},
                                                   {"LinkCode", "L1"}, {"WH", "W1"},     {"SplitCode", "1"}};
  test::NeighbourRows store(Database::kStore, "svexa_stkms_Process", tables, keys);
  store.Seed();
  for (const char* run : {"new item", "refresh"}) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(Count("STKMaster", "CO = 'A' AND Branch = '01' AND StockCode = 'S1' AND LinkCode = 'L1'") +
                  10 * Count("STKMstSplitCodes",
                             "CO = 'A' AND Branch = '01' AND StockCode = 'S1' AND LinkCode = 'L1' AND SplitCode = 1") +
                  100 * Count("STKMstSizes", "CO = 'A' AND Branch = '01' AND StockCode = 'S1' AND SizeCode = 'M'"),
              111);
    store.ExpectUntouched();
    Reset();
    RemoteTrigger.LinkCode = "L1";
  }
}

// The kit lines and prices of another company, branch or item stay as they
// are when a kit's lines are replaced and its costs recalculated.
TEST_P(StockItemTest, KitLinesOfAnotherItemComeThroughWhole) {
  HqItem("K", "1");
  Exec(hq_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits) "
       "VALUES ('A','01','S1','C1','','2','1')");
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl, AvgCostIncl) "
       "VALUES ('A','01','N','C1','','Z','10','11');"
       "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) "
       "VALUES ('A','01','S1','L1','P1','0','11.5')");
  const std::map<std::string, std::string> keys = {
      {"CO", "A"}, {"Branch", "01"}, {"StockCode", "S1"}, {"LinkCode", "L1"}};
  test::NeighbourRows store(Database::kStore, "svexa_stkms_Process", {"STKMaster", "STKKitMaster", "STKPrice"}, keys);
  store.Seed();
  for (const char* run : {"new kit", "refresh"}) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
    EXPECT_EQ(Count("STKKitMaster", "CO = 'A' AND Branch = '01' AND StockCode = 'S1'"), 1);
    // The kit's own price is worked back through the kit's 10% rate.
    EXPECT_EQ(Count("STKPrice", "CO = 'A' AND Branch = '01' AND StockCode = 'S1' AND Excl = 10.45"), 1);
    store.ExpectUntouched();
    Reset();
  }
}

TEST_P(StockItemTest, OfflineTillsAreToldAndTheirFailureFailsTheDownload) {
  HqItem();
  Param("BRANCH", 134, "Y");
  Exec(store_db,
       "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) "
       "VALUES ('A','01','T1','Y'),('A','01','T2','N')");
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT TxTp, SubAccount, StockCode, Description1, TillNo FROM SvrTrig"),
            "OTLSVR|STKMST|S1|Widget|T1\n");

  SessionContext.CO = "";  // the request cannot be written
  EXPECT_FALSE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(RemoteTrigger.ReturnMsg, "[STKMS] - Offline Till Triggers NOT written : Company Code is Blank");
}

TEST_P(StockItemTest, SqlServerTextOfTheConditionalStatements) {
  RemoteTrigger.LinkCode = "";
  std::string bal = stkms::BalanceStatement(db::SqlServer(), RemoteTrigger, "S1", "W1", "2026/01/13", "14:05:09");
  const std::string where = " WHERE [CO] = 'A'   AND [Branch] = '01'   AND [StockCode] = 'S1'   AND [Wh] = 'W1'";
  const std::string head = "IF EXISTS ( SELECT [RecID] FROM STKBalance WITH (NOLOCK)" + where +
                           " ) UPDATE STKBalance SET [DTODate] = '2026/01/13',[DTOTime] = '14:05:09',"
                           "[DTOUser] = 'SYSTEM',[DTOMacID] = 'TESTPC'" +
                           where +
                           " ELSE INSERT INTO STKBalance ( [CO], [Branch], [StockCode], [LinkCode], [AP], [Wh], "
                           "[OnHand], ";
  EXPECT_EQ(bal.substr(0, head.size()), head);
  EXPECT_NE(bal.find("[OnHand31], [Damaged] ) VALUES ( 'A','01','S1','','0','W1','0',"), std::string::npos);

  HqItem();
  Exec(hq_db, "UPDATE STKMaster SET Description2 = 'O''Brien'");
  db::ResultSet items = HeadOfficeDB().Query("SELECT * FROM STKMaster ORDER BY LinkCode");
  const std::string item = stkms::ItemStatement(db::SqlServer(), RemoteTrigger, items, 0);
  const std::string keys = " WHERE [CO] = 'A'   AND [Branch] = '01'   AND [StockCode] = 'S1'   AND [LinkCode] = 'L1'";
  const std::string item_head = "IF EXISTS ( SELECT [RecID] FROM STKMaster WITH (NOLOCK)" + keys +
                                " ) UPDATE STKMaster SET [Description1] = 'Widget L1',[Description2] = 'O''Brien',";
  EXPECT_EQ(item.substr(0, item_head.size()), item_head);
  EXPECT_NE(item.find(",[FabricCoreWeight] = '0'" + keys +
                      " ELSE INSERT INTO STKMaster ( [CO], [Branch], "
                      "[StockType], [StockCode], [LinkCode], "),
            std::string::npos);
  EXPECT_EQ(item.find("[LastCostExcl] = "), std::string::npos);  // kept on update
  EXPECT_EQ(item.find("[Status] = "), std::string::npos);        // head office's "A" is not written over
  EXPECT_NE(stkms::ItemStatement(db::SqlServer(), RemoteTrigger, items, 1).find("[Status] = 'D'"), std::string::npos);
}

struct DeRangeCase {
  const char* name;
  const char* onhand;  // "" for no balance row
  bool txan;
  bool used_in_active_kit;
  const char* expect_master;  // status of the store rows, or "" when deleted
  const char* expect_desc;    // FieldDesc of the audit row
};
void PrintTo(const DeRangeCase& c, std::ostream* os) { *os << c.name; }

constexpr DeRangeCase kDeRangeCases[] = {
    {"OnHand", "5", false, false, "D", "MARK ITEM AS ARCHIVED"},
    {"NegativeOnHand", "-2", false, false, "D", "MARK ITEM AS ARCHIVED"},
    {"Transactions", "0", true, false, "D", "MARK ITEM AS ARCHIVED"},
    {"ComponentOfActiveKit", "", false, true, "A", ""},
    {"Unused", "0", false, false, "", "MARK ITEM AS DELETED"},
};

// Tables of the item that a de-range clears: the ones kept under the stock
// branch, and the sub-masters, which their downloads write under the store's
// branch (ranging from a voucher: under the stock branch).
const char* const kStockTables[] = {"STKPrice",   "STKKitMaster", "STKSerialMst",  "STKMstSizes",
                                    "STKBalHist", "STKBalBins",   "STKBalHistBins"};
const char* const kSubMasterTables[] = {"STKAltBarcodes", "STKAltStockCodes", "STKAltSuppliers", "STKMstAssItems"};

// Rows of item S1 and of item S9 in those tables: the stock tables' under
// stock and the store's branch 01, the sub-masters' under both and, on the
// site of two stores, under the other store's branch; S1 of company B; the
// alternative stock codes of Z9 that name S1 likewise.
void SeedItemRows(const std::string& store_db, const std::string& stock, bool two_stores) {
  std::vector<std::string> branches = {"01"};
  if (stock != "01") branches.push_back(stock);
  std::vector<std::string> sub_branches = branches;
  if (two_stores) sub_branches.push_back(test::kOtherStore);
  auto seed = [&](const char* table, const std::vector<std::string>& at, bool link_code) {
    std::string values;
    for (const std::string& b : at)
      for (const char* item : {"S1", "S9"})
        values += std::string(values.empty() ? "" : ",") + "('A','" + b + "','" + item + "'" +
                  (link_code ? ",'L" + b + "'" : "") + ")";
    values += link_code ? ",('B','01','S1','LB')" : ",('B','01','S1')";
    test::ExecSql(store_db, std::string("INSERT INTO ") + table + " (CO, Branch, StockCode" +
                                (link_code ? ", LinkCode" : "") + ") VALUES " + values);
  };
  for (const char* t : kStockTables) seed(t, branches, false);
  for (const char* t : kSubMasterTables) seed(t, sub_branches, true);
  for (const std::string& b : sub_branches)
    test::ExecSql(store_db,
                  "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode) VALUES ('A','" + b +
                      "','Z9','','S1'),('A','" + b + "','Z9','','S9')");
}

// The rows of table but those gone finds (a condition), every column.
std::string RowsBut(const std::string& table, const std::string& gone) {
  return test::RowsText(
      StoreDB(),
      "SELECT * FROM " + table + " WHERE CASE WHEN " + gone + " THEN 1 ELSE 0 END = 0 ORDER BY 1, 2, 3, 4, 5", "\n",
      true, "");
}

class DeRangeTest : public test::SiteCaseTest<StockItemFixture, DeRangeCase> {};

// On every site the de-range weighs the item under the stock branch and
// deletes its rows wherever the site keeps them; every other row (another
// item, company, the store's stale rows of stock kept elsewhere, the other
// store's sub-masters under its own branch) comes through whole.
TEST_P(DeRangeTest, ArchivesDeletesOrKeepsTheItem) {
  const DeRangeCase& c = GetParam();
  const std::string stock = SiteStock(Shared(), TwoStores());
  ASSERT_FALSE(stock.empty());
  const std::string at = "'A','" + stock + "'";
  RemoteTrigger.TxTp = "STKMSD";
  const std::string other_company = "'B','" + stock + "'";
  Exec(store_db, "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status) VALUES (" + at +
                     ",'N','S1','L1','A'),(" + at + ",'N','S1','L2','A'),(" + at + ",'N','S9','','A'),(" +
                     other_company + ",'N','S1','','A')");
  if (*c.onhand)
    Exec(store_db,
         "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES (" + at + ",'S1','W1','" + c.onhand + "')");
  Exec(store_db, "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES (" + at + ",'S9','W1','4')");
  if (c.txan) Exec(store_db, "INSERT INTO STKTxan (CO, Branch, StockCode) VALUES (" + at + ",'S1')");
  if (c.used_in_active_kit)
    Exec(store_db, "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode) VALUES (" + at + ",'K1','S1')");
  SeedItemRows(store_db, stock, TwoStores());

  const bool deleted = !*c.expect_master;
  const std::string item = "CO = 'A' AND Branch = '" + stock + "' AND StockCode = 'S1'";
  const std::string sub_item = "CO = 'A' AND Branch IN ('01', '" + stock + "') AND (StockCode = 'S1'";
  std::map<std::string, std::string> expected;
  for (const char* t : {"STKMaster", "STKBalance"}) expected[t] = RowsBut(t, item);
  for (const char* t : kStockTables) expected[t] = RowsBut(t, deleted ? item : "1 = 0");
  for (const char* t : kSubMasterTables) {
    const std::string alt = std::string(t) == "STKAltStockCodes" ? " OR AltStockCode = 'S1')" : ")";
    expected[t] = RowsBut(t, deleted ? sub_item + alt : "1 = 0");
  }
  const std::string balance = Dump("SELECT * FROM STKBalance WHERE " + item);

  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  for (const auto& [table, rows] : expected)
    EXPECT_EQ(RowsBut(table, table == "STKMaster" || table == "STKBalance" ? item : "1 = 0"), rows) << table;
  EXPECT_EQ(Dump("SELECT LinkCode, Status FROM STKMaster WHERE " + item + " ORDER BY LinkCode"),
            deleted ? "" : "L1|" + std::string(c.expect_master) + "\nL2|" + c.expect_master + "\n");
  EXPECT_EQ(Dump("SELECT * FROM STKBalance WHERE " + item), deleted ? "" : balance);
  EXPECT_EQ(Dump("SELECT FormCode, FieldName, FieldDesc FROM SysAudit"),
            std::string("STKMST|") + (*c.expect_desc ? "DELETE" : "") + "|" + c.expect_desc + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, DeRangeTest, test::OnEverySite(kDeRangeCases), test::EngineCaseName());

// Rows of another company, branch or item in every table a de-range reads,
// deletes from or archives come through whole, and none of them counts as
// the item's stock, transactions or use in an active kit; on a sharing site
// neither do those of the store's branch beside the sub-masters it deletes there.
struct DeRangeOutcome {
  const char* name;
  const char* onhand;  // of the item's balance row
  const char* held;    // status of the item's rows before
  bool in_kit;         // a kit line of the branch names the item
  const char* status;  // of the item's rows afterwards, "" when deleted
};
void PrintTo(const DeRangeOutcome& c, std::ostream* os) { *os << c.name; }

constexpr DeRangeOutcome kDeRangeOutcomes[] = {
    {"Archived", "5", "A", false, "D"},
    {"Deleted", "0", "A", false, ""},
    {"InactiveComponentOfAKitIsDeleted", "0", "D", true, ""},
};

class DeRangeNeighbourTest : public test::SiteCaseTest<StockItemFixture, DeRangeOutcome> {};

TEST_P(DeRangeNeighbourTest, NeighbourRowsComeThroughWhole) {
  const DeRangeOutcome& c = GetParam();
  const std::string stock = SiteStock(Shared(), TwoStores());
  ASSERT_FALSE(stock.empty());
  const std::string at = "'A','" + stock + "'";
  RemoteTrigger.TxTp = "STKMSD";
  Exec(store_db, "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status) VALUES (" + at +
                     ",'N','S1','L1','" + c.held + "'),(" + at + ",'N','S1','L2','" + c.held + "')");
  Exec(store_db, "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES (" + at + ",'S1','W1','" +
                     std::string(c.onhand) + "')");
  // Kits of another company and branch use S1, active there.
  Exec(
      store_db,
      "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode) VALUES ('B','01','K1','S1'),('A','02','K1','S1');"
      "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Status) VALUES "
      "('B','01','S1','','A'),('A','02','S1','','A')");
  if (c.in_kit)
    Exec(store_db, "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode) VALUES (" + at + ",'K2','S1')");
  const std::vector<std::string> tables = {"STKMaster",      "STKPrice",       "STKKitMaster",     "STKSerialMst",
                                           "STKMstSizes",    "STKBalance",     "STKBalHist",       "STKBalBins",
                                           "STKBalHistBins", "STKAltBarcodes", "STKAltStockCodes", "STKAltSuppliers",
                                           "STKMstAssItems", "STKTxan"};
  test::NeighbourRows store(Database::kStore, "svexa_stkms_Delete_TargetData", tables,
                            {{"CO", "A"}, {"Branch", stock}, {"StockCode", "S1"}});
  store.Seed();
  // The sub-masters the de-range deletes under the store's branch too.
  test::NeighbourRows store_branch(Database::kStore, "svexa_stkms_Delete_TargetData",
                                   {std::begin(kSubMasterTables), std::end(kSubMasterTables)},
                                   {{"CO", "A"}, {"Branch", "01"}, {"StockCode", "S1"}});
  if (Shared()) store_branch.Seed();
  const std::string elsewhere =
      "SELECT CO, Branch, StockCode, Status FROM STKMaster WHERE NOT (CO = 'A' AND Branch = '" + stock +
      "') ORDER BY 1, 2";
  const std::string others = test::QueryRows(StoreDB(), elsewhere);
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  const std::string item = "CO = 'A' AND Branch = '" + stock + "' AND StockCode = 'S1'";
  EXPECT_EQ(Dump("SELECT LinkCode, Status FROM STKMaster WHERE " + item + " ORDER BY LinkCode"),
            *c.status ? "L1|" + std::string(c.status) + "\nL2|" + c.status + "\n" : "");
  EXPECT_EQ(Count("STKBalance", item), *c.status ? 1 : 0);
  EXPECT_EQ(Count("STKKitMaster", "CO = 'A' AND Branch = '" + stock + "' AND KitStockCode = 'S1'"), c.in_kit ? 1 : 0);
  EXPECT_EQ(test::QueryRows(StoreDB(), elsewhere), others);
  store.ExpectUntouched();
  store_branch.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, DeRangeNeighbourTest, test::OnEverySite(kDeRangeOutcomes), test::EngineCaseName());

// The de-range's read of the store's item as SQL Server gets it: every
// column it names, the stock code it does not use too.
class DeRangeReadTextTest : public StockItemFixture {};

TEST_F(DeRangeReadTextTest, TheItemReadNamesItsColumns) {
  RemoteTrigger.TxTp = "STKMSD";
  StoreItem("L1", "A");
  test::SqlServerTexts texts;
  ConnectStoreAt(store_db);
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(texts.Beginning("SELECT [RecID]"),
            "SELECT [RecID], [StockCode] FROM STKMaster WITH (NOLOCK) WHERE [CO] = 'A'   AND [Branch] = '01'   AND "
            "[StockCode] = 'S1' ORDER BY [StockType] DESC");
}

TEST_P(StockItemTest, DeRangeOfAnItemTheStoreLacksWritesNothing) {
  RemoteTrigger.TxTp = "STKMSD";
  EXPECT_TRUE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(Count("SysAudit"), 0);
}

// On a sharing site the store keeps the item under its stock branch: the
// de-range weighs and archives it there (stock on hand 5); the stale rows of
// the login branch, which hold none, stay as they are.
TEST_P(StockItemTest, DeRangeOnASharingSiteTakesTheItemOfTheStockBranch) {
  ASSERT_TRUE(test::ShareStockAndDebtors(store_db));
  RemoteTrigger.TxTp = "STKMSD";
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status) VALUES "
       "('A','S2','N','S1','L1','A'),('A','01','N','S1','L1','A');"
       "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','S2','S1','W1','5'),"
       "('A','01','S1','W1','0');"
       "INSERT INTO STKPrice (CO, Branch, StockCode, PriceCode, Incl) VALUES ('A','01','S1','P1','10');");
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Dump("SELECT Branch, Status FROM STKMaster ORDER BY Branch"), "01|A\nS2|D\n");
  EXPECT_EQ(Dump("SELECT Branch, OnHand FROM STKBalance ORDER BY Branch"), "01|0\nS2|5\n");
  EXPECT_EQ(Count("STKPrice"), 1);
}

// Two stores on one stock branch de-range the item in turn: the first takes
// the shared item and its own sub-masters, leaving the other store's; the
// second, which no longer finds the item, takes its own and writes no audit
// row. Nothing of item S9 or company B goes.
TEST_P(StockItemTest, DeRangesOfTwoStoresOnOneStockBranchLeaveNothingOfTheItem) {
  ASSERT_TRUE(test::ShareStockAndDebtors(store_db, true));
  const std::string stock = test::kSharedStock;
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Status) VALUES "
       "('A','S2','N','S1','L1','A'),('A','S2','N','S9','','A')");
  SeedItemRows(store_db, stock, true);
  auto sub_item = [](const std::string& branches, const char* table) {
    return "CO = 'A' AND Branch IN (" + branches + ") AND (StockCode = 'S1'" +
           (std::string(table) == "STKAltStockCodes" ? " OR AltStockCode = 'S1')" : ")");
  };
  std::map<std::string, std::string> first, second;
  for (const char* t : kSubMasterTables) {
    first[t] = RowsBut(t, sub_item("'01', 'S2'", t));
    second[t] = RowsBut(t, sub_item("'01', 'S2', '03'", t));
  }

  RemoteTrigger.TxTp = "STKMSD";
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  EXPECT_EQ(Count("STKMaster", "StockCode = 'S1'"), 0);
  for (const auto& [table, rows] : first) EXPECT_EQ(RowsBut(table, "1 = 0"), rows) << table;

  // Store 03's own login, with its trigger.
  SessionContext.Branch = test::kOtherStore;
  ASSERT_TRUE(sli_SharedBranches());
  ASSERT_EQ(StockBranch(), stock);
  test::SetRemoteTrigger("STKMSD", "StockCode=S1;Branch=03");
  ClearAuditRecord();
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  for (const auto& [table, rows] : second) EXPECT_EQ(RowsBut(table, "1 = 0"), rows) << table;
  EXPECT_EQ(Count("STKMaster"), 1);
  EXPECT_EQ(Count("SysAudit"), 1);
}

TEST_P(StockItemTest, DeRangeInOtherLetterCaseIsAnUpsert) {
  RemoteTrigger.TxTp = "STKMSd";
  HqItem();
  EXPECT_TRUE(svexa_stkms_Process(RemoteTrigger));
  EXPECT_EQ(Count("STKMaster"), 3);
}

// A kit and size item with kit lines, split codes, sizes, balances and an
// offline till at head office and an older copy in the store.
class StockDownloadFixture : public StockItemFixture {
 protected:
  // The item's rows; Snapshot adds the audit rows of its downloads.
  static std::string Item() {
    return Dump("SELECT LinkCode, Description1, Status FROM STKMaster ORDER BY LinkCode") +
           Dump("SELECT KitStockCode, KitQty FROM STKKitMaster ORDER BY KitStockCode") +
           Dump("SELECT SplitCode, Description1 FROM STKMstSplitCodes ORDER BY SplitCode") +
           Dump("SELECT WH, OnHand FROM STKBalance ORDER BY WH") +
           Dump("SELECT SizeCode, Quantity FROM STKMstSizes ORDER BY SizeCode");
  }
  static std::string Snapshot() { return Item() + Dump("SELECT FieldDesc FROM SysAudit WHERE FormCode = 'STKMST'"); }
  void Fixture() {
    ReconnectClosed();
    for (std::string t : {"STKMaster", "STKKitMaster", "STKMstSplitCodes", "STKBalance", "STKMstSizes", "SysAudit",
                          "SvrTrig", "SysWH", "POSTillMaster"}) {
      Exec(store_db, "DELETE FROM " + t);
      Exec(hq_db, "DELETE FROM " + t);
    }
    Reset();
    Param("BRANCH", 134, "Y");
    HqItem("K", "1", "Y");
    Exec(hq_db,
         "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) "
         "VALUES ('A','01','S1','C1','2')");
    Exec(hq_db,
         "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode, Description1) "
         "VALUES ('A','01','S1','','1','new')");
    Exec(hq_db,
         "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, SizeCode, Quantity) "
         "VALUES ('A','01','S1','L1','M','2')");
    StoreItem("L1", "A", "K");
    Exec(store_db,
         "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitQty) "
         "VALUES ('A','01','S1','OLD','9')");
    Exec(store_db,
         "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode, Description1) "
         "VALUES ('A','01','S1','','1','old')");
    Exec(store_db,
         "INSERT INTO STKMstSizes (CO, Branch, StockCode, LinkCode, SizeCode, Quantity) "
         "VALUES ('A','01','S1','L1','M','1')");
    Exec(store_db,
         "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, VATCode, AvgCostExcl) "
         "VALUES ('A','01','N','C1','','S','10')");
    Exec(store_db, "INSERT INTO POSTillMaster (CO, Branch, TillNo, OfflineTill) VALUES ('A','01','T1','Y')");
    Warehouses();
  }
  static int64_t TillRows() { return Count("SvrTrig", "TxTp = 'OTLSVR'"); }
};

class StockDownloadFaultTest : public test::EngineTest<StockDownloadFixture> {};

// A download either lands whole or leaves the store as it was, whichever
// database call fails.
TEST_P(StockDownloadFaultTest, FailedDownloadLeavesTheStoreAsItWas) {
  Fixture();
  const std::string before = Snapshot();
  ASSERT_TRUE(svexa_stkms_Process(RemoteTrigger)) << RemoteTrigger.ReturnMsg;
  const std::string after = Snapshot();
  ASSERT_NE(before, after);

  bool ok = false;
  int64_t runs = test::SweepDatabaseFaults([this] { Fixture(); },
                                           [&] {
                                             try {
                                               ok = svexa_stkms_Process(RemoteTrigger);
                                             } catch (const std::exception&) {
                                               ok = false;
                                             }
                                           },
                                           [&](int64_t) {
                                             std::string now = Snapshot();
                                             if (ok) {
                                               EXPECT_EQ(now, after);
                                               EXPECT_EQ(TillRows(), 1);
                                             } else {
                                               EXPECT_TRUE(now == before || now == after) << now;
                                             }
                                           });
  EXPECT_GT(runs, 5);
}

// Through the head-office pass, lock waits and lost links on each connection
// never fail the row: it stays open or is answered "9" with the item in
// place, and the next clean pass finishes it.
TEST_P(StockDownloadFaultTest, OutagesLeaveTheRowOpen) {
  ServiceContext.ServiceCO = "A";
  ServiceContext.ServiceBranch = "01";
  RegisterHandler("svexa_stkms_Process", svexa_stkms_Process);
  int64_t id = 0;
  auto setup = [&] {
    Fixture();
    test::TriggerRow row;
    row.TxTp = "STKMS";
    id = test::InsertTrigger(HeadOfficeDB(), row);
  };
  setup();
  const std::string before = Snapshot();
  ProcessRemoteTriggers();
  ASSERT_EQ(test::ReadTrigger(HeadOfficeDB(), id).Status, "9");
  const std::string after = Snapshot(), item = Item();

  for (const test::NamedFault& fault : test::FaultKinds()) {
    if (!test::IsOutagePlan(fault.plan)) continue;
    SCOPED_TRACE(fault.name);
    test::SweepDatabaseFaults(
        setup, [] { ProcessRemoteTriggers(); },
        [&](int64_t) {
          ReconnectClosed();
          const std::string status = test::ReadTrigger(HeadOfficeDB(), id).Status;
          const std::string now = Snapshot();
          if (status == "0") {
            EXPECT_TRUE(now == before || now == after) << now;
          } else {
            EXPECT_EQ(status, "9");
            EXPECT_EQ(now, after);
            EXPECT_EQ(TillRows(), 1);
          }
          ProcessRemoteTriggers();  // a download run again adds its audit row again
          EXPECT_EQ(test::ReadTrigger(HeadOfficeDB(), id).Status, "9");
          EXPECT_EQ(Item(), item);
          EXPECT_GE(TillRows(), 1);
        },
        1000, fault.plan);
  }
  ClearHandlerRegistry();
}

INSTANTIATE_TEST_SUITE_P(Masters, StockItemTest, test::BothEngines(), test::EngineParamName);
INSTANTIATE_TEST_SUITE_P(Masters, StockDownloadFaultTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
