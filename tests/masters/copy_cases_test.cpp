// One case per copy type: head-office rows, store rows before, the trigger,
// and the store rows and outcome expected. Each case runs once through the
// real head-office pass and then under the fault seam (every database call
// failing in turn), where the store must always hold either its old rows or
// the new ones; under lock waits and lost links the row is never failed.
// Every case runs on the sharing sites too, where the rows beside the store's
// of kBesideTheStore come through whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "masters/copy_tables.h"
#include "tests/masters/copy_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/site_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// One row of the case table. The texts are plain SQL, and the outcome is compared as one string:
// columns are joined by "|", rows by ";", and a null column reads NULL, which keeps it apart from
// empty text.
struct CopyCase {
  // Also the link to kBesideTheStore, whose entries are found by this name. Renaming a case here
  // without renaming its entry there drops the extra rows and their expectations without an error.
  const char* name;
  // Several types can share one handler, which may act differently on them: STKCX copies a combo,
  // while STKCXD removes it from the store, both through svexa_stkcx_Process.
  const char* txtp;
  // Used in two ways: to find the copy definition among MasterCopyDefs, and to call the handler
  // directly in the test that runs without the head-office pass.
  const char* handler;
  const char* keys;      // trigger fields, "StockCode=S1;DocNo=7"
  // May be empty when head office has nothing to offer; the tests then skip the insert. Rows of
  // other companies, branches or documents are put in here to show that the copy does not bring
  // them along.
  const char* hq;        // head-office rows
  // Often holds a row that must go and one that must stay. In Category0 the store's OLD row of
  // company A is replaced, while KEEP of company B remains with its NULL sub-account.
  const char* store;     // store rows before the copy
  // Table names separated by commas. Each table that the store rows or the rows beside them go
  // into has to be listed, because the store is reset many times in one test and a table left out
  // would collect duplicates. For a case with an entry in kBesideTheStore each listed table also
  // needs a Branch column, since BesideRows filters on it.
  const char* clear;     // store tables the case touches (emptied before store rows go in)
  // The result is compared as text, so a query that can return several rows needs an ORDER BY that
  // settles their order, or the case depends on how the engine happens to return them.
  const char* query;     // store rows compared
  // Holds for refused copies too, where it is mostly the old store rows. On a sharing site an
  // entry of kBesideTheStore takes its place.
  const char* expected;  // ... after the copy
  // False does not always mean an unchanged store: in BarcodesAllRemovedAtHeadOffice the row is
  // answered "2", yet barcode 100 of S1 is gone. Nor does an empty head office always mean false:
  // Category0Empty is refused, while PackSizesNoneAtHeadOffice is answered "9" and keeps the
  // store's P1.
  bool ok;               // the row is answered "9"
};

