// One case per global download: head-office rows, store rows before, the
// trigger, and the store rows, outcome and row text expected. Each case runs
// through the real head-office pass for a company with CO 65 "G" (the posting
// groups also for one without), a second time with a new trigger (the same
// rows), and under every fault kind, where the store always holds its old
// rows or the new ones, an outage never fails the row and the next clean pass
// finishes the work.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "globalstock/gsm_copy_tables.h"
#include "tests/globalstock/gsm_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// Filled by position in kCases, so the order of the fields matters: a new one belongs at the end
// with a default, as global has, or each row of the table shifts.
struct GlobalCase {
  // Becomes part of the generated test name, so it must be unique in kCases and hold just letters,
  // digits and underscores, which is what GoogleTest accepts.
  const char* name;
  // Also picks the copy definition through DefinitionOfType. The item types STKMS and STKMSD have
  // none, so the whole-row check and the neighbour test leave them out. One case passes "STKBRD "
  // with a trailing blank and still expects success.
  const char* txtp;
  // Empty for several whole-table copies. Where such a copy does get a StockCode, as in
  // CategoryNoneAtHeadOfficeKeepsStore, the code shows up in the answer's text and selects no
  // rows.
  const char* keys;      // trigger fields, "StockCode=S1;PriceCode=P1"
  // Run once per test in SetUp, unlike the store rows, which go in again at each Reset. An empty
  // string means that head office has no row for the case.
  const char* hq;        // head-office rows
  const char* store;     // store rows before the copy
  // Names parted by single commas, since Reset turns each piece into a DELETE. The list has to
  // cover what store, the copy and query touch, SysAudit included where the copy audits, or rows
  // of one run leak into the next one's comparison.
  const char* clear;     // store tables the case touches (emptied before store rows go in)
  // The result is compared as one string, so a query that can return several rows needs an ORDER
  // BY to give the same text on both engines.
  const char* query;     // store rows compared
  // Written as "a|b;c|d". A NULL that is copied arrives as empty or 0, while a row the copy leaves
  // alone keeps its NULL: in Suppliers, SUP2 comes with Units NULL and is expected as 0, but SUP3,
  // which was in the store before, still reads NULL. Containers likewise expects Returnable 1 to
  // arrive as -1.
  const char* expected;  // ... after the copy
  // False expects status "2". True does not mean that rows changed: PriceOfTheStoreStays and
  // PackSizeNoneAtHeadOfficeChangesNothing are answered "9" with the store as it was.
  bool ok;               // the row is answered "9"
  // Compared character for character, for failures as well as successes, so a change to a
  // handler's wording has to be repeated here.
  const char* text;      // the row's ReturnMsg
  // Left out by the cases except PostingGroupsOwnStockMaster, which passes false to show that the
  // posting groups do not depend on the setting.
  bool global = true;    // CO 65 "G"
};

// The first column tags the source table: M item, K kit line, S split code, A audit. UNION ALL
// needs equal widths, so the shorter parts are padded with '' to eight columns. Sorting on the tag
// puts the rows in the order A, K, M, S, which is how the expected texts are written, and
// WithoutAudit relies on the A.
constexpr const char* kItemQuery =
    "SELECT 'M', StockCode, LinkCode, StockType, Description1, LastCostExcl, ListCostExcl, BinLocation FROM GSMMaster "
    "UNION ALL SELECT 'K', StockCode, KitStockCode, KitQty, KitUnits, KitFixedCost, DTOUser, '' FROM GSMKitMaster "
    "UNION ALL SELECT 'S', StockCode, SplitCode, Description1, Units, PriceExcl, DTOUser, '' FROM GSMMstSplitCodes "
    "UNION ALL SELECT 'A', ModCode, FormCode, StockCode, FieldName, FieldDesc, DTOUser, '' FROM SysAudit "
    "ORDER BY 1, 2, 3";
// The four tables that kItemQuery reads. They are emptied together, so kit lines, split codes or
// audit rows of an earlier run cannot show up in the result.
constexpr const char* kItemTables = "GSMMaster,GSMKitMaster,GSMMstSplitCodes,SysAudit";
// The audit half packs four values into its sixth column to match the width of the price half,
// giving for example "PRICE/ADD/UPDATE SELLING PRICE : P1/S1/L1". Joining with || yields NULL if
// one part is NULL, so an audit value left unset would spoil the whole field and be noticed.
constexpr const char* kPriceQuery =
    "SELECT 'P', StockCode, PriceCode, Excl, Incl, Description FROM GSMPrice UNION ALL SELECT 'A', FormCode, Account, "
    "OldValue, NewValue, FieldName || '/' || FieldDesc || '/' || StockCode || '/' || LinkCode FROM SysAudit "
    "ORDER BY 1, 2, 3";
