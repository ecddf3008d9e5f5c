#include <gtest/gtest.h>

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "globalstock/ranging.h"
#include "tests/globalstock/ranging_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo {
namespace {

class RangingItemFixture : public test::RangingTest {
 protected:
  // Item S1 with a price of P1 (and one of another price code) and two barcodes.
  void PricedItem(const std::string& type = "N", const std::string& more = "") {
    GlobalItem("S1", "", type,
               "Units='6', LastCostExcl='12.5', AvgCostExcl='11', Binlocation='GBIN', TareWeight='2', Status='A', "
               "Notes=NULL, DTODate='2026/01/02', Version='7'" +
                   (more.empty() ? "" : ", " + more));
    Exec(hq_db,
         "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Description, Excl, Incl, Mup, DTOUser) VALUES "
         "('S1','','P1','Retail',10,11.5,25,'HQ'),('S1','','P2','Other',99,99,0,'HQ');"
         "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode, Description1, DTOUser) VALUES "
         "('S1','','6001','Bar one','HQ'),('S1','','6002','Bar two','HQ');");
  }

  // Parent S1: rows of Units 12, 1 (the base row) and 6.
  void ParentItem() {
    GlobalItem("S1", "L12", "N", "Units='12'");
    GlobalItem("S1", "", "P", "Units='1'");
    GlobalItem("S1", "L6", "N", "Units='6'");
  }
};

class RangingItemTest : public test::EngineTest<RangingItemFixture> {};

TEST_P(RangingItemTest, NewItemIsCreatedAtHeadOfficeAndInTheStore) {
  PricedItem();
  SQLMemo1 = {"caller's own ;"};
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  ASSERT_TRUE(result.ok) << result.error_text;
  EXPECT_EQ(result.error_text, "");
  EXPECT_EQ(SQLMemo1, std::vector<std::string>{"caller's own ;"});

  // The same item in both databases, every column from the global row.
  const std::string items = Items(HeadOfficeDB()), any_day = ItemsAnyDay(HeadOfficeDB());
  EXPECT_EQ(items, Items(StoreDB()));
  EXPECT_EQ(Hq("SELECT CO, Branch, StockType, StockCode, LinkCode, Description1, Units, LastCostExcl, Binlocation, "
               "TareWeight, Status, Notes, DTODate, Version, CreateDate FROM STKMaster"),
            "A|02|N|S1||Global S1|6|12.5|GBIN|2|A||2026/01/02|7|");
  EXPECT_EQ(Hq("SELECT PriceCode, Description, Excl, Incl, Mup, DTOUser, Version FROM STKPrice"),
            "P1|Retail|10|11.5|25|HQ|1.2.3");
  EXPECT_EQ(Hq("SELECT Barcode, Description1 FROM STKAltBarcodes ORDER BY Barcode"), "6001|Bar one;6002|Bar two");
  EXPECT_EQ(Hq("SELECT StockCode, LinkCode, WH, AP, OnHand, Lastsupplier, DTOTime, DTOUser, DTOMacID FROM STKBalance"),
            "S1||W1|0|0| |14:05:09|SYSTEM|TESTPC");

  // Triggers and audit rows at head office only.
  EXPECT_EQ(Hq("SELECT CO, Branch, TxTp, StockCode, Description1, PriceCode, Text1, Status, CreateTime, CreateUser "
               "FROM SvrTrig ORDER BY RecID"),
            "A|02|STKABC|S1|Bar one||6001|0|14:05:09|SYSTEM;A|02|STKABC|S1|Bar two||6002|0|14:05:09|SYSTEM;"
            "A|02|STKSPA|S1|Global S1|P1||0|14:05:09|SYSTEM");
  EXPECT_EQ(Hq("SELECT CO, Branch, ModCode, FormCode, StockCode, LinkCode, Description1, FieldName, FieldDesc, "
               "NewText, DTOUser, DTOMacID FROM SysAudit ORDER BY RecID"),
            "A|02|GSM|GSMSPA|S1||Global S1|RANGE|RANGE|Range Price to Branch : 02|GRVRange|TVStoreSvr;"
            "A|02|GSM|GSMABC|S1||Global S1|RANGE|RANGE|Range Alt. Barcodes to Branch : 02|GRVRange|TVStoreSvr;"
            "A|02|GSM|GSMRGA|S1||Global S1|RANGE|RANGE|Range to Branch : 02|GRVRange|TVStoreSvr");
  EXPECT_EQ(Count(StoreDB(), "SvrTrig") + Count(StoreDB(), "SysAudit"), 0);
  EXPECT_TRUE(fe.Logged("Reading Global Master File for code: [S1]"));
  EXPECT_TRUE(fe.Logged("Ranging for Normal code : [S1]"));

  // Run again: refreshed, not inserted twice.
  ASSERT_TRUE(tvorg_UpdateRange(RangeRequest)) << RangeRequest.ErrorText;
  EXPECT_EQ(ItemsAnyDay(HeadOfficeDB()), any_day);
  EXPECT_EQ(ItemsAnyDay(StoreDB()), any_day);
}

// Head office holds the item at the branch, the store does not: head office
// keeps the branch's costs, bin location, branch columns and prices; the store
// receives the whole row.
TEST_P(RangingItemTest, ExistingItemIsRefreshedAndTheStoreGetsTheWholeRow) {
  PricedItem("N", "DispatchWH='GWH', SizeItem='Y'");
  Exec(hq_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Status, LastCostExcl, "
       "AvgCostExcl, Binlocation, TareWeight, DispatchWH, SizeItem, Units) VALUES "
       "('A','02','X','S1','','old','D','3','4','BRBIN','9','BWH','N','1');"
       "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Description, Excl, Incl) VALUES "
       "('A','02','S1','','P1','old price',50,57.5);");
  Exec(store_db,
       "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, AP, OnHand) VALUES ('A','02','S1','','W1',3,7)");

  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Hq("SELECT StockType, Description1, Status, LastCostExcl, AvgCostExcl, Binlocation, TareWeight, "
               "DispatchWH, SizeItem, Units, Version FROM STKMaster"),
            "X|Global S1|A|3|4|BRBIN|9|BWH|N|6|7");
  EXPECT_EQ(Store("SELECT StockType, Description1, Status, LastCostExcl, AvgCostExcl, Binlocation, TareWeight, "
                  "DispatchWH, SizeItem, Units, Version FROM STKMaster"),
            "N|Global S1|A|12.5|11|GBIN|2|GWH|Y|6|7");
  // An existing price keeps its amounts; the store, lacking it, takes the global ones.
  EXPECT_EQ(Hq("SELECT Description, Excl, Incl FROM STKPrice"), "Retail|50|57.5");
  EXPECT_EQ(Store("SELECT Description, Excl, Incl FROM STKPrice"), "Retail|10|11.5");
  // An existing balance keeps its quantities; only AP is reset.
  EXPECT_EQ(Store("SELECT AP, OnHand FROM STKBalance"), "0|7");
  EXPECT_EQ(Hq("SELECT AP, OnHand FROM STKBalance"), "0|0");
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster"), 1);
  EXPECT_EQ(Hq("SELECT TxTp FROM SvrTrig ORDER BY RecID"), "STKABC;STKABC");
  EXPECT_EQ(Hq("SELECT FormCode, NewText FROM SysAudit ORDER BY RecID"),
            "GSMSPA|Range Price to Branch : 02;GSMABC|Range Alt. Barcodes to Branch : 02;"
            "GSMRGU|Range Update to Branch : 02");
}