// Some outcomes are easy to misread. A null at head office arrives as 0 or empty text, as for C2
// in Category0. Returnable 1 arrives as -1 in Containers. A contract arrives with Source G and
// OnlineRange N whatever head office holds. Copying rebate 7 of S1 also sets the store's open
// rebates 5 and 6 of that account to C, but not those of S2 or company B. Alternative codes
// pointing back at the item are replaced only when head office has such rows. CreditorMaster
// brings the account's rows of both branches.
const CopyCase kCases[] = {
    {"Category0", "STKC0", "svexa_stkc0_Process", "",
     "INSERT INTO STKCategory0 (CO, Category0, Description, GLAccNo) VALUES ('A','C1','Food''s',12),"
     "('A','C2',NULL,NULL),('B','X','other',1);",
     "INSERT INTO STKCategory0 (CO, Category0, Description, GLAccNo) VALUES ('A','OLD','old',1),('B','KEEP','k',2);",
     "STKCategory0", "SELECT CO, Category0, Description, GLAccNo, GLSubAccNo FROM STKCategory0 ORDER BY 1, 2",
     "A|C1|Food's|12|0;A|C2||0|0;B|KEEP|k|2|NULL", true},
    {"Category0LongType", "STKC0X", "svexa_stkc0_Process", "",
     "INSERT INTO STKCategory0 (CO, Category0) VALUES ('A','C1');",
     "INSERT INTO STKCategory0 (CO, Category0) VALUES ('A','OLD');", "STKCategory0",
     "SELECT CO, Category0 FROM STKCategory0", "A|C1", true},
    {"Category0Empty", "STKC0", "svexa_stkc0_Process", "", "",
     "INSERT INTO STKCategory0 (CO, Category0) VALUES ('A','OLD');", "STKCategory0",
     "SELECT CO, Category0 FROM STKCategory0", "A|OLD", false},
    {"Category1", "STKC1", "svexa_stkc1_Process", "",
     "INSERT INTO STKCategory1 (CO, Category1, Description, DeptCode) VALUES ('A','K1','d1','D');",
     "INSERT INTO STKCategory1 (CO, Category1) VALUES ('A','K0');", "STKCategory1",
     "SELECT CO, Category1, Description, DeptCode FROM STKCategory1", "A|K1|d1|D", true},
    {"Category2", "STKC2", "svexa_stkc2_Process", "",
     "INSERT INTO STKCategory2 (CO, Category2, Category1) VALUES ('A','K2','K1');",
     "INSERT INTO STKCategory2 (CO, Category2) VALUES ('A','K0');", "STKCategory2",
     "SELECT CO, Category2, Category1 FROM STKCategory2", "A|K2|K1", true},
    {"Category3", "STKC3", "svexa_stkc3_Process", "",
     "INSERT INTO STKCategory3 (CO, Category3, Category2) VALUES ('A','K3','K2');",
     "INSERT INTO STKCategory3 (CO, Category3) VALUES ('A','K0');", "STKCategory3",
     "SELECT CO, Category3, Category2 FROM STKCategory3", "A|K3|K2", true},
    {"Category4", "STKC4", "svexa_stkc4_Process", "",
     "INSERT INTO STKCategory4 (CO, Category4, Category3) VALUES ('A','K4','K3');",
     "INSERT INTO STKCategory4 (CO, Category4) VALUES ('A','K0');", "STKCategory4",
     "SELECT CO, Category4, Category3 FROM STKCategory4", "A|K4|K3", true},
    {"DepartmentsWithoutSubDepartments", "STKDEP", "svexa_stkdep_Process", "",
     "INSERT INTO STKDept (CO, DeptCode, Defgp) VALUES ('A','D1',25.5);",
     "INSERT INTO STKDept (CO, DeptCode) VALUES ('A','D0'); INSERT INTO STKSubDept (CO, DeptCode, Subdept) VALUES "
     "('A','D0','S0');",
     "STKDept,STKSubDept",
     "SELECT 'D', CO, DeptCode, CAST(Defgp AS TEXT) FROM STKDept UNION ALL SELECT 'S', CO, DeptCode, Subdept "
     "FROM STKSubDept "
     "ORDER BY 1, 2, 3",
     "D|A|D1|25.5", true},
    {"DepartmentsWithSubDepartments", "STKDEP", "svexa_stkdep_Process", "",
     "INSERT INTO STKDept (CO, DeptCode, Defgp) VALUES ('A','D1',25.5);"
     "INSERT INTO STKSubDept (CO, DeptCode, Subdept, Description) VALUES ('A','D1','S1','one'),('A','D1','S2','two');",
     "INSERT INTO STKDept (CO, DeptCode) VALUES ('A','D0'); INSERT INTO STKSubDept (CO, DeptCode, Subdept) VALUES "
     "('A','D0','S0');",
     "STKDept,STKSubDept",
     "SELECT 'D', CO, DeptCode, '' FROM STKDept UNION ALL SELECT 'S', CO, DeptCode, Subdept FROM STKSubDept "
     "ORDER BY 1, 2, 3, 4",
     "D|A|D1|;S|A|D1|S1;S|A|D1|S2", true},
    {"PackSizes", "STKPS", "svexa_stkps_Process", "",
     "INSERT INTO STKPack (CO, PackSize, Units) VALUES ('A','P6',6),('A','P12',12);",
     "INSERT INTO STKPack (CO, PackSize, Units) VALUES ('A','P1',1);", "STKPack",
     "SELECT CO, PackSize, Units FROM STKPack ORDER BY Units", "A|P6|6;A|P12|12", true},
    {"PackSizesNoneAtHeadOffice", "STKPSD", "svexa_stkps_Process", "", "",
     "INSERT INTO STKPack (CO, PackSize, Units) VALUES ('A','P1',1);", "STKPack",
     "SELECT CO, PackSize, Units FROM STKPack", "A|P1|1", true},
    {"Properties", "STKPRP", "svexa_stkprp_Process", "",
     "INSERT INTO STKProperty (CO, PropNo, PropCode) VALUES ('A',1,'COL');",
     "INSERT INTO STKProperty (CO, PropNo, PropCode) VALUES ('A',2,'SZ');", "STKProperty",
     "SELECT CO, PropNo, PropCode FROM STKProperty", "A|1|COL", true},
    {"Variants", "STKVR", "svexa_stkvr_Process", "",
     "INSERT INTO STKVariant (CO, VariantCode, DTOUser) VALUES ('A','V1','U1'),('A','V2','U2');",
     "INSERT INTO STKVariant (CO, VariantCode) VALUES ('A','V0'),('B','VB');", "STKVariant",
     "SELECT CO, VariantCode, DTOUser FROM STKVariant ORDER BY 1, 2", "A|V1|U1;A|V2|U2;B|VB|NULL", true},
    {"Brands", "STKBRD", "svexa_stkbrd_Process", "",
     "INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A','B1','Brand O''Neil');",
     "INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A','B0','Old'),('B','B9','Other');", "STKBrands",
     "SELECT CO, BrandID, ParentID, BrandName FROM STKBrands ORDER BY 1, 2", "A|B1||Brand O'Neil;B|B9|NULL|Other",
     true},
    {"BrandsNoneAtHeadOfficeKeepsStore", "STKBRD", "svexa_stkbrd_Process", "", "",
     "INSERT INTO STKBrands (CO, BrandID) VALUES ('A','B0');", "STKBrands", "SELECT CO, BrandID FROM STKBrands", "A|B0",
     false},
    {"Units", "STKUOM", "svexa_stkuom_Process", "",
     "INSERT INTO STKUOMUnits (CO, UnitID, UnitName, MinDecimals) VALUES ('A','KG','Kilogram',3);",
     "INSERT INTO STKUOMUnits (CO, UnitID) VALUES ('A','EA');", "STKUOMUnits",
     "SELECT CO, UnitID, MinDecimals, MaxDecimals FROM STKUOMUnits", "A|KG|3|0", true},
    {"UnitConversions", "STKUMC", "svexa_stkumc_Process", "",
     "INSERT INTO STKUOMConversion (CO, ConversionID, FromUnitID, ToUnitID, ConversionRate) VALUES "
     "('A','C1','KG','G',1000);",
     "INSERT INTO STKUOMConversion (CO, ConversionID) VALUES ('A','C0');", "STKUOMConversion",
     "SELECT CO, ConversionID, ConversionRate FROM STKUOMConversion", "A|C1|1000", true},
    {"Containers", "STKPCT", "svexa_stkpct_Process", "",
     "INSERT INTO STKUOMContainer (CO, ContainerID, Returnable, Size) VALUES ('A','C1',1,0.000001),"
     "('A','C2',0,2.5),('A','C3',NULL,NULL);",
     "INSERT INTO STKUOMContainer (CO, ContainerID) VALUES ('A','C0');", "STKUOMContainer",
     "SELECT CO, ContainerID, Returnable, Size FROM STKUOMContainer ORDER BY 2", "A|C1|-1|0.000001;A|C2|0|2.5;A|C3|0|0",
     true},
    {"Packages", "STKPKG", "svexa_stkpkg_Process", "",
     "INSERT INTO STKUOMPackage (CO, PackageID, Count, Size) VALUES ('A','P1',6,0.33);",
     "INSERT INTO STKUOMPackage (CO, PackageID) VALUES ('A','P0');", "STKUOMPackage",
     "SELECT CO, PackageID, Count, ItemCount, Size FROM STKUOMPackage", "A|P1|6|0|0.33", true},
    {"Contract", "STKXA", "svexa_stkxa_Process", "DocNo=7",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, Source, OnlineRange) VALUES "
     "('A','01','7','Promo','X','Y');"
     "INSERT INTO STKCprDet (CO, Branch, CprNo, StockCode, FromQty, PageNo) VALUES ('A','01','7','S2',1.5,3),"
     "('A','01','7','S1',NULL,NULL);",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo, Source) VALUES ('A','01','7','G'),('A','01','8','G');"
     "INSERT INTO STKCprDeb (CO, Branch, CprNo, Account) VALUES ('A','01','7','D1');",
     "STKCprHdr,STKCprDet,STKCprDeb,STKCprVIPCats",
     "SELECT 'H', CprNo, Source, OnlineRange FROM STKCprHdr UNION ALL SELECT 'L', CprNo, StockCode, "
     "FromQty || '/' || PageNo FROM STKCprDet UNION ALL SELECT 'D', CprNo, Account, '' FROM STKCprDeb ORDER BY 1, 2, 3",
     "H|7|G|N;H|8|G|NULL;L|7|S1|0/0;L|7|S2|1.5/3", true},
    {"ContractWithDebtorAndVipCategory", "STKXA", "svexa_stkxa_Process", "DocNo=7",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description) VALUES ('A','01','7','Promo'),('A','01','8','eight'),"
     "('A','02','7','branch two');"
     "INSERT INTO STKCprDet (CO, Branch, CprNo, StockCode) VALUES ('A','01','7','S1');"
     "INSERT INTO STKCprDeb (CO, Branch, CprNo, Account, Name, DTODate, DTOTime, DTOUser, DTOMacID) VALUES "
     "('A','01','7','HD1','Head office debtor','2026-01-02','10:11:12','U1','M1'),"
     "('A','01','8','HD8','eight','d8','t8','u8','m8'),('A','02','7','HD2','branch two','d2','t2','u2','m2');"
     "INSERT INTO STKCprVIPCats (CO, Branch, CPRNo, VIPCatCode, Description, DTODate, DTOTime, DTOUser, DTOMacID) "
     "VALUES ('A','01','7','VIP1','Gold','2026-01-03','13:14:15','U2','M2'),"
     "('A','01','8','VIP8','eight','d8','t8','u8','m8'),('B','01','7','VIPB','company B','db','tb','ub','mb');",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description) VALUES ('A','01','7','old'),('A','01','8','s8'),"
     "('A','02','7','s2');"
     "INSERT INTO STKCprDeb (CO, Branch, CprNo, Account, Name) VALUES ('A','01','7','OLD','old'),"
     "('A','01','8','S8','s8'),('A','02','7','S2','s2');"
     "INSERT INTO STKCprVIPCats (CO, Branch, CPRNo, VIPCatCode, Description) VALUES ('A','01','7','OLDV','old'),"
     "('A','01','8','SV8','s8'),('B','01','7','SVB','sb');",
     "STKCprHdr,STKCprDet,STKCprDeb,STKCprVIPCats",
     "SELECT 'H', CO, Branch, CprNo, Description, '', '', '', '', '' FROM STKCprHdr UNION ALL SELECT 'D', CO, "
     "Branch, CprNo, Account, Name, DTODate, DTOTime, DTOUser, DTOMacID FROM STKCprDeb UNION ALL SELECT 'V', CO, "
     "Branch, CPRNo, VIPCatCode, Description, DTODate, DTOTime, DTOUser, DTOMacID FROM STKCprVIPCats "
     "ORDER BY 1, 2, 3, 4, 5",
     "D|A|01|7|HD1|Head office debtor|2026-01-02|10:11:12|U1|M1;D|A|01|8|S8|s8|NULL|NULL|NULL|NULL;"
     "D|A|02|7|S2|s2|NULL|NULL|NULL|NULL;H|A|01|7|Promo|||||;H|A|01|8|s8|||||;H|A|02|7|s2|||||;"
     "V|A|01|7|VIP1|Gold|2026-01-03|13:14:15|U2|M2;V|A|01|8|SV8|s8|NULL|NULL|NULL|NULL;"
     "V|B|01|7|SVB|sb|NULL|NULL|NULL|NULL",
     true},
    {"ContractWithoutLinesKeepsStore", "STKXA", "svexa_stkxa_Process", "DocNo=7",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo) VALUES ('A','01','7');",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description) VALUES ('A','01','7','old');",
     "STKCprHdr,STKCprDet,STKCprDeb,STKCprVIPCats", "SELECT CprNo, Description FROM STKCprHdr", "7|old", false},
    {"ContractDelete", "STKXAD", "svexa_stkxa_Process", "DocNo=7",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo) VALUES ('A','01','7');",
     "INSERT INTO STKCprHdr (CO, Branch, CprNo) VALUES ('A','01','7'),('A','01','8');"
     "INSERT INTO STKCprDet (CO, Branch, CprNo, StockCode) VALUES ('A','01','7','S1');"
     "INSERT INTO STKCprVIPCats (CO, Branch, CPRNo, VIPCatCode) VALUES ('A','01','7','V');",
     "STKCprHdr,STKCprDet,STKCprDeb,STKCprVIPCats",
     "SELECT 'H', CprNo FROM STKCprHdr UNION ALL SELECT 'L', CprNo FROM STKCprDet UNION ALL SELECT 'V', CPRNo "
     "FROM STKCprVIPCats",
     "H|8", true},
    {"Combo", "STKCX", "svexa_stkcx_Process", "DocNo=5",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl) VALUES ('A','01',5,'Combo',10);"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, Quantity) VALUES ('A','01',5,'S1',2),"
     "('A','01',5,'S2',1);",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description) VALUES ('A','01',5,'old'),('A','01',6,'six');"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode) VALUES ('A','01',5,'S9');",
     "STKComboHdr,STKComboDet",
     "SELECT 'H', Branch, ComboNo, Description, SellExcl FROM STKComboHdr UNION ALL SELECT 'L', Branch, ComboNo, "
     "StockCode, Quantity FROM STKComboDet ORDER BY 1, 2, 3, 4",
     "H|01|5|Combo|10;H|01|6|six|NULL;L|01|5|S1|2;L|01|5|S2|1", true},
    {"ComboDelete", "STKCXD", "svexa_stkcx_Process", "DocNo=5", "",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','01',5),('A','01',6);"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode) VALUES ('A','01',5,'S9');",
     "STKComboHdr,STKComboDet",
     "SELECT 'H', Branch, ComboNo FROM STKComboHdr UNION ALL SELECT 'L', Branch, ComboNo FROM STKComboDet "
     "ORDER BY 1, 2, 3",
     "H|01|6", true},
    {"ComboNumberNotWhole", "STKCX", "svexa_stkcx_Process", "DocNo=5x",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','01',5);",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','01',5);", "STKComboHdr,STKComboDet",
     "SELECT Branch, ComboNo FROM STKComboHdr ORDER BY 1", "01|5", false},
    {"VariantPromotion", "STKVX", "svexa_stkvx_Process", "DocNo=3",
     "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo, Description) VALUES ('A','01',3,'VP');"
     "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode, FromQty, Excl) VALUES "
     "('A','01',3,'V1',1,9.99),('A','01',3,'V1',10,8.5);",
     "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo, Description) VALUES ('A','01',3,'old');"
     "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode) VALUES ('A','01',3,'V0');",
     "STKVarPromHdr,STKVarPromDet",
     "SELECT 'H', CAST(VarPromNo AS TEXT), Description, '' FROM STKVarPromHdr UNION ALL SELECT 'B', VariantCode, "
     "CAST(FromQty AS TEXT), CAST(Excl AS TEXT) "
     "FROM STKVarPromDet ORDER BY 1, 2, 3",
     "B|V1|1|9.99;B|V1|10|8.5;H|3|VP|", true},
    {"VariantPromotionDelete", "STKVXD", "svexa_stkvx_Process", "DocNo=3", "",
     "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo) VALUES ('A','01',3),('A','01',4);"
     "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode) VALUES ('A','01',3,'V0');",
     "STKVarPromHdr,STKVarPromDet",
     "SELECT 'H', VarPromNo FROM STKVarPromHdr UNION ALL SELECT 'B', VarPromNo FROM STKVarPromDet", "H|4", true},
    {"Rebate", "CRDRB", "svexa_crdrb_Process", "Account=S1;DocNo=7",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo, Status) VALUES ('A','S1',7,'O');"
     "INSERT INTO CRDRebateDet (CO, Account, RebateNo, SeqNo, RebatePerc) VALUES ('A','S1',7,1,2.5);"
     "INSERT INTO CRDRebateScale (CO, Account, RebateNo, SeqNo, FromAmount) VALUES ('A','S1',7,1,100);"
     "INSERT INTO CRDRebateProd (CO, Account, RebateNo, SeqNo, StockCode) VALUES ('A','S1',7,1,'P1');"
     "INSERT INTO CRDRebateDept (CO, Account, RebateNo, SeqNo, DeptCode) VALUES ('A','S1',7,1,'D1');"
     "INSERT INTO CRDRebateBrch (CO, Account, RebateNo, SeqNo, Branch) VALUES ('A','S1',7,1,'02');",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo, Status) VALUES ('A','S1',5,'O'),('A','S1',6,'O'),"
     "('A','S1',7,'X'),('B','S1',5,'O'),('A','S2',5,'O');"
     "INSERT INTO CRDRebateDept (CO, Account, RebateNo, SeqNo, DeptCode) VALUES ('A','S1',7,1,'D');"
     "INSERT INTO CRDRebateBrch (CO, Account, RebateNo, SeqNo, Branch) VALUES ('A','S1',7,1,'09');",
     "CRDRebateMst,CRDRebateDet,CRDRebateDept,CRDRebateBrch,CRDRebateProd,CRDRebateScale",
     "SELECT 'M', CO, Account, RebateNo, Status FROM CRDRebateMst UNION ALL SELECT 'T', CO, Account, RebateNo, "
     "CAST(RebatePerc AS TEXT) FROM CRDRebateDet UNION ALL SELECT 'D', CO, Account, RebateNo, DeptCode "
     "FROM CRDRebateDept UNION ALL SELECT 'B', CO, Account, RebateNo, Branch FROM CRDRebateBrch "
     "UNION ALL SELECT 'S', CO, Account, RebateNo, CAST(FromAmount AS TEXT) FROM CRDRebateScale "
     "UNION ALL SELECT 'P', CO, "
     "Account, RebateNo, StockCode FROM CRDRebateProd ORDER BY 1, 2, 3, 4",
     "B|A|S1|7|02;D|A|S1|7|D1;M|A|S1|5|C;M|A|S1|6|C;M|A|S1|7|O;M|A|S2|5|O;M|B|S1|5|O;P|A|S1|7|P1;S|A|S1|7|100;"
     "T|A|S1|7|2.5",
     true},
    {"RebateDelete", "CRDRBD", "svexa_crdrb_Process", "Account=S1;DocNo=7", "",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo, Status) VALUES ('A','S1',6,'O'),('A','S1',7,'O');"
     "INSERT INTO CRDRebateDet (CO, Account, RebateNo, SeqNo) VALUES ('A','S1',7,1);",
     "CRDRebateMst,CRDRebateDet",
     "SELECT 'M', RebateNo, Status FROM CRDRebateMst UNION ALL SELECT 'T', RebateNo, CAST(SeqNo AS TEXT) "
     "FROM CRDRebateDet",
     "M|6|O", true},
    {"RebateNumberNotWhole", "CRDRB", "svexa_crdrb_Process", "Account=S1;DocNo=seven",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo) VALUES ('A','S1',7);",
     "INSERT INTO CRDRebateMst (CO, Account, RebateNo, Status) VALUES ('A','S1',5,'O');", "CRDRebateMst",
     "SELECT RebateNo, Status FROM CRDRebateMst", "5|O", false},
    {"Barcodes", "STKAB", "svexa_stkab_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode) VALUES ('A','01','S1','L1','111'),"
     "('A','01','S1','L1','112'),('A','01','S1','L2','113');",
     "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode) VALUES ('A','01','S1','L1','100'),"
     "('A','01','S2','L1','200');",
     "STKAltBarcodes", "SELECT StockCode, LinkCode, Barcode FROM STKAltBarcodes ORDER BY 3",
     "S1|L1|111;S1|L1|112;S2|L1|200", true},
    {"BarcodesAllRemovedAtHeadOffice", "STKABC", "svexa_stkab_Process", "StockCode=S1;LinkCode=L1", "",
     "INSERT INTO STKAltBarcodes (CO, Branch, StockCode, LinkCode, Barcode) VALUES ('A','01','S1','L1','100'),"
     "('A','01','S2','L1','200');",
     "STKAltBarcodes", "SELECT StockCode, Barcode FROM STKAltBarcodes", "S2|200", false},
    {"QuickScan", "STKQS", "svexa_stkqs_Process", "",
     "INSERT INTO STKQuickScan (CO, Branch, ButtonSeq, StockCode, Quantity) VALUES ('A','01',1,'S1',1),"
     "('A','02',1,'S9',1);",
     "INSERT INTO STKQuickScan (CO, Branch, ButtonSeq, StockCode) VALUES ('A','01',1,'S0'),('A','02',1,'S8');",
     "STKQuickScan", "SELECT Branch, ButtonSeq, StockCode, Quantity, ImageIndex FROM STKQuickScan ORDER BY 1",
     "01|1|S1|1|0;02|1|S8|NULL|NULL", true},
    {"Suppliers", "STKASA", "svexa_stkasa_Process", "StockCode=S1",
     "INSERT INTO STKAltSuppliers (CO, Branch, StockCode, Account, Units) VALUES ('a','01','S1','SUP1',12);",
     "INSERT INTO STKAltSuppliers (CO, Branch, StockCode, Account) VALUES ('A','01','S1','SUP0');", "STKAltSuppliers",
     "SELECT CO, Branch, StockCode, Account, Units FROM STKAltSuppliers", "A|01|S1|SUP1|12", true},
    {"AltStockCodesOneDirection", "STKAST", "svexa_stkast_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('A','01','S1','L1','X1','');",
     "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('A','01','S1','L1','OLD',''),('A','01','Y','','S1','L1');",
     "STKAltStockCodes", "SELECT StockCode, AltStockCode FROM STKAltStockCodes ORDER BY 1, 2", "S1|X1;Y|S1", true},
    {"AltStockCodesBothDirections", "STKAST", "svexa_stkast_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('A','01','S1','L1','X1',''),('A','01','Y','','S1','L1');",
     "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode, AltLinkCode) VALUES "
     "('A','01','S1','L1','OLD',''),('A','01','Z','','S1','L1'),('A','01','W','','S2','');",
     "STKAltStockCodes", "SELECT StockCode, AltStockCode FROM STKAltStockCodes ORDER BY 1, 2", "S1|X1;W|S2;Y|S1", true},
    {"AltStockCodesNoneAtHeadOffice", "STKAST", "svexa_stkast_Process", "StockCode=S1;LinkCode=L1", "",
     "INSERT INTO STKAltStockCodes (CO, Branch, StockCode, LinkCode, AltStockCode) VALUES ('A','01','S1','L1','O');",
     "STKAltStockCodes", "SELECT StockCode, AltStockCode FROM STKAltStockCodes", "S1|O", true},
    {"AssociatedItems", "STKASS", "svexa_stkass_Process", "StockCode=S1;LinkCode=L1",
     "INSERT INTO STKMstAssItems (CO, Branch, StockCode, LinkCode, AssStockCode) VALUES ('A','01','S1','L1','A1');",
     "INSERT INTO STKMstAssItems (CO, Branch, StockCode, LinkCode, AssStockCode) VALUES ('A','01','S1','L1','A0');",
     "STKMstAssItems", "SELECT StockCode, AssStockCode, OEMNumber FROM STKMstAssItems", "S1|A1|", true},
    {"BillOfMaterial", "STKBOM", "svexa_stkbom_Process", "StockCode=S1;LinkCode=B1",
     "INSERT INTO STKBOMHdr (CO, Branch, BOMCode, StockCode, TotalQty) VALUES ('A','01','B1','S1',3);"
     "INSERT INTO STKBOMDet (CO, Branch, BOMCode, StockCode, Quantity) VALUES ('A','01','B1','C1',2),"
     "('A','01','B1','C2',1);",
     "INSERT INTO STKBOMHdr (CO, Branch, BOMCode, StockCode) VALUES ('A','01','B1','S1');"
     "INSERT INTO STKBOMDet (CO, Branch, BOMCode, StockCode) VALUES ('A','01','B1','C0');",
     "STKBOMHdr,STKBOMDet",
     "SELECT 'H', StockCode, TotalQty FROM STKBOMHdr UNION ALL SELECT 'L', StockCode, Quantity FROM STKBOMDet "
     "ORDER BY 1, 2",
     "H|S1|3;L|C1|2;L|C2|1", true},
    {"BillOfMaterialWithoutLinesKeepsStore", "STKBOM", "svexa_stkbom_Process", "StockCode=S1;LinkCode=B1",
     "INSERT INTO STKBOMHdr (CO, Branch, BOMCode, StockCode) VALUES ('A','01','B1','S1');",
     "INSERT INTO STKBOMHdr (CO, Branch, BOMCode, StockCode) VALUES ('A','01','B1','S1');"
     "INSERT INTO STKBOMDet (CO, Branch, BOMCode, StockCode) VALUES ('A','01','B1','C0');",
     "STKBOMHdr,STKBOMDet",
     "SELECT 'H', StockCode FROM STKBOMHdr UNION ALL SELECT 'L', StockCode FROM STKBOMDet ORDER BY 1, 2", "H|S1;L|C0",
     false},
    {"CreditorCategories", "CRDCAT", "svexa_crdcat_Process", "",
     "INSERT INTO CRDCategory (CO, Category) VALUES ('A','C1');",
     "INSERT INTO CRDCategory (CO, Category) VALUES ('A','C0');", "CRDCategory", "SELECT CO, Category FROM CRDCategory",
     "A|C1", true},
    {"CreditorGroups", "CRDGRP", "svexa_crdgrp_Process", "", "INSERT INTO CRDGroups (CO, GroupCode) VALUES ('A','G1');",
     "INSERT INTO CRDGroups (CO, GroupCode) VALUES ('A','G0');", "CRDGroups", "SELECT CO, GroupCode FROM CRDGroups",
     "A|G1", true},
    {"ClaimReasons", "CRDCLT", "svexa_crdclt_Process", "",
     "INSERT INTO CRDClaimRsn (CO, ClaimCode, GLSubAccNo) VALUES ('A','R1',NULL);",
     "INSERT INTO CRDClaimRsn (CO, ClaimCode) VALUES ('A','R0');", "CRDClaimRsn",
     "SELECT CO, ClaimCode, GLSubAccNo FROM CRDClaimRsn", "A|R1|0", true},
    {"RebateCodes", "CRDREB", "svexa_crdreb_Process", "",
     "INSERT INTO CRDRebateCode (CO, RebateCode) VALUES ('A','RC1');",
     "INSERT INTO CRDRebateCode (CO, RebateCode) VALUES ('A','RC0');", "CRDRebateCode",
     "SELECT CO, RebateCode FROM CRDRebateCode", "A|RC1", true},
    {"CreditorContacts", "CRDACU", "svexa_crdacu_Process", "Account=S1",
     "INSERT INTO CRDContacts (CO, Branch, Account, ContactName) VALUES ('A','01','S1','Ann');",
     "INSERT INTO CRDContacts (CO, Branch, Account, ContactName) VALUES ('A','01','S1','Bob'),('A','01','S2','Cy');",
     "CRDContacts", "SELECT Account, ContactName FROM CRDContacts ORDER BY 1", "S1|Ann;S2|Cy", true},
    {"CreditorContactsNoneKeepsStore", "CRDACU", "svexa_crdacu_Process", "Account=S1", "",
     "INSERT INTO CRDContacts (CO, Branch, Account, ContactName) VALUES ('A','01','S1','Bob');", "CRDContacts",
     "SELECT Account, ContactName FROM CRDContacts", "S1|Bob", false},
    {"CreditorMaster", "CRDMSX", "svexa_crdms_Process", "Account=S1",
     "INSERT INTO CRDMaster (CO, Branch, Account, Name, Balance, Exterm01, CreateUser) VALUES "
     "('A','01','S1','O''Brien',1234.56,NULL,'HQ'),('A','02','S1','O''Brien',7,3,'HQ');",
     "INSERT INTO CRDMaster (CO, Branch, Account, Name) VALUES ('A','01','S1','Old');", "CRDMaster",
     "SELECT Branch, Name, Balance, Exterm01, Exterm12, CreateUser, Notepad FROM CRDMaster ORDER BY 1",
     "01|O'Brien|1234.56|0|0|HQ|;02|O'Brien|7|3|0|HQ|", true},
    {"LedgerCategories", "GLGCAT", "svexa_glgcat_Process", "",
     "INSERT INTO GLGAccCategory (CO, AccType, GLCategory, DisplaySeq, FromAccount, ToAccount) VALUES "
     "('A','I','SALES',1,1000,1999);",
     "INSERT INTO GLGAccCategory (CO, AccType) VALUES ('A','X');", "GLGAccCategory",
     "SELECT CO, GLCategory, DisplaySeq, FromAccount, ToAccount FROM GLGAccCategory", "A|SALES|1|1000|1999", true},
    {"LedgerAccounts", "GLGACM", "svexa_glgacm_Process", "",
     "INSERT INTO GLGAccMaster (CO, GLAccNo, Description) VALUES ('A',1000,'Sales'),('B',1,'Other');",
     "INSERT INTO GLGAccMaster (CO, GLAccNo) VALUES ('A',9),('B',2);", "GLGAccMaster",
     "SELECT CO, GLAccNo FROM GLGAccMaster ORDER BY 1, 2", "A|1000;B|2", true},
    {"LedgerCalendar", "GLGCAL", "svexa_glgcal_Process", "",
     "INSERT INTO GLGCalendar (CO, GLYear, FromAP, ToAP) VALUES ('A',NULL,NULL,12);",
     "INSERT INTO GLGCalendar (CO, GLYear) VALUES ('A',2020);", "GLGCalendar",
     "SELECT CO, GLYear, FromAP, ToAP FROM GLGCalendar", "A|0|0|12", true},
    {"CashBookTypesWholeTable", "GLGCBT", "svexa_glgcbt_Process", "",
     "INSERT INTO GLGCBTxTp (TxTp, Description) VALUES ('DEP','Deposit');",
     "INSERT INTO GLGCBTxTp (TxTp, Description) VALUES ('OLD','x'),('WDL','y');", "GLGCBTxTp",
     "SELECT TxTp, Description FROM GLGCBTxTp", "DEP|Deposit", true},
    {"CostCentres", "GLGCCM", "svexa_glgccm_Process", "",
     "INSERT INTO GLGCostCenterMaster (CO, CostCenter) VALUES ('A','CC1');",
     "INSERT INTO GLGCostCenterMaster (CO, CostCenter) VALUES ('A','CC0');", "GLGCostCenterMaster",
     "SELECT CO, CostCenter FROM GLGCostCenterMaster", "A|CC1", true},
    {"TxTpLinks", "GLGTGL", "svexa_glgtgl_Process", "",
     "INSERT INTO GLGTxTpLinks (CO, ModCode, TxTp, GLAccNo) VALUES ('A','STK','GRV',4000);",
     "INSERT INTO GLGTxTpLinks (CO, ModCode) VALUES ('A','OLD');", "GLGTxTpLinks",
     "SELECT CO, ModCode, GLAccNo FROM GLGTxTpLinks", "A|STK|4000", true},
};