// Names the full key of one price. With kHqPrice this finds P1 and must leave P2 of the same item
// behind.
constexpr const char* kPriceKeys = "StockCode=S1;LinkCode=L1;PriceCode=P1";
constexpr const char* kPriceAudit = "A|GSMPRC|P1|0|12.5|PRICE/ADD/UPDATE SELLING PRICE : P1/S1/L1";
// P2 belongs to the same item and link code but is not the price asked for, so it appears in no
// expected result. The doubled quote stores O'Neil, which checks that a quote in the data survives
// the copy.
constexpr const char* kHqPrice =
    "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl, Incl, Description) VALUES "
    "('S1','L1','P1',12.5,14.375,'O''Neil'),('S1','L1','P2',99,99,'other');";
// G9 belongs to company B and must not reach the store. The NULL in SalesExempt of G1 is there to
// be turned into 0 by the copy.
constexpr const char* kPostingGroupsHq =
    "INSERT INTO STKMstGLPostGroup (CO, GroupCode, Description, SalesTaxable, SalesExempt, TradingStock) VALUES "
    "('A','G1','Groceries',1000,NULL,3000),('B','G9','other',1,1,1);";
// One group of the company being copied, which has to disappear, and one of another company, which
// has to stay.
constexpr const char* kPostingGroupsStore =
    "INSERT INTO STKMstGLPostGroup (CO, GroupCode, SalesTaxable) VALUES ('A','G0',5),('B','G8',8);";
constexpr const char* kPostingGroupsQuery =
    "SELECT CO, GroupCode, Description, SalesTaxable, SalesExempt, TradingStock FROM STKMstGLPostGroup ORDER BY 1, 2";
// The company's groups are replaced, not merged: G0 is gone and G1 has arrived with SalesExempt 0.
// G8 of company B keeps its value 8 and its NULLs, and G9 of head office is absent.
constexpr const char* kPostingGroupsAfter = "A|G1|Groceries|1000|0|3000;B|G8|NULL|8|NULL|NULL";

