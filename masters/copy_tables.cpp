/*
 * Builds, once per process, the list of copy definitions that the engine in masters/copy_engine.h
 * interprets; building it reads and writes no database. Column lists and condition templates go
 * into family builders, which return a CopyDef with the texts and rules its family shares, and the
 * group functions then adjust single fields. BuildDefs joins the groups and MasterCopyDefs hands
 * out the finished list. Inserts and conditional deletes name their source by its position in the
 * reads list, so reordering reads means renumbering them too.
 */
#include "masters/copy_tables.h"

#include "core/copy/copy_notes.h"
#include "core/globals.h"

namespace tarvo {

namespace {

// ---- insert column lists ------------------------------------------------------------

constexpr const char* kSTKCategory0Cols =
    "[CO], [Category0], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [GLAccNo]:i, "
    "[GLSubAccNo]:i, [GLPostGroupCode], [OnlineID]:i";
// Without a mark a column is read as text, so NULL reaches the store as '' and the value is
// quoted. That holds for this list and the three category lists after it; the list above marks its
// ledger numbers :i, which turns NULL into 0.
constexpr const char* kSTKCategory1Cols =
    "CO, Category1, Description, FoodLink, DeptCode, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKCategory2Cols = "CO, Category2, Description, Category1, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKCategory3Cols = "CO, Category3, Description, Category2, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKCategory4Cols = "CO, Category4, Description, Category3, DTODate, DTOTime, DTOUser, DTOMacID";
// Defgp is marked :f, so an empty percentage arrives in the store as 0 and not as NULL.
constexpr const char* kSTKDeptCols =
    "[CO], [DeptCode], [Description], [Defgp]:f, [Pricerounding], [DTODate], [DTOTime], [DTOUser], "
    "[DTOMacID]";
constexpr const char* kSTKSubDeptCols =
    "[CO], [DeptCode], [Subdept], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kSTKPackCols =
    "[CO], [PackSize], [Description], [Units]:f, [Prefix], [Suffix], [DTODate], [DTOTime], [DTOUser], "
    "[DTOMacID], [DescPrefix], [DescSuffix]";
constexpr const char* kSTKPropertyCols = "[CO], [PropNo]:i, [PropCode], [PropDescription]";
constexpr const char* kSTKVariantCols = "CO, VariantCode, Description, DTODate, DTOTime, DToUser, DTOMacID";
constexpr const char* kSTKBrandsCols = "[CO], [BrandID], [ParentID], [BrandName]";
constexpr const char* kSTKUOMUnitsCols = "[CO], [UnitID], [UnitName], [MinDecimals]:i, [MaxDecimals]:i";
constexpr const char* kSTKUOMConversionCols = "[CO], [ConversionID], [FromUnitID], [ToUnitID], [ConversionRate]:f";
// Returnable is the one :b column here: it is written as -1 or 0 without quotes, and NULL counts
// as false.
constexpr const char* kSTKUOMContainerCols =
    "[CO], [ContainerID], [Material], [Name], [Returnable]:b, [Size]:f, [UnitOfMeasurement]";
constexpr const char* kSTKUOMPackageCols =
    "[CO], [PackageID], [Count]:i, [ItemCount]:i, [Name], [Pack], [Size]:f, [UnitOfMeasurement]";
// Source and OnlineRange are constants: the store's row gets G and N whatever the head-office row
// holds in those columns. The other columns come from the row that was read.
constexpr const char* kSTKCprHdrCols =
    "CO, Branch, CprNo, Description, FromDate, ToDate, CprType, Scale, PriceRule, VIPProgressLevel, "
    "DTODate, DTOTime, DTOUser, DTOMacID, Source='G', OnlineRange='N', Status, PromoColour";
// The mark belongs to the list and not to the column name: Units is a whole number here but a
// float in the pack-size and alternative-supplier lists. Check the list of the table in hand
// before copying a mark from another one.
constexpr const char* kSTKCprDetCols =
    "CO, Branch, CprNo, StockCode, LinkCode, Description1, FromQty:f, ToQty:f, PrCode, DiscountPerc:f, "
    "PriceExcl:f, PriceIncl:f, MinBuy:f, MaxQty:f, FreeStockCode, FreeLinkCode, FreeDescription1, "
    "FreeQty:f, FreePer:f, LastCostExcl:f, LastCostIncl:f, AvgCostExcl:f, AvgCostIncl:f, BuyCostExcl:f, "
    "BuyCostIncl:f, RebAmnt:f, SalesQty:f, SalesExcl:f, SalesIncl:f, SalesCostExcl:f, SalesProfit:f, "
    "SalesVAT:f, SalesRebate:f, PageNo:i, SpotNo, ScaleRange, Units:i, VATCode, ProductionDate, "
    "DealRangeDays:i, LoyaltyPnts:i, PriceDiscount:f, VoucherDiscount:f, SpifPromo, SpifAmount:f, "
    "SellBelowCost, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKCprDebCols = "CO, Branch, CprNo, Account, Name, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKCprVIPCatsCols =
    "CO, Branch, CPRNo, VIPCatCode, Description, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKComboHdrCols =
    "CO, Branch, ComboNo:i, Description, FromDate, ToDate, SellExcl:f, SellIncl:f, CostExcl:f, CostIncl:f, "
    "DefSellExcl:f, DefSellIncl:f, MaxCust:i, Status, CostOverride, PromoColour, DTODate, DTOTime, DTOUser, "
    "DTOMacID";
constexpr const char* kSTKComboDetCols =
    "CO, Branch, ComboNo:i, StockCode, LinkCode, VariantCode, Description, Quantity:f, CostExcl:f, "
    "CostIncl:f, TotCostExcl:f, TotCostIncl:f, PercOfTotal:f, SellExcl:f, SellIncl:f, TotalExcl:f, "
    "TotalIncl:f, DefSellExcl:f, DefSellIncl:f, CostOverride, OverCostExcl:f, OverCostIncl:f, DTODate, "
    "DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKVarPromHdrCols =
    "CO, Branch, VarPromNo:i, Description, FromDate, ToDate, VIPProgressLevel, PromoColour, DTODate, "
    "DTOTime, DTOUser, DTOMacID, VarPromType";
constexpr const char* kSTKVarPromDetCols =
    "CO, Branch, VarPromNo:i, VariantCode, FromQty:f, ToQty:f, PriceCode, Excl:f, Incl:f, VATCode";
// RebateNo is written as quoted digits, so a row numbered 7 is inserted as '7'. The rebate lists
// that follow carry the same column with the same mark, which keeps the tables of one agreement
// joined by equal values.
constexpr const char* kCRDRebateMstCols =
    "CO, Account, SubAccount, RebateNo:i, Description, FromDate, ToDate, Status, DTODate, DTOTime, DTOUser, "
    "DTOMacID";
constexpr const char* kCRDRebateDetCols =
    "CO, Account, SubAccount, RebateNo:i, SeqNo:i, FromDate, ToDate, RebateCode, Description, RebatePerc:f, "
    "RebateValue:f, ValueType, RebateType, Costed, ClaimMethod, ClaimFreq, ApplyDiscount, Settlement, "
    "ProfitCalc, Product, Department, InterCompEx, Ranged, BCUse, BuyGroupAcc, CostedToRebate, DTODate, "
    "DTOTime, DTOUser, DTOMacID";
constexpr const char* kCRDRebateDeptCols =
    "CO, Account, RebateNo:i, SeqNo:i, DeptCode, Description, RebatePerc:f, RebateValue:f, ValueType, "
    "DTODate, DTOTime, DTOUser, DTOMacID";
// Branch is taken from each row and is not part of the rebate's read condition, so one copy can
// bring rows of several branches.
constexpr const char* kCRDRebateBrchCols =
    "CO, Account, Branch, SeqNo:i, RebateNo:i, RebateCode, InterCompEx, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kCRDRebateProdCols =
    "CO, Account, RebateNo:i, SeqNo:i, StockCode, LinkCode, Description1, RebatePerc:f, RebateValue:f, "
    "ValueType, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kCRDRebateScaleCols =
    "CO, Account, RebateNo:i, SeqNo:i, FromAmount:f, ToValue:f, RebatePerc:f, RebateValue:f, ValueType, "
    "DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kSTKAltBarcodesCols =
    "[CO], [Branch], [StockCode], [LinkCode], [Barcode], [Description1], [DTODate], [DTOTime], [DTOUser], "
    "[DTOMacID]";
constexpr const char* kSTKQuickScanCols =
    "[CO], [Branch], [ButtonSeq]:i, [StockCode], [LinkCode], [Description1], [ShortName], [ImageIndex]:i, "
    "[Quantity]:f, [SplitCode]:i";
// CO and Branch come from the trigger, not from the row. The read condition of this copy compares
// the same two keys, so a row is stored under the company and branch it was selected by.
constexpr const char* kSTKAltSuppliersCols =
    "[CO]=@CO, [Branch]=@Branch, [StockCode], [LinkCode], [Account], [Name], [SuppCode], [Units]:f, "
    "[PackSize], [PackCase]:f, [CasePall]:f, [ReOrderType], [PinRuleCode], [DTODate], [DTOTime], [DTOUser], "
    "[DTOMacID]";
constexpr const char* kSTKAltStockCodesCols =
    "[CO], [Branch], [StockCode], [LinkCode], [AltStockCode], [AltLinkCode], [Description1], [DTODate], "
    "[DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kSTKMstAssItemsCols =
    "[CO], [Branch], [StockCode], [LinkCode], [AssStockCode], [AssLinkCode], [AssDescription1], "
    "[OEMNumber], [OEMBrand], [EANNumber]";
constexpr const char* kSTKBOMHdrCols =
    "[CO], [Branch], [BOMCode], [Description], [StockCode], [Description1], [TotalQty]:f, [TotalWeight]:f, "
    "[TotalCostExcl]:f, [TotalCostIncl]:f";
constexpr const char* kSTKBOMDetCols =
    "[CO], [Branch], [BOMCode], [StockCode], [LinkCode], [Description1], [Quantity]:f, [Weight]:f";
constexpr const char* kCRDCategoryCols = "[CO], [Category], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kCRDGroupsCols = "[CO], [GroupCode], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kCRDClaimRsnCols =
    "[CO], [ClaimCode], [Description], [ShortName], [UpdateStockValue], [UpdateRebate], [GLAcNo], "
    "[PriceDifference], [ExGLAcNo], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [OtherIncome], "
    "[SettlementDisc], [TallyClaim], [GLSubAccNo]:i";
constexpr const char* kCRDRebateCodeCols =
    "[CO], [RebateCode], [Description], [ShortName], [RebateType], [ClaimCode], [GLAcNo], [DTODate], "
    "[DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kCRDContactsCols =
    "[CO], [Branch], [Account], [ContactName], [Designation], [Telephone], [Cellphone], [Fax], [EMail], "
    "[DTODate], [DTOTime], [DTOUser], [DTOMacID]";
// A name listed here must exist in the row read from head office as well as in the store's table:
// the engine raises an error for a missing source column before anything is written. Add a column
// to both databases before adding it here.
constexpr const char* kCRDMasterCols =
    "[CO], [Branch], [Account], [Name], [BusAddress1], [BusAddress2], [BusAddress3], [BusAddress4], "
    "[BusPostCode], [PostAddress1], [PostAddress2], [PostAddress3], [PostAddress4], [PostCode], "
    "[Telephone], [Telephone2], [Fax], [CellPhone], [EMail], [Contact], [BillToAccount], [CRLimit]:f, "
    "[SuppAcc], [Currency], [Reason], [AccountType], [Category], [GroupCode], [PartialOrders], "
    "[MonthEnd]:f, [Trade], [GLNo], [PayMthd], [Balance]:f, [CommsMthd], [DeliveryBalance]:f, "
    "[GRVCredPost], [GRVDocType], [GRVVATInd], [BankName], [BankBranchName], [BankBranchCode], [BankAccNo], "
    "[BankAccName], [Notepad], [CreateDate], [CreateTime], [CreateUser], [CreateMacID], [DTODate], "
    "[DTOTime], [DTOUser], [DTOMacID], [MainAccount], [PurCardRule], [VATNumber], [Status], [VATIndicator], "
    "[Category2], [TermCode], [TermFromValue]:f, [TermFromType], [TermFrom], [TermDiscount]:f, "
    "[StockTakeDate], [Buyer], [CalMonth], [DCSupplier], [DestCO], [DestBranch], [DebAccount], "
    "[CRDselItems], [AllowReturns], [Version], [BCAdjFactor]:f, [BCAdjFrom], [BCAdjTo], [BCPriceIncr], "
    "[Simplifier], [QuentaAccNo], [Exterm01]:i, [Exterm02]:i, [Exterm03]:i, [Exterm04]:i, [Exterm05]:i, "
    "[Exterm06]:i, [Exterm07]:i, [Exterm08]:i, [Exterm09]:i, [Exterm10]:i, [Exterm11]:i, [Exterm12]:i, "
    "[CorvalaAccNo], [DefaultGP]:f, [BankAuth], [BankUpdBy], [BankAuthBy], [Admin], [CrossOrder], "
    "[OrderMandatory], [GRVProcess], [GRVVATCalc], [BuyGroupAccNo], [BEE], [BEEScore], [BEEExpDate], "
    "[GRVAutoGLog], [CORegNo], [SimplifierSign], [SimplifierPerc]:f, [HoldingAccount], [QRZVendorCode], "
    "[Consolidate]";
constexpr const char* kGLGAccCategoryCols =
    "CO, AccType, GLCategory, Description, DisplaySeq:i, FromAccount:i, ToAccount:i";
constexpr const char* kGLGAccMasterCols = "CO, GLAccNo:i, AccType, GLCategory, Description, AllowJnls";
constexpr const char* kGLGCalendarCols = "CO, GLYear:i, FromAP:i, ToAP:i";
// There is no CO column: this table is copied as a whole, with an empty condition, and not by
// company.
constexpr const char* kGLGCBTxTpCols = "TxTp, Description, DrCr, VATInd";
constexpr const char* kGLGCostCenterMasterCols = "CO, CostCenter, Description, DTODate, DTOTime, DTOUser, DTOMacID";
constexpr const char* kGLGTxTpLinksCols = "CO, ModCode, TxTp, GLAccNo:i, DrCr, AmountType";

// ---- texts ------------------------------------------------------------------------

using namespace copy_notes;

// The engine replaces {CO} with a quoted SQL literal, so company 01 gives WHERE CO = '01'. Do not
// put quotes around the key in a template.
constexpr const char* kByCO = "WHERE CO = {CO}";
constexpr const char* kByCOBracketed = "WHERE [CO] = {CO}";

// ---- families -------------------------------------------------------------------------

// Read, delete, insert on one table with the frame's texts.
CopyDef Frame(std::string type, std::string handler, std::string contract, const std::string& table,
              const std::string& where, std::string columns, const std::string& insert_table = "") {
  // One condition serves both the read and the delete, so the rows removed from the store are the
  // ones the read selects at head office. The callers change single fields of the returned
  // definition afterwards.
  CopyDef d;
  d.type = std::move(type);
  d.handler = std::move(handler);
  d.contract = std::move(contract);
  // The read keeps the default minimum of one row, so an empty head-office table fails the copy
  // and the store's rows stay.
  d.sources.reads = {{.table = table, .where = where}};
  d.sources.read_error = {LR(kReadError)};
  // These notes follow a read that failed either way, so a database error gives the read_error
  // text and then this one, while an empty source gives this one alone.
  d.sources.on_read_failed = {LR(kNotFound)};
  d.writes.deletes = {{.table = table, .where = where}};
  // Insert 0 takes its rows from read 0, the single source of this family.
  d.writes.inserts = {{.table = insert_table.empty() ? table : insert_table, .read = 0, .columns = std::move(columns)}};
  d.notes.on_delete_failed = {LR(kDeleteFailed)};
  d.notes.on_insert_failed = {LR(kAddFailed)};
  return d;
}

// The delete-first members: brands and units of measure. The store keeps its
// rows unless head office has some to replace them with.
CopyDef UnitsCopy(std::string type, std::string handler, const std::string& table, const std::string& order_column,
                  std::string columns, std::string read_error, const std::string& insert_table = "") {
  // Unlike Frame, this family sets no texts for a failed delete or insert; what remains then is
  // the error that StoreTransaction itself records and shows.
  CopyDef d;
  // This line has to stay above the next one: it still needs the text of type, which the move
  // there leaves unspecified.
  d.contract = type + ": replace " + table + " of CO (delete first)";
  d.type = std::move(type);
  d.handler = std::move(handler);
  d.keys.clear_return = true;
  // The order column is put in brackets here, so callers pass the bare name: BrandID becomes ORDER
  // BY [BrandID].
  d.sources.reads = {{.table = table, .where = kByCOBracketed, .order_by = "ORDER BY [" + order_column + "]"}};
  // Using read_empty instead of on_read_failed keeps the two cases apart: an empty source gives
  // this text and a database error gives the read_error text, not both.
  d.sources.read_empty = {LR(kNotFoundBare)};
  d.sources.read_error = {LR(std::move(read_error))};
  d.writes.deletes = {{.table = table, .where = kByCOBracketed}};
  // The bracketed or otherwise different spelling in insert_table affects the INSERT alone; the
  // read, the delete and the {Table} key keep the plain name.
  d.writes.inserts = {{.table = insert_table.empty() ? table : insert_table, .read = 0, .columns = std::move(columns)}};
  return d;
}

// Creditor masters: read, then the delete and the inserts, frame texts.
CopyDef CreditorCopy(std::string type, std::string handler, std::string contract, const std::string& table,
                     const std::string& where, std::string columns) {
  CopyDef d = Frame(std::move(type), std::move(handler), std::move(contract), table, where, std::move(columns));
  // This replaces the not-found note that Frame has just set; assigning a list drops its former
  // entries and does not add to them.
  d.sources.on_read_failed = {LR(kNotFoundBare)};
  return d;
}

// Keyed item copies: the head-office rows of one item replace the store's; a
// read error is logged with the item's keys (text_table names the table there).
CopyDef ItemCopy(std::string type, std::string handler, std::string contract, const std::string& table,
                 const std::string& where, std::string columns, const std::string& delete_where = "",
                 const std::string& text_table = "") {
  // The read and the delete may use conditions that are spelled differently. When delete_where is
  // left empty the read's condition serves for both; when it is given, it must select the same
  // item, or rows of other items would be lost.
  CopyDef d;
  d.type = std::move(type);
  d.handler = std::move(handler);
  d.contract = std::move(contract);
  d.sources.reads = {{.table = table, .where = where}};
  // text_table changes the error text and nothing else, so a different spelling there cannot
  // redirect the read, the delete or the insert.
  const std::string& named = text_table.empty() ? table : text_table;
  // The table name is built in now, while the names in braces stay in the text and are filled when
  // the copy runs.
  d.sources.read_error = {L("[{TxTp}] SQL Error Reading " + named + " : {StockCode}/{LinkCode}\r{Msg}")};
  d.sources.on_read_failed = {LR(kNotFoundItem)};
  d.writes.deletes = {{.table = table, .where = delete_where.empty() ? where : delete_where}};
  d.writes.inserts = {{.table = table, .read = 0, .columns = std::move(columns)}};
  return d;
}

// ---- the members ------------------------------------------------------------------------

std::vector<CopyDef> WholeTableCopies() {
  // The order of the entries is the order in which callers of MasterCopyDefs see them.
  std::vector<CopyDef> v;
  // Several types in this group differ in nothing but table and column list, so Frame supplies the
  // rest. A new table with the same behaviour needs one such line and a column list.
  v.push_back(Frame("STKC0", "svexa_stkc0_Process", "STKC0*: replace STKCategory0 of CO", "STKCategory0", kByCO,
                    kSTKCategory0Cols));
  v.push_back(Frame("STKC1", "svexa_stkc1_Process", "STKC1*: replace STKCategory1 of CO", "STKCategory1", kByCO,
                    kSTKCategory1Cols));
  v.push_back(Frame("STKC2", "svexa_stkc2_Process", "STKC2*: replace STKCategory2 of CO", "STKCategory2", kByCO,
                    kSTKCategory2Cols));
  v.push_back(Frame("STKC3", "svexa_stkc3_Process", "STKC3*: replace STKCategory3 of CO", "STKCategory3", kByCO,
                    kSTKCategory3Cols));
  v.push_back(Frame("STKC4", "svexa_stkc4_Process", "STKC4*: replace STKCategory4 of CO", "STKCategory4", kByCO,
                    kSTKCategory4Cols));

  {  // Departments with their sub-departments; no sub-departments is fine.
    // Built by hand because Frame handles one table, and here two tables have to change in the
    // same transaction.
    CopyDef d;
    d.type = "STKDEP";
    d.handler = "svexa_stkdep_Process";
    d.contract = "STKDEP: replace STKDept and STKSubDept of CO";
    // Only the department read must return rows. If it returns none the copy fails and both store
    // tables stay as they are, even if sub-departments exist at head office.
    d.sources.reads = {{.table = "STKDept", .where = kByCO}, {.table = "STKSubDept", .where = kByCO, .min_rows = 0}};
    d.sources.read_error = {L("[{TxTp}] SQL Error Reading {Table} : \r{Msg}")};
    d.sources.on_read_failed = {LR("[{TxTp}] - Department Source Data not Found")};
    // Neither delete depends on the row counts, so when head office has departments but no
    // sub-departments the store's sub-departments are still removed.
    d.writes.deletes = {{.table = "STKDept", .where = kByCO}, {.table = "STKSubDept", .where = kByCO}};
    // The read numbers follow the reads list above: 0 is the department table, 1 the
    // sub-department table. Swapping the reads without these numbers would insert rows into the
    // wrong table.
    d.writes.inserts = {{.table = "STKDept", .read = 0, .columns = kSTKDeptCols},
                        {.table = "STKSubDept", .read = 1, .columns = kSTKSubDeptCols}};
    v.push_back(std::move(d));
  }
  {  // Pack sizes: none at head office leaves the store as it is and succeeds.
    CopyDef d;
    d.type = "STKPS";
    d.handler = "svexa_stkps_Process";
    d.contract = "STKPS*: replace STKPack of CO; true without change when head office has none";
    d.sources.reads = {{.table = "STKPack", .where = kByCO}};
    d.sources.read_error = {L("SQL ERROR - Reading STKPack : {Msg}"), R("SQL Error Reading : STKPack\r{Msg}")};
    d.sources.on_read_failed = {LR(kNotFound)};
    // Without this an empty head-office table would be answered as a failure. With it the run ends
    // as a success before the delete, so the store keeps its pack sizes.
    d.sources.accept_empty = true;
    d.writes.deletes = {{.table = "STKPack", .where = kByCO}};
    d.writes.inserts = {{.table = "STKPack", .read = 0, .columns = kSTKPackCols}};
    d.notes.before_delete = {L("[{TxTp}] - Clearing Target Data")};
    // {Count} is the row count of the first source, so 12 pack sizes give "Adding New Target Data
    // : 12 Records".
    d.notes.before_insert = {L("[{TxTp}] - Adding New Target Data : {Count} Records ")};
    v.push_back(std::move(d));
  }
  {
    CopyDef d = Frame("STKPRP", "svexa_stkprp_Process", "STKPRP: replace STKProperty of CO", "STKProperty", kByCO,
                      kSTKPropertyCols);
    // The three assignments below replace Frame's general texts with ones that name the property
    // data; reading, deleting and inserting stay as Frame set them.
    d.sources.on_read_failed = {LR("[{TxTp}] - Stock Property Source Data not Found")};
    d.notes.on_delete_failed = {L("[{TxTp}] - Failed to delete old Stock Property data"),
                                R("[{TxTp}] - Failed to delete old  Stock Property data")};
    d.notes.on_insert_failed = {LR("[{TxTp}] - Failed to add  Stock Property data")};
    v.push_back(std::move(d));
  }
  {  // Variants: the delete only when the store holds some; inserts in parts.
    // The one definition here that looks at the store before composing its delete and that sets
    // its own insert part sizes.
    CopyDef d;
    d.type = "STKVR";
    d.handler = "svexa_stkvr_Process";
    d.contract = "STKVR*: replace STKVariant of CO (inserts in parts of 1000/999)";
    d.sources.reads = {{.table = "STKVariant", .where = kByCO}};
    d.sources.read_error = {L("Error - Reading STKVariant : {StockCode}")};
    d.sources.on_read_failed = {L(kNotFound)};
    // This read goes to the store, not to head office, and may be empty. If it fails, the error is
    // logged but the delete stays in the batch: deleting nothing does no harm, whereas skipping a
    // needed delete would put new rows beside the old ones.
    d.target_check.read = CopyRead{.table = "STKVariant",
                                   .where = kByCO,
                                   .min_rows = 0,
                                   .on_error = CopyNotes{L("SQL Error Reading : STKVariant \r{Msg}")}};
    // The delete is left out when the check finds no variants, and the copy then consists of
    // inserts alone.
    d.writes.deletes = {{.table = "STKVariant", .where = kByCO, .only_when_target = true}};
    d.writes.inserts = {{.table = "STKVariant", .read = 0, .columns = kSTKVariantCols}};
    // The first part takes 1000 inserts and each later one up to 999, so 2500 variants go as 1000,
    // 999 and 501. The parts share one transaction, so a failure in the last one also undoes the
    // first two.
    d.writes.first_chunk = 1000;
    d.writes.next_chunk = 999;
    v.push_back(std::move(d));
  }
  // The trailing arguments are the sort column, the column list and the read-error text; the
  // condition is by company for the whole family.
  v.push_back(UnitsCopy("STKBRD", "svexa_stkbrd_Process", "STKBrands", "BrandID", kSTKBrandsCols,
                        "SQL Error Reading {Table}: {Msg}"));
  v.push_back(UnitsCopy("STKUOM", "svexa_stkuom_Process", "STKUOMUnits", "UnitID", kSTKUOMUnitsCols,
                        "SQL Error Reading [STKUOMUnits] : {Msg}"));
  v.push_back(UnitsCopy("STKUMC", "svexa_stkumc_Process", "STKUOMConversion", "ConversionID", kSTKUOMConversionCols,
                        "SQL Error Reading {Table}: {Msg}"));
  // The last argument gives the INSERT the bracketed table name, while the read and the delete use
  // the plain one.
  v.push_back(UnitsCopy("STKPCT", "svexa_stkpct_Process", "STKUOMContainer", "ContainerID", kSTKUOMContainerCols,
                        "SQL Error Reading {Table}: {Msg}", "[STKUOMContainer]"));
  v.push_back(UnitsCopy("STKPKG", "svexa_stkpkg_Process", "STKUOMPackage", "PackageID", kSTKUOMPackageCols,
                        "SQL Error Reading {Table}: {Msg}"));
  return v;
}

// One table of a document download: read at head office under the
// document's condition, deleted and written in the store (the header, first
// in the list, writes its first row only).
struct DocTable {
  std::string table;
  std::string columns;
  // Sorts the head-office read and thereby the order of the inserts; left empty, the database
  // chooses the order.
  std::string order_by{};
  // Lets the document be copied without rows for this table. The store's old rows for it are still
  // deleted, so a list emptied at head office is emptied in the store as well.
  bool may_be_empty = false;
  // Lets the DELETE spell the table differently from the read; it must still be the same table, or
  // old rows would remain beside the new ones.
  std::string delete_table{};  // "" : table
  std::string insert_table{};  // "" : table
};

// Describes one kind of document for DocumentCopy, which turns it into a CopyDef. The fields that
// are left out fall back to the defaults given here.
struct DocCopy {
  std::string type, handler, contract;
  // Used unchanged for each table of the document, so each of them must have the columns it names.
  std::string where;           // the document's rows in every table
  std::string delete_where{};  // "" : where
  std::string noun;            // "[type] - Source <noun> Header/Details NOT Found : <DocNo>"
  std::string read_error;      // text of a read error ({Table}, {Msg})
  unsigned to = kToLog;        // where the read texts go
  // The position matters: entry 0 is treated as the header, for its not-found text and for writing
  // one row, and the later entries as details.
  std::vector<DocTable> tables;
  std::string till_account, till_text;  // offline-till sub-account and Description1
};

// A document download: the header and its lines replace the store's; type +
// "D" only deletes; offline-till rows of the document after a committed copy.
CopyDef DocumentCopy(const DocCopy& doc) {
  // Reads, deletes and inserts are filled together in the loop below, so entry i of each list
  // concerns the same table.
  CopyDef d;
  d.type = doc.type;
  d.handler = doc.handler;
  d.contract = doc.contract;
  // The type is compared exactly, so for STKXA the type STKXAD deletes and does nothing more,
  // while STKXA or STKXAA runs a full copy.
  d.sources.delete_only = doc.type + "D";
  d.sources.read_error = {{.text = doc.read_error, .to = doc.to}};
  // Binds to whichever text applies without copying it; doc outlives this call, so the reference
  // stays good throughout the loop.
  const std::string& del = doc.delete_where.empty() ? doc.where : doc.delete_where;
  for (size_t i = 0; i < doc.tables.size(); ++i) {
    const DocTable& t = doc.tables[i];
    // The u suffixes are needed: choosing between plain int values at run time and storing the
    // result in a size_t is a narrowing conversion, which braces do not allow.
    CopyRead r{.table = t.table, .where = doc.where, .order_by = t.order_by, .min_rows = t.may_be_empty ? 0u : 1u};
    const std::string part = i == 0 ? " Header" : " Details";
    // A table that may be empty cannot come up short, so it needs no text. For contract 123 an
    // empty first table gives "[STKXA] - Source Contract Header NOT Found : 123"; any later
    // required table says Details instead.
    if (!t.may_be_empty)
      r.on_empty = CopyNotes{{.text = "[{TxTp}] - Source " + doc.noun + part + " NOT Found : {DocNo}", .to = doc.to}};
    d.sources.reads.push_back(std::move(r));
    d.writes.deletes.push_back({.table = t.delete_table.empty() ? t.table : t.delete_table, .where = del});
    // .read = i ties the insert to the read pushed in this same pass. The header writes its first
    // row only, even if the condition matches more.
    d.writes.inserts.push_back({.table = t.insert_table.empty() ? t.table : t.insert_table,
                                .read = i,
                                .columns = t.columns,
                                .first_row_only = i == 0});
  }
  // login_company keeps its default of true, so the request does not take CO and Branch from the
  // trigger; the document number does come from it.
  d.finish.offline_tills = {.sub_account = doc.till_account, .doc_no = true, .description = doc.till_text};
  return d;
}

// The header and the price lines must exist at head office; the debtor and VIP category rows may
// be missing. All four tables are deleted in the store either way, so restrictions dropped at head
// office disappear there too. The delete condition is the read condition in another spelling. Read
// texts go to the log, the default of DocCopy.
CopyDef ContractPricing() {
  CopyDef d = DocumentCopy(
      {.type = "STKXA",
       .handler = "svexa_stkxa_Process",
       .contract = "STKXA*: range the contract promotion DocNo; STKXAD deletes; offline-till STKXAA rows",
       .where = "WHERE CO = {CO} AND Branch = {Branch} AND CprNo = {DocNo}",
       .delete_where = "WHERE CO = {CO} AND BRANCH = {Branch} AND CPRNO = {DocNo}",
       .noun = "Contract",
       .read_error = "SQL ERROR - Reading remote {Table} : {DocNo}",
       .tables = {{.table = "STKCprHdr", .columns = kSTKCprHdrCols, .delete_table = "STKCPRHDR"},
                  {.table = "STKCprDet",
                   .columns = kSTKCprDetCols,
                   .order_by = "ORDER BY StockCode, LinkCode",
                   .delete_table = "STKCPRDET"},
                  {.table = "STKCprDeb", .columns = kSTKCprDebCols, .may_be_empty = true, .delete_table = "STKCPRDEB"},
                  {.table = "STKCprVIPCats",
                   .columns = kSTKCprVIPCatsCols,
                   .may_be_empty = true,
                   .delete_table = "STKCPRVIPCats",
                   .insert_table = "STKCPRVIPCats"}},
       .till_account = "STKXAA",
       .till_text = "Range Contract Promotion"});
  // Added after the table's own not-found text, so an empty header or detail source leaves two log
  // entries.
  d.sources.on_read_failed = {L("[{TxTp}] - Source Data not Found : {StockCode}")};
  return d;
}

// Head office's combo of the trigger's branch replaces the store's copy under
// that branch: stores that share a stock branch keep a combo each.
CopyDef ComboPromotion() {
  // Both tables are selected by {DocNoInt}, which is why the key check set below belongs with this
  // condition. Read errors and not-found texts go to the log and to the return message.
  CopyDef d = DocumentCopy(
      {.type = "STKCX",
       .handler = "svexa_stkcx_Process",
       .contract = "STKCX*: range the combo promotion DocNo with its percentages; STKCXD deletes; offline-till STKCXA "
                   "rows",
       .where = "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [ComboNo] = {DocNoInt}",
       .noun = "Combo",
       .read_error = "SQL Error Reading {Table}: {Msg}",
       .to = kToLog | kToReturnMsg,
       .tables = {{.table = "STKComboHdr", .columns = kSTKComboHdrCols},
                  {.table = "STKComboDet",
                   .columns = kSTKComboDetCols,
                   .order_by = "ORDER BY [StockCode], [LinkCode]"}},
       .till_account = "STKCXA",
       .till_text = "Range Combo Promotion"});
  // The check comes before the first read: a DocNo such as 12A fails with the text below, and
  // neither database is touched.
  d.keys.whole_key = "DocNo";
  d.keys.on_bad_key = {LR("[{TxTp}] - Combo Number is not a whole number : {DocNo}")};
  // Empties the return message at the start, so a text left by an earlier run cannot be taken for
  // the result of this one.
  d.keys.clear_return = true;
  // Runs once the transaction has been committed, so it finds the new combo rows in the store. Its
  // result does not change the answer of the copy, and a rollback does not reach what it does.
  d.finish.after_commit = stkcx_AfterCommit;
  return d;
}

// Texts of failed reads go to the log and to VarPromErrorText, not to the return message. Header
// and lines must both exist at head office; otherwise the store keeps its present promotion.
CopyDef VariantPromotion() {
  CopyDef d = DocumentCopy({.type = "STKVX",
                            .handler = "svexa_stkvx_Process",
                            .contract = "STKVX*: range the variant promotion DocNo; STKVXD deletes; failure text in "
                                        "VarPromErrorText; offline-till STKVXA rows",
                            .where = "WHERE CO = {CO} AND Branch = {Branch} AND VarPromNo = {DocNo}",
                            .noun = "Variant Promo",
                            .read_error = "SQL Error Reading {Table} : {Msg}",
                            .to = kToLog | kToOwnText,
                            .tables = {{.table = "STKVarPromHdr", .columns = kSTKVarPromHdrCols},
                                       {.table = "STKVarPromDet", .columns = kSTKVarPromDetCols}},
                            .till_account = "STKVXA",
                            .till_text = "Range Variant Promotion"});
  // Stores the address of the global, not its text. The engine empties that string at the start of
  // a run and writes into it, so it holds the result of the latest run alone.
  d.own_text = &VarPromErrorText;
  // Both write stages share one text, so the reader of VarPromErrorText cannot tell from it
  // whether the delete or the insert failed.
  d.notes.on_delete_failed = d.notes.on_insert_failed = {O("SQL Error Writing Target Promo")};
  return d;
}

// Spelled out instead of going through DocumentCopy because it needs a statement between delete
// and insert, and a note that quotes the definition's own error text. The condition names no
// branch, so the agreement is replaced for the account as a whole.
CopyDef CreditorRebate() {
  constexpr const char* where = "WHERE CO = {CO} AND Account = {Account} AND RebateNo = {DocNoInt}";
  CopyDef d;
  d.type = "CRDRB";
  d.handler = "svexa_crdrb_Process";
  d.contract =
      "CRDRB*: copy rebate DocNo of creditor Account, closing its other agreements; CRDRBD deletes; detail in "
      "RebateErrorText";
  // With this type nothing but the deletes runs, so the account's other agreements keep their
  // status.
  d.sources.delete_only = "CRDRBD";
  d.own_text = &RebateErrorText;
  d.keys.whole_key = "DocNo";
  // The order of the two notes matters: the first fills the own text, and the second quotes it
  // through {Own}.
  d.keys.on_bad_key = {O("Rebate Number is not a whole number : [{Account}] - {DocNo}"),
                       LR("[{TxTp}] - Source Data not Found\r{Own}")};
  // The master and detail rows are required, the four other sources may be empty. Their positions,
  // 0 to 5, are what the inserts refer to; new sources are best added at the end.
  d.sources.reads = {
      {.table = "CRDRebateMst",
       .where = where,
       .on_empty = CopyNotes{O("Rebate Master Data NOT FOUND : [{Account}] - {DocNoInt}")}},
      {.table = "CRDRebateDet",
       .where = where,
       .order_by = "ORDER BY SeqNo",
       .on_empty = CopyNotes{O("Rebate Details NOT FOUND : [{Account}] - {DocNoInt}")}},
      {.table = "CRDRebateDept", .where = where, .order_by = "ORDER BY SeqNo, DeptCode", .min_rows = 0},
      {.table = "CRDRebateBrch", .where = where, .order_by = "ORDER BY SeqNo", .min_rows = 0},
      {.table = "CRDRebateProd", .where = where, .order_by = "ORDER BY SeqNo", .min_rows = 0},
      {.table = "CRDRebateScale", .where = where, .order_by = "ORDER BY SeqNo", .min_rows = 0},
  };
  d.sources.read_error = {LR("SQL Error Reading : {Table} \r{Msg}")};
  // After an empty required source {Own} holds the text set by that source's on_empty note. After
  // a database error nothing has filled it, so the second half of this text is blank.
  d.sources.on_read_failed = {LR("[{TxTp}] - Source Data not Found\r{Own}")};
  // The order differs from that of the reads, which does no harm here: these deletes are
  // unconditional and refer to no read number.
  d.writes.deletes = {{.table = "CRDRebateMst", .where = where},  {.table = "CRDRebateDet", .where = where},
                      {.table = "CRDRebateBrch", .where = where}, {.table = "CRDRebateDept", .where = where},
                      {.table = "CRDRebateProd", .where = where}, {.table = "CRDRebateScale", .where = where}};
  // Every other agreement of the account is closed (the downloaded one was deleted above).
  d.writes.before_insert = {"UPDATE CRDRebateMst SET Status = {=C} WHERE CO = {CO} AND Account = {Account}"};
  // These come after the closing update, so the new master row keeps the status it has at head
  // office. Were the update to run later, its condition, company and account, would match the new
  // row as well and close it.
  d.writes.inserts = {{.table = "CRDRebateMst", .read = 0, .columns = kCRDRebateMstCols, .first_row_only = true},
                      {.table = "CRDRebateDet", .read = 1, .columns = kCRDRebateDetCols},
                      {.table = "CRDRebateDept", .read = 2, .columns = kCRDRebateDeptCols},
                      {.table = "CRDRebateBrch", .read = 3, .columns = kCRDRebateBrchCols},
                      {.table = "CRDRebateProd", .read = 4, .columns = kCRDRebateProdCols},
                      {.table = "CRDRebateScale", .read = 5, .columns = kCRDRebateScaleCols}};
  d.notes.on_delete_failed = {LR(kDeleteFailed)};
  d.notes.on_insert_failed = {LR(kAddFailed)};
  return d;
}

std::vector<CopyDef> KeyedStockCopies() {
  // Shared by the copies below that replace the rows of a single stock item; the four keys come
  // from the trigger.
  constexpr const char* item =
      "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [StockCode] = {StockCode} AND [LinkCode] = {LinkCode}";
  std::vector<CopyDef> v;
  {  // Barcodes: none left at head office removes the store's (answered as failed).
    // The empty argument makes the delete use the read condition; the last one puts the upper-case
    // name into the read-error text only.
    CopyDef d = ItemCopy("STKAB", "svexa_stkab_Process",
                         "STKAB*: replace the alternative barcodes of StockCode/LinkCode; offline-till STKABA rows; "
                         "STKABC carries the barcode in Text1",
                         "STKAltBarcodes", item, kSTKAltBarcodesCols, "", "STKALTBARCODES");
    // A barcode removed at head office must also go from the store, so an empty source still runs
    // the delete. The answer is false all the same, and a caller cannot conclude from it that the
    // store is unchanged.
    d.sources.delete_on_empty = true;
    // The request carries the trigger's own CO and Branch, and the listed fields are copied from
    // the trigger unchanged.
    d.finish.offline_tills = {
        .sub_account = "STKABA", .login_company = false, .fields = {"StockCode", "LinkCode", "Description1"}};
    v.push_back(std::move(d));
  }
  {
    // Replaces the buttons of a whole branch at once: if head office has none for it, the copy
    // fails and the store keeps its buttons.
    CopyDef d = Frame("STKQS", "svexa_stkqs_Process",
                      "STKQS*: replace the quick-scan buttons of CO and Branch; offline-till STKQSA rows",
                      "STKQuickScan", "WHERE CO = {CO} AND Branch = {Branch}", kSTKQuickScanCols);
    d.finish.offline_tills = {.sub_account = "STKQSA"};
    v.push_back(std::move(d));
  }
  {
    // Selected by stock code without link code, so one run replaces the suppliers of all link
    // codes of that stock code. The two conditions differ in brackets only.
    CopyDef d = ItemCopy(
        "STKASA", "svexa_stkasa_Process",
        "STKASA: replace the alternative suppliers of StockCode; offline-till STKASA rows (Account, Text1 passed on)",
        "STKAltSuppliers", "WHERE CO = {CO} AND Branch = {Branch} AND StockCode = {StockCode}", kSTKAltSuppliersCols,
        "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [StockCode] = {StockCode}");
    d.finish.offline_tills = {
        .sub_account = "STKASA", .login_company = false, .fields = {"StockCode", "Description1", "Account", "Text1"}};
    v.push_back(std::move(d));
  }
  {  // Alternative stock codes: each link direction is replaced only when head office has rows for it.
    // The reverse direction: rows in which the trigger's item is the alternative and not the main
    // code.
    constexpr const char* to_item =
        "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [AltStockCode] = {StockCode} "
        "AND [AltLinkCode] = {LinkCode}";
    CopyDef d;
    d.type = "STKAST";
    d.handler = "svexa_stkast_Process";
    d.contract =
        "STKAST: replace the alternative stock codes of StockCode/LinkCode for the link directions head office has "
        "rows for";
    // Neither read needs rows, so on_read_failed below can be reached through a database error
    // only. If both are empty there is nothing to delete or insert, and the store stays as it is.
    d.sources.reads = {{.table = "STKAltStockCodes", .where = item, .min_rows = 0},
                       {.table = "STKAltStockCodes", .where = to_item, .min_rows = 0}};
    d.sources.read_error = {L("[{TxTp}] SQL Error Reading STKAltStockCodes : {StockCode}/{LinkCode}\r{Msg}", 2, 1)};
    d.sources.on_read_failed = {LR(kNotFoundItem)};
    // Each delete depends on the read of its own direction. With three rows in read 0 and none in
    // read 1, the first delete runs and the second is left out, so the store's reverse links stay.
    d.writes.deletes = {{.table = "STKAltStockCodes", .where = item, .only_when_rows = 0},
                        {.table = "STKAltStockCodes", .where = to_item, .only_when_rows = 1}};
    d.writes.inserts = {{.table = "STKAltStockCodes", .read = 0, .columns = kSTKAltStockCodesCols},
                        {.table = "STKAltStockCodes", .read = 1, .columns = kSTKAltStockCodesCols}};
    v.push_back(std::move(d));
  }
  // No note or option is changed here: an empty source fails the copy and leaves the store's
  // associated items alone.
  v.push_back(ItemCopy("STKASS", "svexa_stkass_Process", "STKASS: replace the associated items of StockCode/LinkCode",
                       "STKMstAssItems",
                       "WHERE CO = {CO} AND Branch = {Branch} AND StockCode = {StockCode} AND LinkCode = {LinkCode}",
                       kSTKMstAssItemsCols));
  {  // Bill of material: header and lines, both needed.
    // The trigger's LinkCode carries the bill's code in this copy. The header is matched on stock
    // code and bill code, the lines on bill code alone.
    constexpr const char* hdr =
        "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [StockCode] = {StockCode} AND [BOMCode] = {LinkCode}";
    constexpr const char* det = "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [BOMCode] = {LinkCode}";
    CopyDef d;
    d.type = "STKBOM";
    d.handler = "svexa_stkbom_Process";
    d.contract = "STKBOM: replace the bill of material StockCode/LinkCode (delete first)";
    d.keys.clear_return = true;
    // nolock is off for both reads, so they do not pick up rows that another head-office
    // transaction has not committed yet. Each read has its own error text, so no common read_error
    // is set.
    d.sources.reads = {{.table = "STKBOMHDR",
                        .where = hdr,
                        .nolock = false,
                        .on_error = CopyNotes{LR("SQL Error Reading STKBOMHDR: {Msg}")}},
                       {.table = "STKBOMDET",
                        .where = det,
                        .nolock = false,
                        .on_error = CopyNotes{LR("SQL Error Reading STKBOMDET: {Msg}")}}};
    // Applies to either read: a header without lines fails just like a missing header, and the
    // store's bill is kept.
    d.sources.read_empty = {LR(kNotFoundBare)};
    d.writes.deletes = {{.table = "STKBOMHDR", .where = hdr}, {.table = "STKBOMDet", .where = det}};
    d.writes.inserts = {{.table = "[STKBOMHdr]", .read = 0, .columns = kSTKBOMHdrCols},
                        {.table = "[STKBOMDet]", .read = 1, .columns = kSTKBOMDetCols}};
    v.push_back(std::move(d));
  }
  return v;
}

// CreditorCopy gives all of these the same sequence and texts; they differ in table, columns and
// condition. The first four replace a company's complete list, the last two the rows of one
// account.
std::vector<CopyDef> CreditorCopies() {
  // Branch is not part of the condition, so the account's rows of all branches in the company are
  // deleted and written again, each with the Branch it has at head office.
  constexpr const char* account = "WHERE CO = {CO} AND Account = {Account}";
  return {CreditorCopy("CRDCAT", "svexa_crdcat_Process", "CRDCAT: replace the creditor categories of CO", "CRDCategory",
                       kByCO, kCRDCategoryCols),
          CreditorCopy("CRDGRP", "svexa_crdgrp_Process", "CRDGRP: replace the creditor groups of CO", "CRDGroups",
                       kByCO, kCRDGroupsCols),
          CreditorCopy("CRDCLT", "svexa_crdclt_Process", "CRDCLT: replace the creditor claim reasons of CO",
                       "CRDClaimRsn", kByCO, kCRDClaimRsnCols),
          CreditorCopy("CRDREB", "svexa_crdreb_Process", "CRDREB: replace the creditor rebate codes of CO",
                       "CRDRebateCode", kByCO, kCRDRebateCodeCols),
          CreditorCopy("CRDACU", "svexa_crdacu_Process", "CRDACU: replace the additional contacts of creditor Account",
                       "CRDContacts", account, kCRDContactsCols),
          CreditorCopy("CRDMS", "svexa_crdms_Process", "CRDMS*: replace the creditor master Account", "CRDMaster",
                       account, kCRDMasterCols)};
}

// All of these use Frame unchanged. GLGCBT passes an empty condition, so its read and its delete
// cover the whole table, across companies. The minimum of one row protects it: an empty table at
// head office fails the copy before the delete is composed.
std::vector<CopyDef> LedgerCopies() {
  return {
      Frame("GLGCAT", "svexa_glgcat_Process", "GLGCAT: replace GLGAccCategory of CO", "GLGAccCategory", kByCO,
            kGLGAccCategoryCols),
      Frame("GLGACM", "svexa_glgacm_Process", "GLGACM: replace GLGAccMaster of CO", "GLGAccMaster", kByCO,
            kGLGAccMasterCols),
      Frame("GLGCAL", "svexa_glgcal_Process", "GLGCAL: replace GLGCalendar of CO", "GLGCalendar", kByCO,
            kGLGCalendarCols),
      Frame("GLGCBT", "svexa_glgcbt_Process", "GLGCBT: replace the whole cash-book transaction-type table GLGCBTxTp",
            "GLGCBTxTp", "", kGLGCBTxTpCols),
      Frame("GLGCCM", "svexa_glgccm_Process", "GLGCCM: replace GLGCostCenterMaster of CO", "GLGCostCenterMaster", kByCO,
            kGLGCostCenterMasterCols),
      Frame("GLGTGL", "svexa_glgtgl_Process", "GLGTGL: replace GLGTxTpLinks of CO", "GLGTxTpLinks", kByCO,
            kGLGTxTpLinksCols)};
}

// A new group function takes effect only when it is added here.
std::vector<CopyDef> BuildDefs() {
  std::vector<CopyDef> all;
  // Takes the vector by value, so the temporary that a group function returns can be emptied by
  // moving its definitions instead of copying their many strings.
  auto append = [&all](std::vector<CopyDef> v) {
    for (auto& d : v) all.push_back(std::move(d));
  };
  append(WholeTableCopies());
  all.push_back(ContractPricing());
  all.push_back(ComboPromotion());
  all.push_back(VariantPromotion());
  all.push_back(CreditorRebate());
  append(KeyedStockCopies());
  append(CreditorCopies());
  append(LedgerCopies());
  return all;
}

}  // namespace

// The list is built at the first call and shared by all later ones; C++ guarantees that this
// happens once even if threads call it together. The returned reference stays valid until the
// program ends its statics, so callers may keep pointers to single definitions. The list is const:
// changes belong in the builders above.
const std::vector<CopyDef>& MasterCopyDefs() {
  static const std::vector<CopyDef> defs = BuildDefs();
  return defs;
}

}  // namespace tarvo