// The rows a sharing site keeps beside the store's, by case, and the store
// rows expected with them: those an older version wrote under the stock
// branch (both sharing sites), and the other store's rows of the same keys
// (the site of two stores). The copy leaves them whole.
struct BesideTheStore {
  // Must equal the name of a CopyCase exactly. A case without an entry expects its ordinary rows
  // on the sharing sites as well.
  const char* name;
  // Carries the same document number as the trigger, so that only the branch keeps these rows
  // apart from the ones the copy replaces or deletes.
  const char* older;        // rows under the stock branch
  // Added on top of the older rows on the site of two stores and left out on the other sharing
  // site.
  const char* other_store;  // rows of kOtherStore
  // The full result of the case's query, the store's own rows included, because it replaces
  // CopyCase::expected and is not added to it. Its rows stand in the order of that query.
  const char* shared;       // expected on the sharing site
  // Contains the rows of both inserts. For ComboDelete, combo 5 goes under 01 but stays under 03
  // and S2, so five rows are left: three headers and two lines.
  const char* two_stores;   // expected on the site of two stores
};

// Covers a copy, a delete and a refused trigger for combos. In the delete case the key 5 exists
// under each branch, so a delete that forgot the branch would show at once as missing rows.
const BesideTheStore kBesideTheStore[] = {
    {"Combo",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, MaxCust) VALUES ('A','S2',5,'Braai',30,2);"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, Quantity, SellExcl) VALUES ('A','S2',5,'S7',4,7.5);",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, SellExcl, MaxCust) VALUES ('A','03',5,'Pap',20,3),"
     "('A','03',6,'Six of 03',6,1);"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, Quantity, SellExcl) VALUES ('A','03',5,'S8',3,6.5);",
     "H|01|5|Combo|10;H|01|6|six|NULL;H|S2|5|Braai|30;L|01|5|S1|2;L|01|5|S2|1;L|S2|5|S7|4",
     "H|01|5|Combo|10;H|01|6|six|NULL;H|03|5|Pap|20;H|03|6|Six of 03|6;H|S2|5|Braai|30;L|01|5|S1|2;L|01|5|S2|1;"
     "L|03|5|S8|3;L|S2|5|S7|4"},
    {"ComboDelete",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description) VALUES ('A','S2',5,'Braai');"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode) VALUES ('A','S2',5,'S7');",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description) VALUES ('A','03',5,'Pap');"
     "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode) VALUES ('A','03',5,'S8');",
     "H|01|6;H|S2|5;L|S2|5", "H|01|6;H|03|5;H|S2|5;L|03|5;L|S2|5"},
    {"ComboNumberNotWhole", "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','S2',5);",
     "INSERT INTO STKComboHdr (CO, Branch, ComboNo) VALUES ('A','03',5);", "01|5;S2|5", "01|5;03|5;S2|5"},
};