// The groups follow different rules. Items are upserted and nothing is deleted: kit line OLD and
// split code 7 survive. A store price gives way when its Excl is 0 or NULL, but 9.99 stays. The
// other copies replace the rows they cover, and keep the store's when head office has none.
// Alternative codes do this per direction: Y to S1 stays while head office has no row pointing at
// S1, and Z to S1 is replaced once it has one.
const GlobalCase kCases[] = {
    // ---- items
    {"ItemLinkCodesUpsertedKeepingBranchColumns", "STKMS", "StockCode=S1;LinkCode=01",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, Description1, LastCostExcl, ListCostExcl, BinLocation, "
     "Notes) VALUES ('S1','01','N','Blue O''Neil',9.5,5,'HQ',NULL),('S1','02','N','Red',9.5,5,'HQ','n'),"
     "('S2','01','N','other',1,1,'HQ','');",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, Description1, LastCostExcl, ListCostExcl, BinLocation) "
     "VALUES ('S1','01','X','old',1,3,'ST'),('S9','','N','keep',1,1,'');",
     kItemTables, kItemQuery,
     "A|GSM|GSMMST|S1|INSERT/UPDATE|INSERT/UPDATE STOCK ITEM|SYSTEM|;M|S1|01|X|Blue O'Neil|9.5|3|ST;"
     "M|S1|02|N|Red|9.5|5|HQ;M|S9||N|keep|1|1|",
     true, "Processed Successfully - Stock Code : S1 [01]"},
    {"KitItemWithLinesAndSplitCodesNeverDeletes", "STKMSD", "StockCode=K1",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem, Description1) VALUES "
     "('K1','','K','1','Y','Kit');"
     "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits, KitFixedCost, DTOUser) VALUES "
     "('K1','C1','',2.5,NULL,'Y','HQ'),('K1','C2','',1,3,NULL,'HQ'),('K2','C9','',1,1,'','HQ');"
     "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Description1, Units, PriceExcl, DTOUser) VALUES "
     "('K1',1,'Half',6,4.25,'HQ'),('K1',2,'Quarter',NULL,NULL,'HQ');",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, Description1) VALUES ('K1','','K','old');"
     "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, DTOUser) VALUES "
     "('K1','C1','',5,'ST'),('K1','OLD','',1,'ST');"
     "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Description1, Units, DTOUser) VALUES "
     "('K1',1,'old',1,'ST'),('K1',7,'seven',7,'ST');",
     kItemTables, kItemQuery,
     "A|GSM|GSMMST|K1|INSERT/UPDATE|INSERT/UPDATE STOCK ITEM|SYSTEM|;K|K1|C1|2.5|0|Y|HQ|;K|K1|C2|1|3||HQ|;"
     "K|K1|OLD|1|NULL|NULL|ST|;M|K1||K|Kit|0|NULL|NULL;S|K1|1|Half|6|4.25|HQ|;S|K1|2|Quarter|0|0|HQ|;"
     "S|K1|7|seven|7|NULL|ST|",
     true, "Processed Successfully - Stock Code : K1"},
    {"KitFunctionZeroGetsNoLines", "STKMS", "StockCode=K1",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem) VALUES ('K1','','K','0','N');"
     "INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode) VALUES ('K1','C1','');"
     "INSERT INTO GSMMstSplitCodes (StockCode, SplitCode) VALUES ('K1',1);",
     "", kItemTables, kItemQuery, "A|GSM|GSMMST|K1|INSERT/UPDATE|INSERT/UPDATE STOCK ITEM|SYSTEM|;M|K1||K||0|0|", true,
     "Processed Successfully - Stock Code : K1"},
    {"ItemNotAtHeadOfficeKeepsStore", "STKMSD", "StockCode=S1;LinkCode=01",
     "INSERT INTO GSMMaster (StockCode, LinkCode) VALUES ('S2','01');",
     "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, Description1) VALUES ('S1','01','N','keep');", kItemTables,
     kItemQuery, "M|S1|01|N|keep|NULL|NULL|NULL", false, "Source Data NOT FOUND"},

    // ---- selling prices
    {"PriceMissingInStoreIsAdded", "STKSP", kPriceKeys, kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES ('S1','L1','P3',3);", "GSMPrice,SysAudit",
     kPriceQuery,
     "A|GSMPRC|P1|0|12.5|PRICE/ADD/UPDATE SELLING PRICE : P1/S1/L1;P|S1|P1|12.5|14.375|O'Neil;P|S1|P3|3|NULL|NULL",
     true, "Processed Successfully - Stock Code : S1 [L1]"},
    {"PriceWithZeroExclIsReplaced", "STKSPA", kPriceKeys, kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl, Incl, Description) VALUES "
     "('S1','L1','P1',0,5,'store');",
     "GSMPrice,SysAudit", kPriceQuery,
     "A|GSMPRC|P1|0|12.5|PRICE/ADD/UPDATE SELLING PRICE : P1/S1/L1;P|S1|P1|12.5|14.375|O'Neil", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"PriceWithoutExclIsReplaced", "STKSP", kPriceKeys, kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Incl) VALUES ('S1','L1','P1',5);", "GSMPrice,SysAudit",
     kPriceQuery, "A|GSMPRC|P1|0|12.5|PRICE/ADD/UPDATE SELLING PRICE : P1/S1/L1;P|S1|P1|12.5|14.375|O'Neil", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"PriceOfTheStoreStays", "STKSP", kPriceKeys, kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl, Incl, Description) VALUES "
     "('S1','L1','P1',9.99,11,'store');",
     "GSMPrice,SysAudit", kPriceQuery, "P|S1|P1|9.99|11|store", true, "Processed Successfully - Stock Code : S1 [L1]"},
    // Prices of another item or link code under the same price code are not the item's.
    {"PriceOfOtherItemOrLinkCodeIsNotMatched", "STKSP", kPriceKeys, kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl, Incl, Description) VALUES "
     "('S2','L1','P1',0,1,'other item'),('S1','L2','P1',7,8,'other link');",
     "GSMPrice,SysAudit",
     "SELECT 'P', StockCode, LinkCode, PriceCode, Excl, Description FROM GSMPrice UNION ALL SELECT 'A', FormCode, "
     "Account, OldValue, NewValue, StockCode || '/' || LinkCode FROM SysAudit ORDER BY 1, 2, 3",
     "A|GSMPRC|P1|0|12.5|S1/L1;P|S1|L1|P1|12.5|O'Neil;P|S1|L2|P1|7|other link;P|S2|L1|P1|0|other item", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"PriceNotAtHeadOfficeKeepsStore", "STKSP", "StockCode=S1;LinkCode=L1;PriceCode=P7", kHqPrice,
     "INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Excl) VALUES ('S1','L1','P7',0);", "GSMPrice,SysAudit",
     kPriceQuery, "P|S1|P7|0|NULL|NULL", false, "[SysVEXA_GSMPrice - gsmsp_GetSourceData] : Source Data NOT FOUND"},

    // ---- sub-masters of one item
    {"Barcodes", "STKAB", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode, Description1) VALUES ('S1','L1','111','O''Neil'),"
     "('S1','L1','112',NULL),('S1','L2','113','');",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','L1','100'),('S2','L1','200');",
     "GSMAltBarcodes", "SELECT StockCode, LinkCode, BarCode, Description1 FROM GSMAltBarcodes ORDER BY 3",
     "S1|L1|111|O'Neil;S1|L1|112|;S2|L1|200|NULL", true, "Processed Successfully - Stock Code : S1 [L1]"},
    {"BarcodesNoneAtHeadOfficeKeepsStore", "STKABC", "StockCode=S1;LinkCode=L1", "",
     "INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode) VALUES ('S1','L1','100');", "GSMAltBarcodes",
     "SELECT StockCode, BarCode FROM GSMAltBarcodes", "S1|100", false,
     "[STKABC] - Source Data not FoundStockCode : S1 - LinkCode : L1"},
    {"Suppliers", "STKASA", "StockCode=S1",
     "INSERT INTO GSMAltSuppliers (StockCode, LinkCode, Account, Units) VALUES ('S1','','SUP1',12),"
     "('S1','02','SUP2',NULL),('S2','','SUPX',1);",
     "INSERT INTO GSMAltSuppliers (StockCode, Account) VALUES ('S1','SUP0'),('S3','SUP3');", "GSMAltSuppliers",
     "SELECT StockCode, Account, Units FROM GSMAltSuppliers ORDER BY 1, 2", "S1|SUP1|12;S1|SUP2|0;S3|SUP3|NULL", true,
     "Processed Successfully - Stock Code : S1"},
    {"AltStockCodesOneDirection", "STKAST", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMAltStockCodes (StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES ('S1','L1','X1','');",
     "INSERT INTO GSMAltStockCodes (StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('S1','L1','OLD',''),('Y','','S1','L1');",
     "GSMAltStockCodes", "SELECT StockCode, AltStockCode FROM GSMAltStockCodes ORDER BY 1, 2", "S1|X1;Y|S1", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"AltStockCodesBothDirections", "STKAST", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMAltStockCodes (StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES ('S1','L1','X1',''),"
     "('Y','','S1','L1');",
     "INSERT INTO GSMAltStockCodes (StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('S1','L1','OLD',''),('Z','','S1','L1'),('W','','S2','');",
     "GSMAltStockCodes", "SELECT StockCode, AltStockCode FROM GSMAltStockCodes ORDER BY 1, 2", "S1|X1;W|S2;Y|S1", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"AltStockCodesNoneAtHeadOffice", "STKAST", "StockCode=S1;LinkCode=L1", "",
     "INSERT INTO GSMAltStockCodes (StockCode, LinkCode, AltStockCode) VALUES ('S1','L1','O');", "GSMAltStockCodes",
     "SELECT StockCode, AltStockCode FROM GSMAltStockCodes", "S1|O", true,
     "Processed Successfully - Stock Code : S1 [L1]"},
    {"AssociatedItems", "STKASS", "StockCode=S1;LinkCode=L1",
     "INSERT INTO GSMMstAssItems (StockCode, LinkCode, AssStockCode) VALUES ('S1','L1','A1'),('S1','L2','A2');",
     "INSERT INTO GSMMstAssItems (StockCode, LinkCode, AssStockCode) VALUES ('S1','L1','A0');", "GSMMstAssItems",
     "SELECT StockCode, LinkCode, AssStockCode, OEMNumber FROM GSMMstAssItems", "S1|L1|A1|", true,
     "Processed Successfully - Stock Code : S1 [L1]"},

    // ---- whole tables
    {"DepartmentsWithoutSubDepartments", "STKDEP", "",
     "INSERT INTO GSMDept (DeptCode, Defgp, GlsubAccNo, StockCodeseq, StockCodeprefix) VALUES ('D1',25.5,NULL,3,'P');",
     "INSERT INTO GSMDept (DeptCode) VALUES ('D0'); INSERT INTO GSMSubDept (DeptCode, Subdept) VALUES ('D0','S0');",
     "GSMDept,GSMSubDept",
     "SELECT 'D', DeptCode, Defgp, GlsubAccNo, StockCodeseq || StockCodeprefix FROM GSMDept UNION ALL "
     "SELECT 'S', DeptCode, Subdept, '', '' FROM GSMSubDept ORDER BY 1, 2",
     "D|D1|25.5|0|3P", true, "Processed Successfully"},
    {"DepartmentsWithSubDepartments", "STKDEP", "",
     "INSERT INTO GSMDept (DeptCode, Defgp) VALUES ('D1',25.5);"
     "INSERT INTO GSMSubDept (DeptCode, Subdept, Description) VALUES ('D1','S1','one'),('D1','S2','two');",
     "INSERT INTO GSMDept (DeptCode) VALUES ('D0'); INSERT INTO GSMSubDept (DeptCode, Subdept) VALUES ('D0','S0');",
     "GSMDept,GSMSubDept",
     "SELECT 'D', DeptCode, '' FROM GSMDept UNION ALL SELECT 'S', DeptCode, Subdept FROM GSMSubDept ORDER BY 1, 2, 3",
     "D|D1|;S|D1|S1;S|D1|S2", true, "Processed Successfully"},
    {"Category1StatisticsStartEmpty", "STKC1", "",
     "INSERT INTO GSMCategory1 (Category1, Description, DeptCode, ExtDate, Itemcount, TotRebates) VALUES "
     "('K1','d1','D','2026/01/01',5,7.5);",
     "INSERT INTO GSMCategory1 (Category1) VALUES ('K0');", "GSMCategory1",
     "SELECT Category1, Description, DeptCode, ExtDate, Itemcount, TotRebates FROM GSMCategory1", "K1|d1|D||0|0", true,
     "Processed Successfully"},
    {"Category2", "STKC2", "", "INSERT INTO GSMCategory2 (Category2, Category1) VALUES ('K2','K1');",
     "INSERT INTO GSMCategory2 (Category2) VALUES ('K0');", "GSMCategory2",
     "SELECT Category2, Category1, Exttime FROM GSMCategory2", "K2|K1|", true, "Processed Successfully"},
    {"Category3", "STKC3", "", "INSERT INTO GSMCategory3 (Category3, Category2) VALUES ('K3','K2');",
     "INSERT INTO GSMCategory3 (Category3) VALUES ('K0');", "GSMCategory3",
     "SELECT Category3, Category2, TotCostExcl FROM GSMCategory3", "K3|K2|0", true, "Processed Successfully"},
    {"Category4", "STKC4X", "", "INSERT INTO GSMCategory4 (Category4, Category3) VALUES ('K4','K3');",
     "INSERT INTO GSMCategory4 (Category4) VALUES ('K0');", "GSMCategory4",
     "SELECT Category4, Category3, TotSalesExcl FROM GSMCategory4", "K4|K3|0", true, "Processed Successfully"},
    {"CategoryNoneAtHeadOfficeKeepsStore", "STKC1", "StockCode=S1", "",
     "INSERT INTO GSMCategory1 (Category1) VALUES ('K0');", "GSMCategory1", "SELECT Category1 FROM GSMCategory1", "K0",
     false, "ERROR - GSM Stock Category 1 NOT processed : S1"},
    {"PackSize", "STKPS", "StockCode=P6",
     "INSERT INTO GSMPack (PackSize, Units, DescPrefix) VALUES ('P6',6,'six'),('P12',12,'');",
     "INSERT INTO GSMPack (PackSize, Units) VALUES ('P6',1),('P1',1);", "GSMPack",
     "SELECT PackSize, Units, DescPrefix FROM GSMPack ORDER BY 1", "P1|1|NULL;P6|6|six", true,
     "Processed Successfully"},
    {"PackSizeDeleteWhileHeadOfficeHasIt", "STKPSD", "StockCode=P6", "INSERT INTO GSMPack (PackSize) VALUES ('P6');",
     "INSERT INTO GSMPack (PackSize, Units) VALUES ('P6',1),('P1',1);", "GSMPack",
     "SELECT PackSize, Units FROM GSMPack ORDER BY 1", "P1|1", true, "Processed Successfully"},
    {"PackSizeNoneAtHeadOfficeChangesNothing", "STKPSD", "StockCode=P6", "",
     "INSERT INTO GSMPack (PackSize, Units) VALUES ('P6',1);", "GSMPack", "SELECT PackSize, Units FROM GSMPack", "P6|1",
     true, "Processed Successfully"},
    {"Variants", "STKVR", "",
     "INSERT INTO GSMVariant (VariantCode, DTOUser, ItemCount) VALUES ('V1','U1',4),('V2','U2',NULL);",
     "INSERT INTO GSMVariant (VariantCode) VALUES ('V0');", "GSMVariant",
     "SELECT VariantCode, DTOUser, ItemCount, ExtTime FROM GSMVariant ORDER BY 1", "V1|U1|0|;V2|U2|0|", true,
     "Processed Successfully"},
    {"Brands", "STKBRD ", "StockCode=S1",
     "INSERT INTO GSMBrands (BrandID, BrandName) VALUES ('B1','Brand O''Neil'),('B2',NULL);",
     "INSERT INTO GSMBrands (BrandID, BrandName) VALUES ('B0','Old');", "GSMBrands",
     "SELECT BrandID, ParentID, BrandName FROM GSMBrands ORDER BY 1", "B1||Brand O'Neil;B2||", true,
     "Processed Successfully - Stock Code : S1"},
    {"BrandsNoneAtHeadOfficeKeepsStore", "STKBRD", "StockCode=S1", "", "INSERT INTO GSMBrands (BrandID) VALUES ('B0');",
     "GSMBrands", "SELECT BrandID FROM GSMBrands", "B0", false, "[STKBRD] - Source Data not FoundStockCode : S1"},
    {"Units", "STKUOM", "StockCode=S1",
     "INSERT INTO GSMUOMUnits (UnitID, UnitName, MinDecimals) VALUES ('KG','Kilogram',3);",
     "INSERT INTO GSMUOMUnits (UnitID) VALUES ('EA');", "GSMUOMUnits",
     "SELECT UnitID, MinDecimals, MaxDecimals FROM GSMUOMUnits", "KG|3|0", true,
     "Processed Successfully - Stock Code : S1"},
    {"UnitConversions", "STKUMC", "StockCode=S1",
     "INSERT INTO GSMUOMConversion (ConversionID, FromUnitID, ToUnitID, ConversionRate) VALUES ('C1','KG','G',1000);",
     "INSERT INTO GSMUOMConversion (ConversionID) VALUES ('C0');", "GSMUOMConversion",
     "SELECT ConversionID, ConversionRate FROM GSMUOMConversion", "C1|1000", true,
     "Processed Successfully - Stock Code : S1"},
    {"Containers", "STKPCT", "StockCode=S1",
     "INSERT INTO GSMUOMContainer (ContainerID, Returnable, Size) VALUES ('C1',1,0.000001),('C2',0,2.5),"
     "('C3',NULL,NULL);",
     "INSERT INTO GSMUOMContainer (ContainerID) VALUES ('C0');", "GSMUOMContainer",
     "SELECT ContainerID, Returnable, Size FROM GSMUOMContainer ORDER BY 1", "C1|-1|0.000001;C2|0|2.5;C3|0|0", true,
     "Processed Successfully - Stock Code : S1"},
    {"Packages", "STKPKG", "StockCode=S1", "INSERT INTO GSMUOMPackage (PackageID, Count, Size) VALUES ('P1',6,0.33);",
     "INSERT INTO GSMUOMPackage (PackageID) VALUES ('P0');", "GSMUOMPackage",
     "SELECT PackageID, Count, ItemCount, Size FROM GSMUOMPackage", "P1|6|0|0.33", true,
     "Processed Successfully - Stock Code : S1"},

    // ---- posting groups of the company, whatever CO 65 says
    {"PostingGroupsGlobalCompany", "STKIGP", "", kPostingGroupsHq, kPostingGroupsStore, "STKMstGLPostGroup",
     kPostingGroupsQuery, kPostingGroupsAfter, true, "Processed Successfully"},
    {"PostingGroupsOwnStockMaster", "STKIGP", "", kPostingGroupsHq, kPostingGroupsStore, "STKMstGLPostGroup",
     kPostingGroupsQuery, kPostingGroupsAfter, true, "Processed Successfully", false},
    {"PostingGroupsNoneKeepsStore", "STKIGP", "", "INSERT INTO STKMstGLPostGroup (CO, GroupCode) VALUES ('B','G9');",
     kPostingGroupsStore, "STKMstGLPostGroup", "SELECT CO, GroupCode FROM STKMstGLPostGroup ORDER BY 1", "A|G0;B|G8",
     false, "ERROR - Item GL Posting Groups NOT processed"},
};

// GoogleTest finds this by the namespace of GlobalCase, so it must stay beside the struct. Failure
// messages then show the case name instead of a dump of its bytes.
void PrintTo(const GlobalCase& c, std::ostream* os) { *os << c.name; }

// SetUp prepares head office once per test, and Reset brings the store and the trigger tables back
// to the start as often as a test needs. The fault sweep depends on that split, since it repeats
// the same pass many times against unchanged head-office rows.
class GlobalCaseTest : public EngineCaseTest<GlobalStockTest, GlobalCase> {
 protected:
  void SetUp() override {
    GlobalStockTest::SetUp();
    // A skip inside the base SetUp returns from that function alone, so without this check the
    // lines below would go on to use databases that were not prepared.
    if (IsSkipped()) return;
    const GlobalCase& c = GetParam();
    SetGlobal(c.global);
    // Cases without head-office rows have an empty string here, and there is no statement to run
    // for them.
    if (*c.hq) Exec(hq_db, c.hq);
  }
  // A fresh store and one open trigger row of the case.
  void Reset() {
    const GlobalCase& c = GetParam();
    // Comes first because a simulated outage can leave a connection closed, and the statements
    // below need both the store and head office.
    ReconnectClosed();
    std::string sql = "DELETE FROM SvrTrig;";
    std::string list = c.clear;
    // Cuts the list at its commas. For "GSMPrice,SysAudit" the first round takes 0 to 8, the
    // second starts at 9, finds no comma and ends at the length 17, and i becomes 18, which stops
    // the loop. An empty list adds nothing.
    for (size_t i = 0; i < list.size();) {
      size_t end = list.find(',', i);
      if (end == std::string::npos) end = list.size();
      sql += "DELETE FROM " + list.substr(i, end - i) + ";";
      i = end + 1;
    }
    // The deletes stand in front of the case's inserts in one batch, so the rows go into empty
    // tables and cannot clash with those of the previous run.
    Exec(store_db, sql + c.store);
    // Removes the trigger rows of earlier runs, so the next pass meets just the one inserted
    // below. Head office's data rows are left as SetUp made them.
    HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig");
    // Fills the trigger record that InsertGlobalTrigger, which takes no arguments, then writes
    // out, so the two calls must keep this order.
    SetGlobalTrigger(c.txtp, c.keys);
    id_ = InsertGlobalTrigger();
  }
  // The rows without the audit rows ("A|..."), which a rerun may add to.
  static std::string WithoutAudit(const std::string& rows) {
    std::string out;
    // The bound includes rows.size() so that an empty last row after a closing semicolon is still
    // seen. For an empty text the body runs once and adds nothing.
    for (size_t i = 0; i <= rows.size();) {
      size_t end = rows.find(';', i);
      if (end == std::string::npos) end = rows.size();
      const std::string row = rows.substr(i, end - i);
      // Searching backwards from position 0 can match at the very start alone, which makes this a
      // prefix test. "A|x;M|y" gives "M|y": the separator is written just when out already holds a
      // row, so dropping the first row leaves no stray semicolon.
      if (row.rfind("A|", 0) != 0) out += (out.empty() ? "" : ";") + row;
      i = end + 1;
    }
    return out;
  }
  // RecID of the row inserted by the latest Reset. It changes with each Reset, so the checks must
  // read it after the run and not keep a copy from before.
  int64_t id_ = 0;
};

TEST_P(GlobalCaseTest, ThroughTheHeadOfficePassTwice) {
  const GlobalCase& c = GetParam();
  // The copies compare whole rows with head office's; the item has its own test.
  const CopyDef* def = DefinitionOfType(GlobalStockCopyDefs(), c.txtp);
  // Runs before the pass, so that the copy reads the varied rows. The case's own SQL and query go
  // along because the expected text is still compared afterwards, and the values it shows must
  // therefore stay as the case wrote them.
  if (def) VarySourceRows(*def, std::string(c.hq) + c.query);
  Reset();
  std::optional<WholeRowCheck> whole;
  // Has to stand between Reset and the pass: earlier the store would not hold the case's rows yet,
  // later the copy would already have changed them.
  if (def) whole.emplace(*def).Before();
  ProcessRemoteTriggers();

  StoredTrigger t = ReadTrigger(HeadOfficeDB(), id_);
  EXPECT_EQ(t.Status, c.ok ? "9" : "2") << t.ReturnMsg;
  EXPECT_EQ(t.ReturnMsg, c.text);
  EXPECT_EQ(StoreRows(c.query), c.expected);
  // The two memos are global and outlive the pass, so they are expected empty after failures too,
  // where SQL left behind could reach the next trigger.
  EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty());
  // Sets the global trigger record to the case's values again after the pass, for the whole-row
  // check and the insert that follow.
  SetGlobalTrigger(c.txtp, c.keys);
  // A failed case copies nothing, so there is no copied row to compare.
  if (whole && c.ok) whole->ExpectCopied();

  // Another trigger of the same kind (a rerun after a crash before the
  // write-back) gives the same rows, with an audit row of its own at most.
  const int64_t again = InsertGlobalTrigger();
  // There is no Reset in between, so this pass starts from the first one's result. In
  // PriceWithZeroExclIsReplaced the store now holds 12.5 instead of 0, and in
  // PackSizeDeleteWhileHeadOfficeHasIt P6 is already gone, yet status, text and rows must come out
  // the same.
  ProcessRemoteTriggers();
  t = ReadTrigger(HeadOfficeDB(), again);
  EXPECT_EQ(t.Status, c.ok ? "9" : "2");
  EXPECT_EQ(t.ReturnMsg, c.text);
  EXPECT_EQ(WithoutAudit(StoreRows(c.query)), WithoutAudit(c.expected));
}

