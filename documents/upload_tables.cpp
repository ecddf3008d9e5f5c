/*
 * Builds, as plain data, the four copy definitions that carry stock balances, daily statistics and
 * costs from the store to head office; building them reads and writes no table. StoreUploadFrame
 * sets type, handler and direction, StoreUpload adds the read-error text, BalanceUpload adds what
 * the two balance copies share, and each builder fills in its own reads and writes. Names in
 * braces, such as {CO} or {Count}, stay literal here and are left for the copy engine to fill.
 * StoreUploadDefs builds the list on first use and hands out that same list afterwards.
 */
#include "documents/upload_tables.h"

#include <memory>
#include <string>

#include "core/data_modules.h"
#include "core/lookups.h"
#include "core/strings.h"

namespace tarvo {

namespace {

// ---- column lists -------------------------------------------------------------------

// Two-digit day numbers 01 to 31.
std::string Day(int d) { return PadLeft(IntToStr(d), '0', 2); }

// The 63 balance columns; link_code is the LinkCode item as written.
std::string BalanceColumns(const std::string& link_code) {
  // A suffix gives the column's reading, :i for integer and :f for float, and a bare name is text,
  // the notation VoucherColumnSpec also writes.
  std::string c = "[CO], [Branch], [StockCode], " + link_code +
                  ", [AP]:i, [WH], [Onhand]:f, [SalesOrder]:f, [PurOrder]:f, [Laybye]:f, [Dispatch]:f, "
                  "[Consignment]:f, [Unpacked]:f, [Intransit]:f, [LastSupplier], [LastQuantity]:f, [LastCostExcl]:f, "
                  "[LastInvoiceNo], [LastGRVNo]:i, [BinLoc1], [BinLoc2], [BinLoc3], [BinLoc4], [BinLoc5], [DTODate], "
                  "[DTOTime], [DTOUser], [DTOMacID]";
  // Day pads to two digits, so d = 1 gives [Onhand01] and d = 31 gives [Onhand31]; 28 columns
  // before the loop, 31 in it and 4 after it make the 63.
  for (int d = 1; d <= 31; ++d) c += ", [Onhand" + Day(d) + "]:f";
  return c + ", [Damaged]:f, [Cases]:i, [Weight]:f, [SplitQty]:i";
}

// What an STKBLD row sets in a balance head office holds already.
constexpr const char* kBalanceUpdate =
    "[Onhand]:f, [SalesOrder]:f, [PurOrder]:f, [Laybye]:f, [Dispatch]:f, [Intransit]:f, [LastSupplier], "
    "[LastQuantity]:f, [LastCostExcl]:f, [LastInvoiceNo], [LastGRVNo]:i, [Damaged]:f, [DTODate], [DTOTime], "
    "[DTOUser], [DTOMacID]";

// The day is a value in DayNo here, whereas STKDailyCosts spreads the days of a period across
// columns.
constexpr const char* kDailyStatsColumns =
    "[CO], [Branch], [StockCode], [LinkCode], [Period]:i, [DayNo]:i, [SaleQty]:f, [SaleCostex]:f, [SaleExcl]:f, "
    "[RebateExcl]:f, [LinkQty]:f, [Onhand]:f, [GrvQty]:f, [GrvLinkQty]:f, [GrvTotalExcl]:f, [ReturnQty]:f, "
    "[ReturnCostex]:f, [ReturnExcl]:f, [PromoQty]:f, [PromoLinkQty]:f, [PromoCost]:f, [PromoSale]:f, "
    "[InterQty]:f, [InterLinkQty]:f, [InterCost]:f, [InterSale]:f, [Units]:i";

// The 192 daily cost columns: six costs for each day of the month.
std::string DailyCostColumns() {
  std::string c = "[CO], [Branch], [StockCode], [LinkCode], [Period]:i, [Description2]";
  // Days run outermost: [LastCost01] to [RebAvg01], then [LastCost02] and so on. These are 31 x 6
  // = 186 columns, and the 6 leading ones make 192.
  for (int d = 1; d <= 31; ++d)
    for (const char* cost : {"LastCost", "BaseCost", "AvgCost", "BuyCost", "RebLast", "RebAvg"})
      c += std::string(", [") + cost + Day(d) + "]:f";
  return c;
}

// The update takes its values from this read, so a cost added to kItemCostColumns has to be added
// here too. The two lists already differ in order.
constexpr const char* kItemCostRead =
    "CO, Branch, StockCode, LinkCode, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, BuyCostExcl, "
    "BuyCostIncl, RebateAvgExcl, RebateLastExcl, AvgSalesQty, ListCostExcl, ListCostIncl, MinQty, MaxQty";
// Keys first, then the costs in the order the update sets them.
constexpr const char* kItemCostColumns =
    "[CO]=@CO, [Branch]=@StockBranch, [StockCode], [LinkCode], [LastCostExcl]:f, [LastCostIncl]:f, [AvgCostExcl]:f, "
    "[AvgCostIncl]:f, [BuyCostExcl]:f, [BuyCostIncl]:f, [ListCostExcl]:f, [ListCostIncl]:f, [RebateAvgExcl]:f, "
    "[RebateLastExcl]:f, [AvgSalesQty]:f, [MinQty]:f, [MaxQty]:f";

// ---- texts ------------------------------------------------------------------------

CopyNote L(std::string text) { return {std::move(text), kToLog}; }
// The flags combine, so one text reaches both the log and the row's ReturnMsg; L and R each pick
// one of the two.
CopyNote LR(std::string text) { return {std::move(text), kToLog | kToReturnMsg}; }
CopyNote R(std::string text) { return {std::move(text), kToReturnMsg}; }

// The branch's stock rows: where the store keeps them (the stock branch),
// keyed so at head office too.
constexpr const char* kBranchRows = "WHERE [CO] = {CO} AND [Branch] = {StockBranch}";
constexpr const char* kReadError = "SQL Error Reading : {Table}\r{Msg}";

// ---- the uploads ----------------------------------------------------------------------

CopyDef StoreUpload(std::string type, std::string handler, std::string contract) {
  CopyDef d = StoreUploadFrame(std::move(type), std::move(handler), std::move(contract));
  d.sources.read_error = {LR(kReadError)};
  return d;
}

// The balance uploads share their read texts, progress and failure.
CopyDef BalanceUpload(std::string type, std::string handler, std::string contract, const std::string& where) {
  CopyDef d = StoreUpload(std::move(type), std::move(handler), std::move(contract));
  // Both balance copies insert from this read by its index, .read = 0, so it has to stay first in
  // the list.
  d.sources.reads = {{.table = "STKBalance", .where = where, .order_by = "ORDER BY [RecID]"}};
  d.notes.before_delete = {L("STKBalance Upload : Records : {Count}")};
  d.writes.progress = {.every = 100, .text = "STKBalance Upload : Records Uploaded : {Done}/{Count}"};
  d.notes.after_write = {L("STKBalance Upload : Complete")};
  d.notes.on_insert_failed = {LR("[{TxTp}] - Failed to add STKBalance data : {Reason}")};
  return d;
}

CopyDef Balances() {
  CopyDef d = BalanceUpload(
      "STKBAL", "svexa_stkbal_Process",
      "STKBAL: replace head office's STKBalance rows of CO and its stock branch with the store's (LinkCode "
      "written empty); one unit of work",
      kBranchRows);
  d.sources.read_empty = {LR("[{TxTp}] - Source Data not Found")};
  // Uses the same condition as the read, so just this branch's rows are replaced, and a balance
  // the store no longer has does not linger at head office.
  d.writes.deletes = {{.table = "STKBalance", .where = kBranchRows}};
  // The literal replaces the stored LinkCode, so head office gets an empty one whatever the store
  // row holds.
  d.writes.inserts = {{.table = "STKBalance", .read = 0, .columns = BalanceColumns("[LinkCode]=''")}};
  d.notes.on_delete_failed = {LR("[{TxTp}] - Failed to delete old STKBalance data : {Reason}")};
  return d;
}

CopyDef BalancesOfADay() {
  CopyDef d = BalanceUpload(
      "STKBLD", "svexa_stkbld_Process",
      "STKBLD: upsert at head office the store's STKBalance rows of CO and its stock branch changed on the date "
      "in StockCode (by CO, Branch, StockCode, WH; LinkCode kept); none: true, no status",
      std::string(kBranchRows) + " AND [DTODate] = {StockCode}");
  d.sources.accept_empty = true;  // nothing changed that day: the row keeps the pass's "5"
  // No delete comes first, since the read holds only one day's changes. A balance new to head
  // office gets all 63 columns; one it already holds gets the 16 in kBalanceUpdate, so its
  // LinkCode, bin locations and Onhand01 to Onhand31 stay as they were.
  d.writes.inserts = {{.table = "STKBalance",
                       .read = 0,
                       .columns = BalanceColumns("[LinkCode]"),
                       .write = CopyWrite::kUpsert,
                       .keys = "[CO], [Branch], [StockCode], [WH]",
                       .update = kBalanceUpdate}};
  return d;
}

CopyDef DailyStats() {
  constexpr const char* period = "WHERE [CO] = {CO} AND [Branch] = {StockBranch} AND [Period] = {StockCodeInt}";
  CopyDef d = StoreUpload(
      "STKDST", "svexa_stkdst_Process",
      "STKDST: replace head office's STKDailyStats of CO and its stock branch for the period in StockCode with "
      "the store's; blank or 0: true, no status; one unit of work");
  // StockCode carries the period here, so it must be a whole number before {StockCodeInt} can
  // stand in the conditions. Blank or 0 is skipped as a success, while a value such as ABC ends
  // with the on_bad_key text.
  d.keys.whole_key = "StockCode";
  d.keys.skip_zero_key = true;
  d.keys.on_bad_key = {LR("[{TxTp}] - Period is not a whole number : {StockCode}")};
  d.sources.reads = {{.table = "STKDailyStats", .where = period}};
  d.sources.read_empty = {LR("[{TxTp}] - Source STKDailyStats Data not Found : {StockCode}")};
  d.writes.deletes = {{.table = "STKDailyStats", .where = period}};
  d.writes.inserts = {{.table = "STKDailyStats", .read = 0, .columns = kDailyStatsColumns}};
  d.writes.progress = {.every = 100, .text = "STKDailyStats Upload : Records Uploaded : {Done}/{Count}"};
  d.notes.before_delete = {L("STKDailyStats Upload : Records : {Count}"),
                           L("[STKDailyStats] Clearing OLD Branch Stats")};
  d.notes.before_insert = {L("[STKDailyStats] Writing Records to Head Office...STARTED")};
  d.notes.committed = {L("STKDailyStats Upload : Complete")};
  // Both steps share this text, so "Failed to add" can also mean that the delete failed.
  d.notes.on_delete_failed = d.notes.on_insert_failed = {LR("[{TxTp}] - Failed to add STKDailyStats data : {Reason}")};
  return d;
}

// Two steps, each one unit of work: the item costs, then the daily costs of
// the current period (the item costs stay updated when the second fails).
CopyDef DailyCosts() {
  constexpr const char* period = "WHERE [CO] = {CO} AND [Branch] = {StockBranch} AND [Period] = {Period}";
  constexpr const char* contract =
      "STKCOS: update head office's STKMaster costs of CO and its stock branch from the store's items (not StockType C, not "
      "Status X), then replace its STKDailyCosts of the current period; each one unit of work";
  CopyDef d = StoreUpload("STKCOS", "scos_STK_DailyCosts", contract);
  d.sources.reads = {
      {.table = "STKMaster",
       .where = std::string(kBranchRows) + " AND [StockType] <> {=C} AND [Status] <> {=X}",
       .columns = kItemCostRead,
       .on_empty =
           CopyNotes{R("NO STKMaster Records Found"), L("[scos_STK_DailyCosts - scos_ReadCosts] NO Records FOUND")},
       .on_error = CopyNotes{LR("[scos_STK_DailyCosts - scos_ReadCosts] Error Reading STKMaster\r{Msg}")},
       .before = {L("[SysSTKCostPrices - scos_ReadCosts] Reading Remote : STKMaster Records")}}};
  // An update in place with no delete before it, because STKMaster rows also hold columns this
  // copy does not carry, such as StockType and Status. CO and Branch come from @CO and
  // @StockBranch, not from the row read.
  d.writes.inserts = {{.table = "STKMaster",
                       .read = 0,
                       .columns = kItemCostColumns,
                       .write = CopyWrite::kUpdate,
                       .keys = "[CO], [Branch], [StockCode], [LinkCode]",
                       .stamp = true,
                       .progress = {.every = 200, .text = "[SysSTKCostPrices] Processed : {Done}/{Count}"},
                       .before = {L("[scos_STK_DailyCosts] Updating Costs at Head Office...STARTED")},
                       .after = {L("[SysSTKCostPrices] Updating Costs at Head Office...COMPLETE")}}};

  CopyDef days = StoreUpload("STKCOS", "scos_STK_DailyCosts", contract);
  // The period is worked out from the server's date when the function is called. The definitions
  // are built once and kept, so a period fixed here would go stale when the next one begins.
  days.keys.computed = {
      {.name = "Period", .value = [](const TTriggerRecord&) { return IntToStr(sld_GetPeriod(GetServerDate(0))); }}};
  days.sources.reads = {
      {.table = "STKDailyCosts",
       .where = period,
       .on_empty = CopyNotes{R("NO STKDailyCosts Records Found: {CO}-{Branch} [{Period}]"),
                             L("[SysSTKCostPrices - scos_Read_STKDailyCosts] NO Records FOUND")},
       .on_error = CopyNotes{LR("[SysSTKCostPrices - scos_Read_STKDailyCosts] Error Reading STKDailyCosts\r{Msg}")},
       .before = {L("[SysSTKCostPrices - scos_Read_STKDailyCosts] Reading Remote : STKDailyCosts Records")}}};
  // Limited to the computed period, so daily costs of other periods stay at head office.
  days.writes.deletes = {{.table = "STKDailyCosts", .where = period}};
  days.writes.inserts = {{.table = "STKDailyCosts", .read = 0, .columns = DailyCostColumns()}};
  days.writes.progress = {.every = 100, .text = "[SysSTKCostPrices] STKDailyCosts Processed : {Done}/{Count} Records "};
  days.notes.before_delete = {L("[SysSTKCostPrices] Updating Daily Costs in Head Office...STARTED")};
  days.notes.after_write = {L("[SysSTKCostPrices] Updating Daily Costs in Head Office...COMPLETE")};
  // The second step is reached only through this pointer, not through the list. It must be
  // complete by now, as days is moved from and the target is const. BuildDefs copies d into its
  // vector, and the copies share this one step.
  d.finish.next = std::make_shared<const CopyDef>(std::move(days));
  // A failed write leaves no text of its own: the row gets the database's message.
  return d;
}

std::vector<CopyDef> BuildDefs() { return {Balances(), BalancesOfADay(), DailyStats(), DailyCosts()}; }

}  // namespace

// Sets only identity and direction; the caller still has to add the reads and writes.
CopyDef StoreUploadFrame(std::string type, std::string handler, std::string contract) {
  CopyDef d;
  d.type = std::move(type);
  d.handler = std::move(handler);
  d.contract = std::move(contract);
  d.kind = HandlerKind::kStoreUpload;
  d.source = Database::kStore;
  d.target = Database::kHeadOffice;
  return d;
}

const std::vector<CopyDef>& StoreUploadDefs() {
  // Built on the first call, once even if several threads arrive together, and kept until the
  // program ends, so the returned reference stays valid.
  static const std::vector<CopyDef> defs = BuildDefs();
  return defs;
}

}  // namespace tarvo