// GoogleTest finds this overload through the namespace of CopyCase and prints the case name in its
// messages. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// On a sharing site (stock and debtors under other branches; two stores on
// those branches) every copy reads the rows the trigger names at head
// office, its branch's, and writes them under that branch in the store; the
// rows of kBesideTheStore come through whole.
class CopyCaseTest : public SiteCaseTest<CopyTest, CopyCase> {
 protected:
  // The case's entry of kBesideTheStore on a sharing site, else nullptr.
  static const BesideTheStore* Beside() {
    // With nullptr the other helpers fall back together: Expected returns the plain text,
    // ResetStore adds no rows and BesideRows returns an empty list.
    if (!Shared()) return nullptr;
    // The names are C strings from two tables, so one side is made a std::string to compare the
    // characters and not the addresses.
    for (const BesideTheStore& s : kBesideTheStore)
      if (std::string(s.name) == GetParam().name) return &s;
    return nullptr;
  }
  // The store rows expected after the copy.
  static std::string Expected() {
    if (!Beside()) return GetParam().expected;
    // Has to make the same choice as ResetStore, which adds the other store's rows on the site of
    // two stores. If the two disagreed, the query would return rows that the expected text lacks.
    return TwoStores() ? Beside()->two_stores : Beside()->shared;
  }
  void SetUp() override {
    SiteCaseTest::SetUp();
    // The base SetUp comes first because store_db is used below. A skipped test stops here, and so
    // does a site that shares nothing, which needs no further setup.
    if (IsSkipped() || !Shared()) return;
    // The flag asks for the second store as well. This runs once per test, and ResetStore later
    // replaces only the rows of the case's own tables.
    ASSERT_TRUE(ShareStockAndDebtors(store_db, TwoStores()));
  }
  // Puts the store back to the state before the copy. The sweeps call it before every round, so it
  // must give the same rows however the previous round ended.
  void ResetStore() {
    const CopyCase& c = GetParam();
    std::string clear;
    // The list "STKComboHdr,STKComboDet" becomes "DELETE FROM STKComboHdr;DELETE FROM
    // STKComboDet;". The deletes have no WHERE, so rows of other companies and branches go as well
    // and are put back by the inserts that follow.
    for (const std::string& table : Split(c.clear)) clear += "DELETE FROM " + table + ";";
    std::string beside;
    if (Beside()) beside = std::string(Beside()->older) + (TwoStores() ? Beside()->other_store : "");
    // The deletes must stand first in the batch; behind the inserts they would empty the tables
    // again.
    Exec(store_db, clear + c.store + beside);
  }
  // Every column of the rows of kBesideTheStore (the store rows of the case's
  // tables under other branches than the trigger's), one text per row, sorted.
  std::vector<std::string> BesideRows() {
    std::vector<std::string> rows;
    // Returning early also keeps the Branch filter below away from the cases whose tables are
    // written without a branch, such as STKCategory0 or GLGCBTxTp.
    if (!Beside()) return rows;
    // Reads whole rows and not just the columns of the case's query, so a change in a column the
    // query leaves out, such as MaxCust of the Combo case, is noticed too. The table name in front
    // keeps equal-looking rows of two tables apart.
    for (const std::string& table : Split(GetParam().clear))
      for (const std::string& row : Split(StoreRows("SELECT * FROM " + table + " WHERE Branch <> '01'"), ';'))
        rows.push_back(table + ": " + row);
    // The SELECT has no ORDER BY, so the rows are sorted here to make the lists from before and
    // after the copy comparable.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The case's definition (nullptr: none), with head office's rows of the
  // case in place, their source rows varied and the store reset.
  const CopyDef* PrepareCase() {
    const CopyCase& c = GetParam();
    const CopyDef* def = DefinitionOf(MasterCopyDefs(), c.handler);
    // Returned before anything is written. The tests assert on the result at once, since the check
    // classes they build next take the definition by dereferencing it.
    if (!def) return nullptr;
    // Tests for an empty text, not for a null pointer: cases with nothing at head office give "".
    if (*c.hq) Exec(hq_db, c.hq);
    // Works on rows already in place, so it follows the insert. The tests still compare with
    // Expected afterwards, so whatever it varies must not show in the columns that the case's
    // query returns.
    VarySourceRows(*def, std::string(c.hq) + c.query);
    ResetStore();
    return def;
  }
  // Cuts a text at a separator and drops empty pieces, so an empty text gives an empty list and a
  // trailing separator adds nothing. Spaces are kept as they are.
  static std::vector<std::string> Split(const std::string& list, char apart = ',') {
    std::vector<std::string> out;
    size_t i = 0;
    // For "STKDept,STKSubDept" the comma is at 7, which gives the first name, and i becomes 8. No
    // further comma is found, so end is the length 18, the second name is taken and i becomes 19,
    // which ends the loop.
    while (i <= list.size()) {
      size_t end = list.find(apart, i);
      if (end == std::string::npos) end = list.size();
      if (end > i) out.push_back(list.substr(i, end - i));
      // Steps over the separator. After the last piece this lands one past the length, and without
      // that step the loop condition would hold forever.
      i = end + 1;
    }
    return out;
  }
};

// Follows a trigger the whole way: a row stored at head office, the pass that picks it up, the
// answer written back to that row, and the rows left in the store.
TEST_P(CopyCaseTest, ThroughTheHeadOfficePass) {
  const CopyCase& c = GetParam();
  const CopyDef* def = PrepareCase();
  ASSERT_NE(def, nullptr);
  WholeRowCheck whole(*def);
  // Taken after PrepareCase and before the pass, so that it sees the store as the copy will find
  // it.
  whole.Before();
  const std::vector<std::string> beside = BesideRows();
  // Guards the later comparison: with an entry for this case there must be rows to compare, and
  // without one there must be none. Two empty lists would otherwise agree and prove nothing.
  EXPECT_EQ(beside.empty(), !Beside());
  // Must come before TriggerRowOf, which builds the stored row from the RemoteTrigger that is
  // filled here.
  SetTrigger(c.txtp, c.keys);
  int64_t id = InsertTrigger(HeadOfficeDB(), TriggerRowOf(c.txtp, RemoteTrigger));

  ProcessRemoteTriggers();

  StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
  // A finished row is answered "9" and a refused one "2". The return message is added to the
  // output because it tells why a copy was refused.
  EXPECT_EQ(t.Status, c.ok ? "9" : "2") << t.ReturnMsg;
  EXPECT_EQ(StoreRows(c.query), Expected());
  EXPECT_EQ(BesideRows(), beside);
  // Both memos are shared globals, so text left in them would outlast this pass. They must be
  // empty after refused copies too.
  EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty());
  // The pass has run since the first call, so the trigger is set once more and ExpectCopied works
  // from the case's own keys, whatever the pass left in it.
  SetTrigger(c.txtp, c.keys);
  // A refused case is left out because it has no copied rows to compare; its store rows were
  // already checked against Expected.
  if (c.ok) whole.ExpectCopied();
}