// Rows of the store under another item, link code, price code or company
// than the trigger's, each differing from what the copy's keys find in one
// key column, come through the copy whole.
TEST_P(GlobalCaseTest, NeighbourRowsComeThroughWhole) {
  const GlobalCase& c = GetParam();
  const CopyDef* def = DefinitionOfType(GlobalStockCopyDefs(), c.txtp);
  // NeighbourRows builds its rows from the keys of a copy definition, which the item types do not
  // have.
  if (!def) GTEST_SKIP() << "the item download is hand-written: GlobalItemRowTest.NeighbourRowsComeThroughWhole";
  VarySourceRows(*def, std::string(c.hq) + c.query);
  Reset();
  NeighbourRows neighbours(*def);
  // Must follow Reset, which empties the same tables and would take the seeded rows with it.
  neighbours.Seed();

  ProcessRemoteTriggers();

  // The neighbours must not change the outcome either: PriceNotAtHeadOfficeKeepsStore still fails
  // with them present. The rows are not compared with c.expected here, because the query would
  // return the neighbours as well.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id_).Status, c.ok ? "9" : "2");
  neighbours.ExpectUntouched();
}

// Every fault kind on every database call, through the head-office pass: an
// outage leaves the row open, a statement error fails it with a text; the
// store holds its old rows or the new ones; the next clean pass of the
// reopened row ends as a clean pass does.
TEST_P(GlobalCaseTest, UnderEveryFault) {
  const GlobalCase& c = GetParam();
  Reset();
  // Taken right after Reset, as the picture of the old rows that a failed or interrupted run is
  // measured against.
  const std::string before = StoreRows(c.query);
  ProcessRemoteTriggers();
  const StoredTrigger clean = ReadTrigger(HeadOfficeDB(), id_);
  // The clean run is the yardstick for the whole sweep, so a wrong outcome here ends the test
  // instead of repeating itself for each fault.
  ASSERT_EQ(clean.Status, c.ok ? "9" : "2");

  for (const NamedFault& fault : FaultKinds()) {
    SCOPED_TRACE(fault.name);
    // For each fault the sweep prepares with the first function, runs the pass with the second
    // while the fault is active, and judges the result with the third.
    SweepDatabaseFaults(
        [&] { Reset(); }, [] { ProcessRemoteTriggers(); },
        [&](int64_t) {
          // The fault may have closed a connection that the reads below need.
          ReconnectClosed();
          StoredTrigger t = ReadTrigger(HeadOfficeDB(), id_);
          const std::string now = StoreRows(c.query);
          // A row still open says nothing about how far the pass came: the outage may have struck
          // before the copy or after it, when just the answer was missing. Old and new rows are
          // therefore both accepted, but no mixture.
          if (t.Status == "0") {
            // A failure the clean run did not have is allowed for statement errors alone. The
            // store must then be unchanged, and the row must carry some text to explain it.
            EXPECT_TRUE(now == before || now == c.expected) << now;
          } else if (t.Status == "2" && c.ok) {
            EXPECT_FALSE(IsOutagePlan(fault.plan)) << t.ReturnMsg;
            EXPECT_EQ(now, before);
            EXPECT_FALSE(Trim(t.ReturnMsg).empty());
          } else {
            // Reached by runs that ended like the clean one, including cases that fail anyway,
            // whose expected rows equal their old ones. The text is not compared yet, since such a
            // case may have failed here for the fault's reason.
            EXPECT_EQ(t.Status, clean.Status);
            EXPECT_EQ(now, c.expected);
          }
          // Opens the row again whatever its answer was, so the pass below takes it up once more.
          // After a "9" this repeats a finished copy, which must do no harm.
          HeadOfficeDB().ExecuteBatch("UPDATE SvrTrig SET Status = '0' WHERE RecID = " + QuotedStr(IntToStr(id_)));
          ProcessRemoteTriggers();
          t = ReadTrigger(HeadOfficeDB(), id_);
          EXPECT_EQ(t.Status, clean.Status);
          // The text of the fault must have been replaced by the one a clean pass gives.
          EXPECT_EQ(t.ReturnMsg, clean.ReturnMsg);
          // Audit rows are left out because a copy that had already succeeded under the fault may
          // have written one of its own.
          EXPECT_EQ(WithoutAudit(StoreRows(c.query)), WithoutAudit(c.expected));
        },
        1000, fault.plan);
  }
}

// Pairs each case with both engines, so a new entry in kCases is picked up by the three tests
// above without further registration.
INSTANTIATE_TEST_SUITE_P(Global, GlobalCaseTest, OnBothEngines(kCases), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