// The store already holds the item while head office does not: head office
// gets it, the store's row is refreshed and not added a second time.
TEST_P(RangingItemTest, StoreRowWithoutHeadOfficeRowIsNotDuplicated) {
  PricedItem();
  Exec(store_db,
       "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, LastCostExcl) "
       "VALUES ('A','02','N','S1','','old','3')");
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Store("SELECT Description1, LastCostExcl FROM STKMaster"), "Global S1|3");
  EXPECT_EQ(Hq("SELECT Description1, LastCostExcl FROM STKMaster"), "Global S1|12.5");
}

// A range update refreshes what head office holds, without barcode triggers,
// and creates nothing where head office holds nothing.
TEST_P(RangingItemTest, RangeUpdateRefreshesOnlyWhatHeadOfficeHolds) {
  PricedItem();
  ASSERT_TRUE(RangeStockItem(Range("S1", 2), RangeRequest).ok);
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster") + Count(StoreDB(), "STKMaster") + Count(HeadOfficeDB(), "SvrTrig"), 0);

  Exec(hq_db, "INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode) VALUES ('A','02','N','S1','')");
  ASSERT_TRUE(RangeStockItem(Range("S1", 2), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Store("SELECT Description1 FROM STKMaster"), "Global S1");
  EXPECT_EQ(Store("SELECT Barcode FROM STKAltBarcodes ORDER BY 1"), "6001;6002");
  EXPECT_EQ(Count(HeadOfficeDB(), "SvrTrig"), 0);
}

// Parent rows are ranged one by one in Units order: a "P" row without price,
// barcodes or STKSPA trigger but with its balance; every audit row carries the
// request's link code and the base row's description.
TEST_P(RangingItemTest, ParentItemIsRangedRowByRow) {
  ParentItem();
  Exec(hq_db,
       "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES "
       "('S1','','P1',1),('S1','L6','P1',6),('S1','L12','P1',12)");

  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Hq("SELECT LinkCode, StockType FROM STKMaster ORDER BY RecID"), "|P;L6|N;L12|N");
  EXPECT_EQ(Items(HeadOfficeDB()), Items(StoreDB()));
  EXPECT_EQ(Hq("SELECT LinkCode, Excl FROM STKPrice ORDER BY RecID"), "L6|6;L12|12");
  EXPECT_EQ(Hq("SELECT TxTp, LinkCode, PriceCode FROM SvrTrig ORDER BY RecID"), "STKSPA|L6|P1;STKSPA|L12|P1");
  // One balance row: the later rows find it.
  EXPECT_EQ(Hq("SELECT StockCode, LinkCode, WH FROM STKBalance"), "S1||W1");
  EXPECT_EQ(Hq("SELECT DISTINCT LinkCode, Description1 FROM SysAudit"), "|Global S1");
  EXPECT_EQ(Hq("SELECT FormCode FROM SysAudit ORDER BY RecID"), "GSMRGA;GSMSPA;GSMRGA;GSMSPA;GSMRGA");
  for (const char* line : {"Ranging for Parent code : [S1]", "Reading Global for parent code : [S1]",
                           "Finding Code on Global Stock Master : []", "Adding Global Stock Master Stock Item : [L6]"})
    EXPECT_TRUE(fe.Logged(line)) << line;

  fe.lines.clear();
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_TRUE(fe.Logged("Updating Global Stock Master Stock Item : [L12]"));
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster"), 3);
}