// Rows of the store under another company, branch, item or document than
// the trigger's, each differing from what the copy's keys find in one key
// column, come through the copy whole.
TEST_P(CopyCaseTest, NeighbourRowsComeThroughWhole) {
  const CopyCase& c = GetParam();
  const CopyDef* def = PrepareCase();
  ASSERT_NE(def, nullptr);
  // The neighbours are built around the keys of this trigger, each differing in one key column, so
  // the trigger has to be set before they are seeded.
  SetTrigger(c.txtp, c.keys);
  NeighbourRows neighbours(*def);
  // Comes after PrepareCase, whose ResetStore empties the case's tables and would delete the
  // seeded rows again.
  neighbours.Seed();
  const int64_t id = InsertTrigger(HeadOfficeDB(), TriggerRowOf(c.txtp, RemoteTrigger));

  ProcessRemoteTriggers();

  // Only the answer is checked here, not the case's query: many queries have no filter and could
  // return the seeded rows, which Expected does not contain.
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), id).Status, c.ok ? "9" : "2");
  // Checked for refused copies as well, since a copy that ends in "2" may still have deleted rows.
  neighbours.ExpectUntouched();
}

// Lock waits and lost links on each connection, through the head-office pass:
// the row stays open, or is answered as a clean pass answers it; the store
// holds its old rows or the new ones; the next clean pass finishes the row.
TEST_P(CopyCaseTest, OutagesNeverFailTheRow) {
  const CopyCase& c = GetParam();
  // Done once and outside setup. The sweep repeats setup for every round, and inserting the
  // head-office rows each time would duplicate them.
  if (*c.hq) Exec(hq_db, c.hq);
  // Captured by reference: each setup inserts a new trigger row and stores its id here, and the
  // checks read the answer of that row.
  int64_t id = 0;
  auto setup = [&] {
    // The round before may have ended with a lost link, so the connections are restored before any
    // statement of the new round.
    ReconnectClosed();
    // Removes the trigger of the round before. If it were still open, the next pass would work on
    // it as well and use up database calls that belong to this round.
    HeadOfficeDB().ExecuteBatch("DELETE FROM SvrTrig");
    ResetStore();
    SetTrigger(c.txtp, c.keys);
    id = InsertTrigger(HeadOfficeDB(), TriggerRowOf(c.txtp, RemoteTrigger));
  };
  setup();
  // Read between setup and the pass: these are the old rows a round may still show when the outage
  // struck before the copy was stored.
  const std::string before = StoreRows(c.query);
  ProcessRemoteTriggers();
  // The pass without faults sets the measure: every answered round below must show the same status
  // and return message as this one.
  const StoredTrigger clean = ReadTrigger(HeadOfficeDB(), id);
  ASSERT_EQ(clean.Status, c.ok ? "9" : "2");

  for (const NamedFault& fault : FaultKinds()) {
    // The promise that a row is never failed is made for outages only, so the other kinds of fault
    // are passed over here.
    if (!IsOutagePlan(fault.plan)) continue;
    SCOPED_TRACE(fault.name);
    // Each round runs setup, then one pass with a fault at some database call, then the checks
    // below.
    SweepDatabaseFaults(
        setup, [] { ProcessRemoteTriggers(); },
        [&](int64_t) {
          // The fault may have closed the very connections that the checks read through.
          ReconnectClosed();
          StoredTrigger t = ReadTrigger(HeadOfficeDB(), id);
          const std::string now = StoreRows(c.query);
          // Still open. The new rows are allowed here too, because the link can break after the
          // store was written but before the answer reached head office. A half-written store
          // matches neither text.
          if (t.Status == "0") {
            EXPECT_TRUE(now == before || now == Expected()) << now;
          } else {
            // Once answered, the row must look as if no outage had happened. Status "2" therefore
            // passes only for a case that is refused in a clean pass too, and the store must
            // already hold the final rows.
            EXPECT_EQ(t.Status, clean.Status);
            EXPECT_EQ(t.ReturnMsg, clean.ReturnMsg);
            EXPECT_EQ(now, Expected());
          }
          // A second pass over the same row. If the row is still open, it is worked again,
          // possibly over rows that the first pass had already stored, so repeating a copy must
          // give the same result. If it was answered, nothing may change.
          ProcessRemoteTriggers();
          t = ReadTrigger(HeadOfficeDB(), id);
          EXPECT_EQ(t.Status, clean.Status);
          EXPECT_EQ(StoreRows(c.query), Expected());
        },
        1000, fault.plan);
  }
}

