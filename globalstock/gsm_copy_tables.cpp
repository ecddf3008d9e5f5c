/*
 * Describes as data how the global stock tables are copied from head office to the store; no
 * database is touched here. A definition holds the reads, the store rows to delete, the inserts
 * and the failure texts, and its inserts and conditional deletes point to a read by its position.
 * The family functions fill in the usual shape of one read, one delete and one insert on one
 * table, and the member functions change what a table needs otherwise. GlobalStockCopyDefs joins
 * the results into one list for the copy engine.
 */
#include "globalstock/gsm_copy_tables.h"

#include <utility>

#include "core/copy/copy_notes.h"

namespace tarvo {

namespace {

// ---- insert column lists ------------------------------------------------------------

constexpr const char* kGSMAltBarcodesCols =
    "[StockCode], [LinkCode], [BarCode], [Description1], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kGSMDeptCols =
    "[DeptCode], [Description], [Defgp]:f, [Pricerounding], [DTODate], [DTOTime], [DTOUser], [DTOMacID], "
    "[GlsubAccNo]:i, [StockCodeseq]:i, [StockCodeprefix]";
constexpr const char* kGSMSubDeptCols =
    "[DeptCode], [Subdept], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
// The statistics columns of the categories start empty.
constexpr const char* kCategoryStats =
    "[ExtDate]='', [Exttime]='', [Itemcount]='0', [TotCostExcl]='0', [TotSalesExcl]='0', [TotRebates]='0'";
constexpr const char* kGSMPackCols =
    "[PackSize], [Description], [Units]:f, [DTODate], [DTOTime], [DTOUser], [DTOMacID], [Prefix], [Suffix], "
    "[Descprefix], [Descsuffix]";
// kCategoryStats cannot serve here, as it lacks TotQty, AvgCost and NettAvgCost. The fixed values
// take the place of head office's figures, so a copied variant starts with zero totals.
constexpr const char* kGSMVariantCols =
    "[VariantCode], [Description], [DTODate], [DTOTime], [DTOUser], [DTOMacID], [ExtDate]='', [ExtTime]='', "
    "[ItemCount]='0', [TotQty]='0', [TotCostExcl]='0', [TotNettCostExcl]='0', [AvgCost]='0', [NettAvgCost]='0'";
constexpr const char* kGSMAltSuppliersCols =
    "[StockCode], [LinkCode], [Account], [Name], [SuppCode], [Units]:f, [PackSize], [PackCase]:f, [CasePall]:f, "
    "[ReOrderType], [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kGSMAltStockCodesCols =
    "[StockCode], [LinkCode], [AltStockCode], [AltLinkCode], [Description1], [DTODate], [DTOTime], [DTOUser], "
    "[DTOMacID]";
constexpr const char* kGSMMstAssItemsCols =
    "[StockCode], [LinkCode], [AssStockCode], [AssLinkCode], [AssDescription1], [OEMNumber], [OEMBrand], "
    "[EANNumber]";
constexpr const char* kGSMBrandsCols = "[BrandID], [ParentID], [BrandName]";
constexpr const char* kGSMUOMUnitsCols = "[UnitID], [UnitName], [MinDecimals]:i, [MaxDecimals]:i";
constexpr const char* kGSMUOMConversionCols = "[ConversionID], [FromUnitID], [ToUnitID], [ConversionRate]:f";
constexpr const char* kGSMUOMContainerCols =
    "[ContainerID], [Material], [Name], [Returnable]:b, [Size]:f, [UnitOfMeasurement]";
constexpr const char* kGSMUOMPackageCols =
    "[PackageID], [Count]:i, [ItemCount]:i, [Name], [Pack], [Size]:f, [UnitOfMeasurement]";
constexpr const char* kGSMPriceCols =
    "[StockCode], [LinkCode], [PriceCode], [Description], [FromDate], [ToDate], [Excl]:f, [Incl]:f, [Mup]:f, "
    "[Gp]:f, [Discp]:f, [Discv]:f, [Maxdiscp]:f, [Maxdiscv]:f, [Mingp]:f, [Pricerule], [Rounding], "
    "[Defaultmup]:f, [Defaultgp]:f, [DTODate], [DTOTime], [DTOUser], [DTOMacID]";
constexpr const char* kSTKMstGLPostGroupCols =
    "[CO], [GroupCode], [Description], [SalesTaxable]:i, [SalesExempt]:i, [TradingStock]:i, [CostOfSales]:i, "
    "[StockAdjustment]:i, [GoodRecvNotInvoiced]:i";

// ---- texts ------------------------------------------------------------------------

using namespace copy_notes;

// A failed write says why: the batch's own text.
const CopyNotes kWriteFailed = {R("{LastError}")};

// ---- families -------------------------------------------------------------------------

// Rows of one global table found by `where` ("" : the whole table) replace
// the store's rows found by delete_where, in one transaction.
CopyDef GsmCopy(std::string type, std::string handler, std::string contract, const std::string& table,
                const std::string& where, const std::string& delete_where, std::string columns) {
  // Read and delete take separate conditions but must pick out the same rows: a wider delete would
  // lose store rows that the insert does not bring back, and a narrower one would leave old rows
  // beside the new. Callers go on to change reads[0], deletes[0] and inserts[0], so one of each
  // has to exist when this returns.
  CopyDef d;
  d.type = std::move(type);
  d.handler = std::move(handler);
  d.contract = std::move(contract);
  d.sources.reads = {{.table = table, .where = where}};
  d.writes.deletes = {{.table = table, .where = delete_where}};
  d.writes.inserts = {{.table = table, .read = 0, .columns = std::move(columns)}};
  return d;
}

// Whole-table copies with the frame's texts (the categories).
CopyDef GsmFrame(std::string type, std::string handler, const std::string& table, std::string columns) {
  // Built ahead of the call because type is moved there and C++ does not fix the order in which
  // arguments are evaluated; joined inside the call, the text could start from an emptied string.
  // STKC1 gives "STKC1*: replace the whole global GSMCategory1 table".
  std::string contract = type + "*: replace the whole global " + table + " table";
  CopyDef d = GsmCopy(std::move(type), std::move(handler), std::move(contract), table, "", "", std::move(columns));
  d.sources.read_error = {LR(kReadError)};
  d.sources.read_empty = {LR(kNotFound)};
  d.notes.on_delete_failed = {LR(kDeleteFailed)};
  d.notes.on_insert_failed = {LR(kAddFailed)};
  return d;
}

// The sub-masters of one item (barcodes, suppliers, associated items): an
// item head office has none of keeps the store's and fails.
CopyDef GsmItemCopy(std::string type, std::string handler, std::string contract, const std::string& table,
                    const std::string& where, const std::string& delete_where, std::string columns) {
  CopyDef d =
      GsmCopy(std::move(type), std::move(handler), std::move(contract), table, where, delete_where, std::move(columns));
  d.keys.clear_return = true;
  d.sources.read_error = {LR("[{TxTp}] SQL Error Reading {Table} : {StockCode}/{LinkCode}\r{Msg}")};
  d.sources.read_empty = {L(kNotFoundItem), R(kNotFoundBare)};
  d.notes.on_delete_failed = d.notes.on_insert_failed = kWriteFailed;
  return d;
}

// Brands and units of measure: whole tables; the store keeps its rows unless
// head office has some to replace them with.
CopyDef GsmUnits(std::string type, std::string handler, const std::string& table, const std::string& order_column,
                 std::string columns, std::string read_error) {
  std::string contract = type + ": replace the whole global " + table + " table; text in ReturnMsg";
  CopyDef d = GsmCopy(std::move(type), std::move(handler), std::move(contract), table, "", "", std::move(columns));
  d.keys.clear_return = true;
  // GsmCopy takes no order, so it is added to its one read afterwards; the brands get ORDER BY
  // [BrandID].
  d.sources.reads[0].order_by = "ORDER BY [" + order_column + "]";
  d.sources.read_empty = {LR(kNotFoundBare)};
  d.sources.read_error = {LR(std::move(read_error))};
  d.notes.on_delete_failed = d.notes.on_insert_failed = kWriteFailed;
  return d;
}

// ---- the members ------------------------------------------------------------------------

CopyDef SellingPrice() {
  // Three codes identify a price, and a store row under them is judged by Excl alone. With Excl
  // NULL or 0 it is replaced; with 12.50 the COALESCE gives 12.50, the condition is false and the
  // row stays, whatever its dates or Incl.
  CopyDef d;
  d.type = "STKSP";
  d.handler = "svexa_gsmsp_Process";
  d.contract =
      "STKSP*: the global price of StockCode/LinkCode/PriceCode replaces a store price that is missing or has Excl 0, "
      "with a GSMPRC audit row; any other store price stays (true); text in ReturnMsg";
  d.sources.reads = {{.table = "GSMPrice",
                      .where = "WHERE StockCode = {StockCode} AND LinkCode = {LinkCode} AND PriceCode = {PriceCode}"}};
  d.sources.read_empty = {L("[{TxTp}] - Source Data not Found : [{StockCode}/{LinkCode}] - {PriceCode}"),
                          R("[SysVEXA_GSMPrice - gsmsp_GetSourceData] : Source Data NOT FOUND")};
  d.sources.read_error = {LR("SQL Error reading GSMPrice\r{Msg}")};
  // A missing Excl reads as 0, as the store's price is judged.
  d.writes.inserts = {{.table = "GSMPrice",
                       .read = 0,
                       .columns = kGSMPriceCols,
                       .first_row_only = true,
                       .write = CopyWrite::kReplaceWhen,
                       .keys = "[StockCode], [LinkCode], [PriceCode]",
                       .when = "COALESCE([Excl], 0) = 0",
                       .and_sep = std::string(kPlainAnd)}};
  // Position 0 ties the audit row to the price write above. The price code goes into the account
  // field and again into the description, and new_value gives the bare column name Excl where the
  // texts around it use placeholders.
  d.writes.audit = CopyAudit{.write = 0,
                             .mod_code = "GSM",
                             .form_code = "GSMPRC",
                             .account = "{PriceCode}",
                             .stock_code = "{StockCode}",
                             .link_code = "{LinkCode}",
                             .field_name = "PRICE",
                             .field_desc = "ADD/UPDATE SELLING PRICE : {PriceCode}",
                             .new_value = "Excl"};
  return d;
}

std::vector<CopyDef> ItemSubMasters() {
  std::vector<CopyDef> v;
  v.push_back(GsmItemCopy("STKAB", "svexa_gsmab_Process",
                          "STKAB*: replace the global alternative barcodes of StockCode/LinkCode; none at head office "
                          "keeps the store's and fails; text in ReturnMsg",
                          "GSMAltBarcodes", "WHERE StockCode = {StockCode} AND LinkCode = {LinkCode}",
                          "WHERE STOCKCODE = {StockCode} AND LINKCODE = {LinkCode}", kGSMAltBarcodesCols));
  // Suppliers go by StockCode alone, so a trigger for one link code also replaces the supplier
  // rows of the other link codes of that stock code. LinkCode is still copied as a column, which
  // keeps the rows apart.
  v.push_back(GsmItemCopy("STKASA", "svexa_gsmasa_Process",
                          "STKASA: replace the global alternative suppliers of StockCode; none at head office keeps "
                          "the store's and fails; text in ReturnMsg",
                          "GSMAltSuppliers", "WHERE StockCode = {StockCode}", "WHERE StockCode = {StockCode}",
                          kGSMAltSuppliersCols));
  {  // Each link direction is replaced only when head office has rows for it.
    // The table is looked at from two sides: here the item owns the alternatives, in to_item it is
    // the alternative of another item.
    constexpr const char* from_item = "WHERE [StockCode] = {StockCode} AND [LinkCode] = {LinkCode}";
    constexpr const char* to_item = "WHERE [AltStockCode] = {StockCode} AND [AltLinkCode] = {LinkCode}";
    constexpr const char* read_error = " {StockCode}/{LinkCode}\r{Msg}";
    CopyDef d;
    d.type = "STKAST";
    d.handler = "svexa_gsmast_Process";
    d.contract =
        "STKAST: replace the global alternative stock codes of StockCode/LinkCode for the link directions head "
        "office has rows for; text in ReturnMsg";
    d.keys.clear_return = true;
    // The order matters: position 0 holds the links from the item and position 1 the links to it,
    // and the deletes and inserts below refer to these numbers. With a minimum of 0 rows, an empty
    // direction does not stop the copy of the other.
    d.sources.reads = {
        {.table = "GSMAltStockCodes",
         .where = from_item,
         .min_rows = 0,
         .on_error = CopyNotes{LR(std::string("[{TxTp}] SQL Error Reading GSMAltStockCodes:") + read_error, 2, 1)}},
        {.table = "GSMAltStockCodes",
         .where = to_item,
         .min_rows = 0,
         .on_error = CopyNotes{LR(std::string("[{TxTp}] SQL Error Reading GSMAltStockCodes :") + read_error, 2, 1)}}};
    // only_when_rows names a read by its position and is not a row count. If head office has three
    // links from the item and none to it, the first delete runs and the second is left out, so
    // store links pointing to the item stay.
    d.writes.deletes = {{.table = "GSMAltStockCodes", .where = from_item, .only_when_rows = 0},
                        {.table = "GSMAltStockCodes", .where = to_item, .only_when_rows = 1}};
    d.writes.inserts = {{.table = "GSMAltStockCodes", .read = 0, .columns = kGSMAltStockCodesCols},
                        {.table = "GSMAltStockCodes", .read = 1, .columns = kGSMAltStockCodesCols}};
    d.notes.on_delete_failed = d.notes.on_insert_failed = kWriteFailed;
    v.push_back(std::move(d));
  }
  // Both conditions look at the item that owns the association. Rows where it is the
  // AssStockCode/AssLinkCode of another item are not selected, unlike the alternative stock codes,
  // which are handled from both sides.
  v.push_back(GsmItemCopy("STKASS", "svexa_gsmass_Process",
                          "STKASS: replace the global associated items of StockCode/LinkCode; none at head office "
                          "keeps the store's and fails; text in ReturnMsg",
                          "GSMMstAssItems", "WHERE StockCode = {StockCode} AND LinkCode = {LinkCode}",
                          "WHERE StockCode = {StockCode} AND LinkCode = {LinkCode}", kGSMMstAssItemsCols));
  return v;
}

std::vector<CopyDef> WholeTables() {
  std::vector<CopyDef> v;
  {  // Departments with their sub-departments; no sub-departments is fine.
    CopyDef d;
    d.type = "STKDEP";
    d.handler = "svexa_gsmdep_Process";
    d.contract = "STKDEP: replace the whole global GSMDept and GSMSubDept tables";
    d.sources.reads = {{.table = "GSMDept"}, {.table = "GSMSubDept", .min_rows = 0}};
    d.sources.read_error = {LR("[{TxTp}] SQL Error Reading {Table} : \r{Msg}")};
    // This can come only from the departments, since the sub-department read accepts an empty
    // result; hence the fixed wording without {Table}.
    d.sources.read_empty = {LR("[{TxTp}] - Department Source Data not Found")};
    // Neither delete depends on the row count of its read. When head office has departments but no
    // sub-departments, the store's GSMSubDept therefore ends up empty, while STKAST leaves a side
    // without rows as it is.
    d.writes.deletes = {{.table = "GSMDept"}, {.table = "GSMSubDept"}};
    d.writes.inserts = {{.table = "GSMDept", .read = 0, .columns = kGSMDeptCols},
                        {.table = "GSMSubDept", .read = 1, .columns = kGSMSubDeptCols}};
    v.push_back(std::move(d));
  }
  // The std::string is needed because + cannot join two character pointers. Each level has a type
  // of its own, so this copy leaves the other three category tables alone.
  v.push_back(GsmFrame("STKC1", "svexa_gsmc1_Process", "GSMCategory1",
                       std::string("[Category1], [Description], [Foodlink], [DeptCode], [DTODate], [DTOTime], "
                                   "[DTOUser], [DTOMacID], ") +
                           kCategoryStats));
  // From here on a level names its parent: Category2 rows carry Category1, Category3 rows
  // Category2 and Category4 rows Category3. Level 1 carries DeptCode instead.
  v.push_back(GsmFrame("STKC2", "svexa_gsmc2_Process", "GSMCategory2",
                       std::string("[Category2], [Description], [Category1], [DTODate], [DTOTime], [DTOUser], "
                                   "[DTOMacID], ") +
                           kCategoryStats));
  v.push_back(GsmFrame("STKC3", "svexa_gsmc3_Process", "GSMCategory3",
                       std::string("[Category3], [Description], [Category2], [DTODate], [DTOTime], [DTOUser], "
                                   "[DTOMacID], ") +
                           kCategoryStats));
  v.push_back(GsmFrame("STKC4", "svexa_gsmc4_Process", "GSMCategory4",
                       std::string("[Category4], [Description], [Category3], [DTODate], [DTOTime], [DTOUser], "
                                   "[DTOMacID], ") +
                           kCategoryStats));
  {  // One pack size (StockCode): none at head office leaves the store as it is and succeeds.
    // The trigger's StockCode field carries the pack size here. One condition serves both read and
    // delete, so the store loses just the size that head office was asked for.
    constexpr const char* pack = "WHERE PackSize = {StockCode}";
    CopyDef d = GsmCopy("STKPS", "svexa_gsmps_Process",
                        "STKPS*: replace the global pack size StockCode in GSMPack; STKPSD only deletes it while head "
                        "office has it; true without change when head office has none",
                        "GSMPack", pack, pack, kGSMPackCols);
    d.sources.read_error = {L("SQL ERROR - Reading GSMPack : {Msg}"), R("SQL Error Reading : GSMPack\r{Msg}")};
    d.sources.read_empty = {LR(kNotFound)};
    d.sources.accept_empty = true;
    d.writes.inserts[0].first_row_only = true;
    // For trigger type STKPSD the insert is left out and the delete remains. The read still comes
    // first, so a pack size already gone from head office is not deleted at the store: that is an
    // empty source, which accept_empty turns into a success without change.
    d.writes.inserts[0].except_type = "STKPSD";
    v.push_back(std::move(d));
  }
  {  // Variants: the delete only when the store holds some; inserts in parts.
    CopyDef d = GsmCopy("STKVR", "svexa_gsmvr_Process",
                        "STKVR*: replace the whole global GSMVariant table (inserts in parts of 1000/999)",
                        "GSMVariant", "", "", kGSMVariantCols);
    d.sources.read_error = {L("Error - Reading GSMVariant : {StockCode}\r{Msg}")};
    d.sources.read_empty = {L(kNotFound)};
    // Finds out whether the store's table holds rows, which only_when_target below depends on. An
    // empty table is a normal answer, hence the minimum of 0; such a store goes straight to the
    // inserts.
    d.target_check.read = CopyRead{
        .table = "GSMVariant", .min_rows = 0, .on_error = CopyNotes{L("SQL Error Reading : GSMVariant \r{Msg}")}};
    d.writes.deletes[0].only_when_target = true;
    // With 2500 variants the first insert takes 1000 rows, the second 999 and the third the
    // remaining 501.
    d.writes.first_chunk = 1000;
    d.writes.next_chunk = 999;
    v.push_back(std::move(d));
  }
  v.push_back(GsmUnits("STKBRD", "svexa_gsmbrd_Process", "GSMBrands", "BrandID", kGSMBrandsCols,
                       "SQL Error Reading {Table}: {Msg}"));
  v.push_back(GsmUnits("STKUOM", "svexa_gsmuom_Process", "GSMUOMUnits", "UnitID", kGSMUOMUnitsCols,
                       "SQL Error Reading [GSMUOMUnits] : {Msg}"));
  v.push_back(GsmUnits("STKUMC", "svexa_gsmumc_Process", "GSMUOMConversion", "ConversionID", kGSMUOMConversionCols,
                       "SQL Error Reading {Table}: {Msg}"));
  v.push_back(GsmUnits("STKPCT", "svexa_gsmpct_Process", "GSMUOMContainer", "ContainerID", kGSMUOMContainerCols,
                       "SQL Error Reading {Table}: {Msg}"));
  v.push_back(GsmUnits("STKPKG", "svexa_gsmpkg_Process", "GSMUOMPackage", "PackageID", kGSMUOMPackageCols,
                       "SQL Error Reading {Table}: {Msg}"));
  return v;
}

// Per company, whatever CO 65 says.
CopyDef PostingGroups() {
  // The delete needs the company condition as much as the read does: without it the posting groups
  // of other companies in the store would be wiped while just those of CO came back.
  constexpr const char* by_co = "WHERE CO = {CO}";
  CopyDef d = GsmCopy("STKIGP", "svexa_stkigp_Process", "STKIGP: replace the item ledger posting groups of CO",
                      "STKMstGLPostGroup", by_co, by_co, kSTKMstGLPostGroupCols);
  d.sources.read_error = {LR("[{TxTp}] SQL Error Reading STKMstGLPostGroup : \r{Msg}")};
  d.sources.read_empty = {LR(kNotFoundBare)};
  return d;
}

std::vector<CopyDef> BuildDefs() {
  std::vector<CopyDef> all;
  all.push_back(SellingPrice());
  // Moving out of the elements is allowed because the temporary vector lives until the loop ends.
  // The finished list has 18 entries: the price, four item copies, twelve from WholeTables and the
  // posting groups.
  for (CopyDef& d : ItemSubMasters()) all.push_back(std::move(d));
  for (CopyDef& d : WholeTables()) all.push_back(std::move(d));
  all.push_back(PostingGroups());
  return all;
}

}  // namespace

// The static local is set up on the first call, and C++ makes other threads wait until it is
// ready. It is not changed after that and lasts until the program ends, so callers may keep
// references to its elements.
const std::vector<CopyDef>& GlobalStockCopyDefs() {
  static const std::vector<CopyDef> defs = BuildDefs();
  return defs;
}

}  // namespace tarvo