// When the store refuses the row of Units 6, the row of 1 stays ranged in both
// databases, the row of 6 at head office, and the row of 12 is not touched;
// the next run finishes the item.
TEST_P(RangingItemTest, ParentRowThatFailsStopsTheRestAndIsHealedByTheNextRun) {
  ParentItem();
  test::RefuseWrites(store_db, "NoL6", "STKMaster", "INSERT", "NEW.LinkCode = 'L6'", "L6 refused");

  const RangeResult failed = RangeStockItem(Range("S1"), RangeRequest);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error_text, "SQL Error\r" + test::RefusedReason(store_db, "L6 refused"));
  EXPECT_EQ(Hq("SELECT LinkCode FROM STKMaster ORDER BY RecID"), ";L6");
  EXPECT_EQ(Count(StoreDB(), "STKMaster"), 1);

  test::AllowWrites(store_db, "NoL6", "STKMaster");
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(ItemsAnyDay(HeadOfficeDB()), ItemsAnyDay(StoreDB()));
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster"), 3);
  EXPECT_EQ(Count(HeadOfficeDB(), "SvrTrig", "TxTp = 'STKSPA'"), 2);
}

// Kit lines are ranged by stock type "K" alone, whatever KitFunction says;
// the line's fixed cost is not ranged. An existing line takes the quantities.
TEST_P(RangingItemTest, KitItemGetsItsKitLinesInTheSameTransactions) {
  GlobalItem("K1", "", "K", "KitFunction='0'");
  Exec(hq_db,
       "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitLinkQty, KitUnits, KitFixedCost, "
       "DTOUser) VALUES ('K1','C1','','2.5','1','3','Y','HQ'),('K1','C2','L','1','0.5','1','Y','HQ');");
  Exec(store_db,
       "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitFixedCost) "
       "VALUES ('A','02','K1','C1','','9','N')");

  ASSERT_TRUE(RangeStockItem(Range("K1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Hq("SELECT StockCode, KitStockCode, KitLinkCode, KitQty, KitLinkQty, KitUnits, KitFixedCost, DTOUser "
               "FROM STKKitMaster ORDER BY KitStockCode"),
            "K1|C1||2.5|1|3|NULL|HQ;K1|C2|L|1|0.5|1|NULL|HQ");
  EXPECT_EQ(Store("SELECT KitStockCode, KitQty, KitUnits, KitFixedCost FROM STKKitMaster ORDER BY KitStockCode"),
            "C1|2.5|3|N;C2|1|1|NULL");
  EXPECT_EQ(Store("SELECT StockType FROM STKMaster"), "K");
}

TEST_P(RangingItemTest, SplitCodeItemGetsItsSplitCodes) {
  GlobalItem("S1", "", "N", "SplitCodeItem='Y'");
  GlobalItem("S2", "", "N", "SplitCodeItem='N'");
  Exec(hq_db,
       "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Description1, Units, PriceExcl, PromfDate, DTOUser) VALUES "
       "('S1',1,'Half',2,'5.25','2026/01/01','HQ'),('S1',2,'Quarter',4,'2.5','','HQ'),('S2',1,'None',1,1,'','HQ');");
  Exec(store_db,
       "INSERT INTO STKMstSplitCodes (CO, Branch, StockCode, LinkCode, SplitCode, Description1, Units) VALUES "
       "('A','02','S1','',2,'old',9)");

  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  ASSERT_TRUE(RangeStockItem(Range("S2"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(Hq("SELECT StockCode, SplitCode, Description1, Units, PriceExcl, PromfDate, DTOUser FROM "
               "STKMstSplitCodes ORDER BY SplitCode"),
            "S1|1|Half|2|5.25|2026/01/01|HQ;S1|2|Quarter|4|2.5||HQ");
  EXPECT_EQ(Store("SELECT SplitCode, Description1, Units FROM STKMstSplitCodes ORDER BY SplitCode"),
            "1|Half|2;2|Quarter|4");
}

// Price code and warehouse: company parameter 33 unless it is blank, then
// branch parameter 6; a company value is used as it stands. No warehouse
// parameter: the balance row has an empty warehouse.
TEST_P(RangingItemTest, PriceCodeAndWarehouseComeFromTheParameters) {
  GlobalItem("S1", "", "N");
  Exec(hq_db,
       "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES "
       "('S1','','B6',6),('S1','',' P1 ',1)");
  Exec(store_db, "DELETE FROM SYSParameter WHERE ParamNo = 1");
  ParameterList = {{"CO", 33, "", " \t"}, {"BRANCH", 6, "", "B6"}};
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(RangeRequest.PriceCode, "B6");
  EXPECT_EQ(Hq("SELECT PriceCode, Excl FROM STKPrice"), "B6|6");
  EXPECT_EQ(Hq("SELECT WH FROM STKBalance"), "");

  ParameterList = {{"CO", 33, "", " P1 "}, {"BRANCH", 6, "", "B6"}};
  ASSERT_TRUE(RangeStockItem(Range("S1"), RangeRequest).ok) << RangeRequest.ErrorText;
  EXPECT_EQ(RangeRequest.PriceCode, " P1 ");
}

TEST_P(RangingItemTest, AnswersWithoutWritingWhenThereIsNothingToRange) {
  GlobalItem("S1", "L1", "N");  // no base row
  GlobalItem("S2", "", "N");
  struct Case {
    RangeInput input;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {Range("S1"), false, "GSM Master Record NOT FOUND"},
      {{.mode = 1, .co = "A", .branch = " ", .stock_code = "S9", .link_code = ""},
       false,
       "GSM Master Record NOT FOUND"},
      {{.mode = 1, .co = "A", .branch = " ", .stock_code = "S2", .link_code = ""},
       false,
       "[tvorg_UpdateRange] ERROR : Company/Branch Code is Blank : Stock Code : S2"},
      {{.mode = 3, .co = "A", .branch = "", .stock_code = "S2", .link_code = ""},
       false,
       "ERROR : Branch Code is Blank"},
      {Range("S2", 0), true, ""},
      {Range("S2", 4), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.stock_code + " mode " + std::to_string(c.input.mode));
    const RangeResult result = RangeStockItem(c.input, RangeRequest);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.error_text, c.text);
  }
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster") + Count(StoreDB(), "STKMaster") + Count(HeadOfficeDB(), "SysAudit"), 0);
}

// A failed head-office unit of work writes nothing anywhere and says why.
TEST_P(RangingItemTest, FailedHeadOfficeBatchLeavesBothDatabasesUntouched) {
  PricedItem();
  test::RefuseWrites(hq_db, "NoAudit", "SysAudit", "INSERT", "", "audit refused");
  const RangeResult result = RangeStockItem(Range("S1"), RangeRequest);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error_text, "SQL Error\r" + test::RefusedReason(hq_db, "audit refused"));
  EXPECT_EQ(Count(HeadOfficeDB(), "STKMaster") + Count(HeadOfficeDB(), "SvrTrig") + Count(StoreDB(), "STKMaster"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ranging, RangingItemTest, test::BothEngines(), test::EngineParamName);

}  // namespace
}  // namespace tarvo