// Calls the handler directly, without a trigger row at head office or a pass, so its return value
// alone tells whether the copy claims success. That claim is then held against the store rows.
TEST_P(CopyCaseTest, AFailedCopyLeavesTheStoreAsItWas) {
  const CopyCase& c = GetParam();
  if (*c.hq) Exec(hq_db, c.hq);
  ResetStore();
  // The rows that each failed round is compared with; ResetStore recreates the same ones before
  // every round.
  const std::string before = StoreRows(c.query);
  bool ok = false;
  // Here no fault plan is passed, unlike the outage test above. Both the rows and the trigger are
  // set again for each round, because the handler may have changed either.
  SweepDatabaseFaults(
      [&] {
        ResetStore();
        SetTrigger(c.txtp, c.keys);
      },
      [&] { ok = Call(c.handler); },
      [&](int64_t) {
        std::string now = StoreRows(c.query);
        // Success may only be reported with the complete new rows in place, even when a fault
        // struck on the way.
        if (ok) {
          EXPECT_EQ(now, Expected());
        } else if (c.ok) {
          // The case would succeed without a fault, so the failure came from the fault, and none
          // of the deletes or inserts may remain. For Combo that means the old header and line S9
          // are still there, not an emptied combo.
          EXPECT_EQ(now, before);
        } else {  // a failing case: its own outcome, or untouched when the fault came first
          // The barcode case shows why both are allowed: by itself it fails with S1's barcode
          // removed, while an early fault leaves that barcode in place.
          EXPECT_TRUE(now == Expected() || now == before) << now;
        }
      });
  // Holds the result of the last round, which must be one that no fault spoiled: if the sweep
  // stopped too early, a good case would still show false here.
  EXPECT_EQ(ok, c.ok);
}

// A new entry in kCases is picked up by all four tests above without further code. It needs an
// entry in kBesideTheStore only if rows of other branches should be watched.
INSTANTIATE_TEST_SUITE_P(Copies, CopyCaseTest, OnEverySite(kCases), EngineCaseName());

}  // namespace
}  // namespace tarvo::test
