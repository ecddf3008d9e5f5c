/*
 * Builds, as plain data, the copy definitions for purchase orders in both directions, supplier
 * deals, voucher types and voucher orders; no database is touched here. Column lists are written
 * as bare names, and Columns turns them into bracketed specs with type marks. OrderTables and
 * DealTables hold these specs table by table, and the builders pair each read with its insert by
 * position, so the order of those lists carries meaning. BuildDefs collects the results, which
 * OrderDealVoucherCopyDefs keeps in a static vector for the rest of the run.
 */
#include "documents/order_deal_voucher_tables.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/strings.h"
#include "documents/vouchers.h"

namespace tarvo {

namespace {

// ---- column lists -------------------------------------------------------------------

// The names of a plain list "A, B, C".
std::vector<std::string> Names(std::string_view list) {
  // Splitting is left to ParseColumns; of each parsed column only the target name is kept, in list
  // order and with its spelling unchanged.
  std::vector<std::string> out;
  for (const CopyColumn& c : ParseColumns(list)) out.push_back(c.target);
  return out;
}

// The upper-case set serves lookups only, so "Orderno" in one list matches "OrderNo" in another.
// The spelling that reaches the SQL comes from Names, not from here.
std::set<std::string> UpperNames(std::string_view list) {
  std::set<std::string> out;
  for (const std::string& n : Names(list)) out.insert(UpperCase(n));
  return out;
}

// The copy column list of names ("A, B, C" as the statements spell them):
// each bracketed, ":i" for ints and ":f" for floats (letter case ignored).
// With texts given, every column named neither there nor among ints is a
// float. trigger_keys: CO and Branch take the trigger's values.
std::string Columns(std::string_view names, std::string_view ints, std::string_view floats, std::string_view texts = "",
                    bool trigger_keys = false) {
  // The lists are not checked against names: an entry that matches no column has no effect. When a
  // new column is added to a list with texts, it must be named there or among ints, or it turns
  // into a float.
  const std::set<std::string> is_int = UpperNames(ints), is_float = UpperNames(floats), is_text = UpperNames(texts);
  std::string spec;
  for (const std::string& n : Names(names)) {
    const std::string up = UpperCase(n);
    // WithSubAccount searches for "[Account], " with exactly this separator and these brackets, so
    // a change of format here must be made there too.
    if (!spec.empty()) spec += ", ";
    spec += "[" + n + "]";
    // The order of the tests is the precedence: trigger keys first, then ints, then floats. A name
    // listed as both int and float gets ":i". The default to float applies only when texts has
    // entries; otherwise a column in no list stays unmarked.
    if (trigger_keys && (up == "CO" || up == "BRANCH"))
      spec += "=@" + std::string(up == "CO" ? "CO" : "Branch");
    else if (is_int.count(up))
      spec += ":i";
    else if (is_float.count(up) || (!is_text.empty() && !is_text.count(up)))
      spec += ":f";
  }
  // Example: names "CO, Account, Dealno" with ints "Dealno" and trigger_keys set give "[CO]=@CO,
  // [Account], [Dealno]:i". In the PUROrdDet list, which has texts, StockCode stays "[StockCode]"
  // while Quantity, named in neither list, becomes "[Quantity]:f".
  return spec;
}

// ---- texts ----------------------------------------------------------------------------

CopyNote L(std::string text) { return {.text = std::move(text), .to = kToLog}; }
// The destinations are bit flags, so a single note reaches both the log and the row's text. L
// above goes to the log alone, which leaves the row without a reason.
CopyNote LR(std::string text) { return {.text = std::move(text), .to = kToLog | kToReturnMsg}; }
// For refusals such as an order that is not found: the row carries the reason, and the log gets no
// entry from this note.
CopyNote R(std::string text) { return {.text = std::move(text), .to = kToReturnMsg}; }
// The System Error window (and the row's text, so the row says why).
CopyNote SR(std::string text, std::string routine) {
  // The routine name is passed in because upload and download share the same message texts; it
  // tells which of them, and which step, failed.
  return {
      .text = std::move(text), .to = kToSystemError | kToReturnMsg, .program = "Doz", .routine = std::move(routine)};
}

// ---- purchase orders ------------------------------------------------------------------

struct OrderTable {
  // The two spellings differ in letter case alone, for PUROrdHdrDis and PUROrdHdrRule; both name
  // the same table.
  const char* read;    // as the read names it
  const char* insert;  // as the INSERT names it
  std::string columns;
  // Set for PUROrdHdrDis, PUROrdDet and PUROrdDetDis. It has no effect on the upload, which writes
  // the plain column list.
  bool sub_account;  // the download writes SubAccount after Account
  // Set for PUROrdDet alone. An order without such rows is refused, while the claim, discount,
  // rule, price and size tables may be empty.
  bool lines;        // the order's lines: at least one
};

// PurchaseOrder relies on positions in this list: entry 0 must be the header and entry 3 the rule
// table. Append new tables at the end, and add them to the delete list in PurchaseOrder as well,
// or a repeated copy would insert their rows a second time.
std::vector<OrderTable> OrderTables() {
  return {
      {"PUROrdHdr", "PUROrdHdr",
       Columns("CO, Branch, Account, OrderNo, OrderDate, DeliveryDate, DeliveryTime, Name, Address1, Address2, "
               "Address3, Address4, PostalCode, Telephone, Fax, Email, Contact, Buyer, TermCode, Reference, OrdCardNo, "
               "GRVNo, Status, VATIndicator, TotalCases, TotalPallettes, TotalWeight, TotalDiscount, TotalDimension, "
               "TotalVAT, TotalExcl, TotalIncl, Notes, DTODate, DTOTime, DTOUser, DTOMacID, SuggOrdExcl, SuggOrdIncl, "
               "WH, CommMethod, Approved, ApproveDate, PaymentDate, DueOverride, DetailLines, ExtendedTerms, "
               "ExtendedDays, ExtendedDate, DestCO, DestBranch, DebAccount, Indicators, BaseType, BaseRef, SuppAcc, "
               "Version, InUse, ApprovedUser, DocTallyExcl, DocTallyIncl, DEBRefAccount, PurCardRule, CCYCode, "
               "CCYRate, CCYRateDate, CCYTotalExcl, CCYTotalIncl, CCYTotalVAT",
               "OrderNo, OrdCardNo, GRVNo, DetailLines, ExtendedDays",
               "TotalCases, TotalPallettes, TotalWeight, TotalDiscount, TotalDimension, TotalVAT, TotalExcl, "
               "TotalIncl, SuggOrdExcl, SuggOrdIncl, DocTallyExcl, DocTallyIncl, CCYRate, CCYTotalExcl, CCYTotalIncl, "
               "CCYTotalVAT"),
       false, false},
      {"PUROrdHdrClaim", "PUROrdHdrClaim",
       Columns("CO, Branch, Account, OrderNo, ClaimCode, ClaimDesc, ApplyToCost, AmountExcl, AmountIncl, DealNo, "
               "CCYCode, CCYRate, CCYRateDate, CCYTotalExcl, CCYTotalIncl",
               "OrderNo, DealNo", "AmountExcl, AmountIncl, CCYRate, CCYTotalExcl, CCYTotalIncl"),
       false, false},
      {"PUROrdHdrDis", "PurOrdHdrDis",
       Columns("CO, Branch, Account, Orderno, Sequenceno, Description, DiscMethod, DiscType, Discount, Costed, "
               "DTODate, DTOTime, DTOUser, DTOMacID, DiscountCode, DiscountExcl, DiscountIncl, CCYCode, CCYRate, "
               "CCYRateDate, CCYDiscExcl, CCYDiscIncl",
               "Orderno, Sequenceno", "Discount, DiscountExcl, DiscountIncl, CCYRate, CCYDiscExcl, CCYDiscIncl"),
       true, false},
      {"PurOrdHdrRule", "PUROrdHdrRule",
       Columns("CO, Branch, Account, OrderNo, Supplier, PurCardRule, UseCost, IgnoreBackOrd, PurchaseItems, "
               "OrderType, OrderDays, SalesMonths, IncludeZeroMths, LeadDays, FromDate, ToDate, Periods, PeriodDays, "
               "PeriodOrder, PeriodAvgCalcInd, CriteriaSelected",
               "OrderNo, OrderDays, SalesMonths, LeadDays, Periods, PeriodDays, PeriodOrder", ""),
       false, false},
      {"PUROrdDet", "PUROrdDet",
       Columns("CO, Branch, Account, Orderno, StockCode, LinkCode, Description1, Description2, Quantity, FreeQty, "
               "RecvQty, BalQty, PriceIncl, Discount, VAT, TotalExcl, TotalIncl, VATIndicator, FreeStockind, SellExcl, "
               "SellIncl, AvgCostExcl, AvgCostIncl, GrvQuantity, GrvCostExcl, GrvCostIncl, TotalUnits, TotalCases, "
               "TotalPalettes, TotalWeight, Dimension, Serialtrack, BarCode, SuppCode, DTODate, DTOTime, DTOUser, "
               "DTOMacID, LineNo, VATCode, VATRate, SuggExcl, SuggIncl, BalanceQty, Wh, RecFreeQty, BalFreeQty, Price, "
               "PriceExcl, Units, LinkQty, LinkFreeQty, LinkRecvQty, LinkBalQty, LinkRecvFreeQty, LinkBalFreeQty, "
               "DocClaimExcl, DocClaimIncl, LineClaimExcl, LineClaimIncl, ScanQty, ScanLinkQty, Onhand, MinQty, "
               "MaxQty, BackOrders, BuyCostExcl, BuyCostIncl, ListCostExcl, ListCostIncl, Supplier, Periods, "
               "Perioddays, Perioddays1, Perioddays2, Perioddays3, Perioddays4, Perioddays5, Period1, Period2, "
               "Period3, Period4, Period5, PeriodOrder, Periodavgcalcind, Period6, Period7, Period8, Period9, "
               "Period10, Period11, Period12, Purcardrule, Sizeitem, Tileitem, SqmBox, TileSize, TileGrade, NoOfbox, "
               "CCYCode, CCYRate, CCYRateDate, CCYTotalExcl, CCYTotalIncl, CCYTotalVAT",
               "Orderno, LineNo, Units, Periods, Perioddays, Perioddays1, Perioddays2, Perioddays3, Perioddays4, "
               "Perioddays5, PeriodOrder, NoOfbox",
               "",
               "CO, Branch, Account, StockCode, LinkCode, Description1, Description2, VATIndicator, "
               "FreeStockind, Serialtrack, BarCode, SuppCode, DTODate, DTOTime, DTOUser, DTOMacID, VATCode, Wh, "
               "Supplier, Periodavgcalcind, Purcardrule, Sizeitem, Tileitem, TileSize, TileGrade, CCYCode, "
               "CCYRateDate"),
       true, true},
      {"PUROrdDetClaim", "PUROrdDetClaim",
       Columns("CO, Branch, Account, OrderNo, LineNo, StockCode, LinkCode, ClaimCode, ClaimDesc, ApplytoCost, "
               "AmountExcl, AmountIncl, TotalAmountExcl, TotalAmountIncl, Dealno, CCYCode, CCYRate, CCYRateDate, "
               "CCYTotalExcl, CCYTotalIncl, CCYTotalVAT",
               "OrderNo, LineNo, Dealno",
               "AmountExcl, AmountIncl, TotalAmountExcl, TotalAmountIncl, CCYRate, CCYTotalExcl, CCYTotalIncl, "
               "CCYTotalVAT"),
       false, false},
      {"PUROrdDetDis", "PUROrdDetDis",
       Columns("CO, Branch, Account, OrderNo, StockCode, LinkCode, SequenceNo, Description, DiscountMethod, "
               "DiscountType, Discount, Costed, DiscountCode, DTODate, DTOTime, DTOUser, DTOMacID, DiscValue, LineNo, "
               "DiscountExcl, DiscountIncl, FreeStockCode, FreeLinkCode, FreeDescription1, FreeDescription2, "
               "FreeQuantity, FreeperQty, CCYCode, CCYRate, CCYRateDate, CCYDiscExcl, CCYDiscIncl",
               "OrderNo, SequenceNo, LineNo",
               "Discount, DiscValue, DiscountExcl, DiscountIncl, FreeQuantity, FreeperQty, CCYRate, CCYDiscExcl, "
               "CCYDiscIncl"),
       true, false},
      {"PUROrdDetPrice", "PUROrdDetPrice",
       Columns("CO, Branch, Account, OrderNo, LineNo, StockCode, LinkCode, PriceCode, Description, Units, Excl, "
               "Incl, MUP, GP, OldExcl, OldIncl, OldMUP, OldGP",
               "OrderNo, LineNo, Units", "Excl, Incl, MUP, GP, OldExcl, OldIncl, OldMUP, OldGP"),
       false, false},
      {"PUROrdDetSizes", "PUROrdDetSizes",
       Columns("CO, Branch, Account, OrderNo, LineNo, StockCode, LinkCode, Seq, SizeCode, Quantity, CostExcl, "
               "CostIncl, SellExcl, SellIncl",
               "OrderNo, LineNo, Seq", "Quantity, CostExcl, CostIncl, SellExcl, SellIncl"),
       false, false},
  };
}

// The download's list: SubAccount right after Account.
std::string WithSubAccount(const std::string& columns) {
  // Works only while Account is unmarked and not the last column: "[Account], [Orderno]:i" becomes
  // "[Account], [SubAccount], [Orderno]:i". The search respects letter case, and a list without a
  // match comes back unchanged.
  const std::string after = "[Account], ";
  size_t at = columns.find(after);
  return at == std::string::npos
             ? columns
             : columns.substr(0, at + after.size()) + "[SubAccount], " + columns.substr(at + after.size());
}

// The names in braces are placeholders, filled from the trigger row when the copy runs; {DocNo}
// stands for the order number here.
constexpr const char* kOrderRead =
    "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [Account] = {Account} AND [OrderNo] = {DocNo}";
// The same four conditions as kOrderRead with the last two swapped, so it selects the same rows.
constexpr const char* kOrderRuleRead =
    "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [OrderNo] = {DocNo} AND [Account] = {Account}";
// Covers the same key as the reads, so the rows removed from the target are those of the one order
// that is about to be written.
constexpr const char* kOrderDelete =
    "WHERE CO = {CO} AND Branch = {Branch} AND Account = {Account} AND OrderNo = {DocNo}";

// One direction of the purchase-order copy.
CopyDef PurchaseOrder(bool upload) {
  // Begins the texts for a missing header and for missing lines, so that the row's text names the
  // direction that failed.
  const std::string head = upload ? "Upload Purchase Order ERROR : " : "Download Purchase Order ERROR : ";
  CopyDef d;
  d.type = "PURORD";
  // The type is "PURORD" both ways, so handler and kind tell the two definitions apart. Source and
  // target must be swapped together, since the deletes run against the target.
  if (upload) {
    d.handler = "svexa_pou_Upload_Order";
    d.contract =
        "PURORD (store): replace head office's copy of order Account/DocNo of CO/Branch with the store's "
        "nine order tables, its diary deleted; one unit of work";
    d.kind = HandlerKind::kStoreUpload;
    d.source = Database::kStore;
    d.target = Database::kHeadOffice;
    d.keys.clear_return = true;
  } else {
    d.handler = "svexa_po_Download_Order";
    d.contract =
        "PURORD (head office): replace the store's copy of order Account/DocNo of CO/Branch with head "
        "office's nine order tables (SubAccount included), its diary deleted; one unit of work; Status 9";
    d.kind = HandlerKind::kHeadOffice;
    d.source = Database::kHeadOffice;
    d.target = Database::kStore;
    // Set for the download only: this copy marks its own trigger row as done (Status 9), which the
    // upload does not ask for.
    d.finish.mark_processed = true;
  }
  const std::string read_routine = upload ? "svexa_pou_Read_Order" : "svexa_po_Read_Order";
  const std::vector<OrderTable> tables = OrderTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    const OrderTable& t = tables[i];
    // Starts with no minimum, so an optional table without rows does not stop the copy. Its old
    // rows in the target are still deleted, which is right when, say, the last claim of an order
    // was removed.
    CopyRead r{.table = t.read, .where = i == 3 ? kOrderRuleRead : kOrderRead, .min_rows = 0};
    // Without a header there is no order to copy. Requiring one row here ends the copy with a
    // text, where an empty source would otherwise replace the target's order with nothing.
    if (i == 0) {
      r.min_rows = 1;
      r.on_empty = CopyNotes{R(head + "Order NOT FOUND [{Account}] {DocNo}")};
    } else if (t.lines) {
      r.min_rows = 1;
      r.on_empty = CopyNotes{R(head + "NO Detail Lines FOUND [{Account}] {DocNo}")};
    }
    // The upload reports a failed read in the System Error window. The download only logs one for
    // the header, and for the other tables it does both.
    if (upload)
      r.on_error = CopyNotes{SR("SQL Error on Table: {Table} :-\r{Msg}", read_routine)};
    else if (i == 0)
      r.on_error = CopyNotes{LR("SQL Error Reading : {Table}\r{Msg}")};
    else
      r.on_error = CopyNotes{SR("SQL Error on Table: {Table} :-\r{Msg}", read_routine),
                             LR("SQL Error Reading : {Table}\r{Msg}")};
    // Read and insert are pushed in the same pass, so position i in sources.reads belongs to table
    // i, and ".read = i" depends on that. Skipping a read for one table would shift the later
    // ones.
    d.sources.reads.push_back(std::move(r));
    // Only the first header row is written even if the source holds several for the key; the other
    // tables are copied with all their rows.
    d.writes.inserts.push_back({.table = t.insert,
                                .read = i,
                                .columns = !upload && t.sub_account ? WithSubAccount(t.columns) : t.columns,
                                .first_row_only = i == 0});
  }
  // Looks for the order's header in the target database, the one being replaced. Finding none is
  // normal for a first copy, hence no minimum; the deletes marked only_when_target are then left
  // out.
  d.target_check.read =
      CopyRead{.table = "PUROrdHdr",
               .where = kOrderRead,
               .min_rows = 0,
               .on_error = CopyNotes{upload ? SR("SQL Error on Table: PUROrdHdr :-\r{Msg}", "svexa_pou_Order_Exists")
                                            : LR("SQL Error Reading PUROrdHdr : {Msg}")}};
  // A check that fails leaves the target's copy unknown: the copy fails.
  d.target_check.key = "RecID";
  // Every header of the order goes, not only the first the check found: the
  // copy replaces the order whole, also when a run is repeated.
  d.writes.deletes = {{.table = "PUROrdHdr", .where = kOrderDelete, .only_when_target = true}};
  // With PUROrdHdr above this makes ten deletes for nine inserts: PUROrdDiary is cleared but never
  // filled again, as the diary belongs to the replaced copy.
  for (const char* table : {"PUROrdDiary", "PUROrdHdrRule", "PUROrdHdrClaim", "PUROrdHdrDis", "PUROrdDet",
                            "PUROrdDetClaim", "PUROrdDetDis", "PUROrdDetPrice", "PUROrdDetSizes"})
    d.writes.deletes.push_back({.table = table, .where = kOrderDelete, .only_when_target = true});
  return d;
}

// ---- supplier deals -------------------------------------------------------------------

constexpr const char* kDealKey =
    "WHERE [CO] = {CO} AND [Branch] = {Branch} AND [Account] = {Account} AND [DealNo] = {DocNo}";

struct DealTable {
  // Used for the read and for the insert; the delete has its own spelling, which differs only in
  // letter case.
  const char* table;
  const char* delete_table;
  std::string columns;
};

// The order matters to SupplierDeal: entry 0 is the header and entry 1 the detail lines, the two
// tables that must have rows. All six lists take CO and Branch from the trigger.
std::vector<DealTable> DealTables() {
  constexpr const char* stamp = "Notes, DTODate, DTOTime, DTOUser, DTOMacID";
  const std::string amounts = "Discountperc, DiscountValue, CostExcl, CostIncl";
  // Starts with a comma because it is appended to a list that ends in a column name: "DeptCode" +
  // per_code gives "DeptCode, Description, ...". The four columns in amounts must stay part of it,
  // since the three tables that use it pass amounts as their floats.
  const std::string per_code =
      std::string(", Description, Discountperc, DiscountValue, ValueType, ") + stamp + ", CostExcl, CostIncl";
  return {
      {"PURDealHdr", "PurDealHdr",
       Columns(
           std::string("CO, Branch, Account, Dealno, Description, FromDate, ToDate, Status, ") + stamp + ", DealType",
           "Dealno", "", "", true)},
      {"PURDealDet", "PurDealDet",
       Columns(std::string("CO, Branch, Account, Dealno, SeqNo, FromDate, ToDate, RebateCode, Description, "
                           "Rebateperc, RebateValue, ApplytoCost, Factortosell, Product, Department, Variant, "
                           "Category0, Category1, Category2, Category3, Category4, ") +
                   stamp + ", RebateType",
               "Dealno, SeqNo", "Rebateperc, RebateValue", "", true)},
      {"PURDealProd", "PurDealProd",
       Columns(std::string("CO, Branch, Account, Dealno, SeqNo, StockCode, LinkCode, Description1, Description2, "
                           "VATCode, Units, CostExcl, CostIncl, Discountperc, DiscountValue, FreeStockCode, "
                           "FreeLinkCode, FreeDescription1, FreeDescription2, FreeQuantity, FreeperQty, Minbuy, ") +
                   stamp,
               "Dealno, SeqNo, Units",
               "CostExcl, CostIncl, Discountperc, DiscountValue, FreeQuantity, FreeperQty, Minbuy", "", true)},
      {"PURDealDept", "PurDealDept",
       Columns("CO, Branch, Account, Dealno, SeqNo, DeptCode" + per_code, "Dealno, SeqNo", amounts, "", true)},
      {"PURDealVariant", "PurDealVariant",
       Columns("CO, Branch, Account, Dealno, SeqNo, VariantCode" + per_code, "Dealno, SeqNo", amounts, "", true)},
      {"PURDealCategory", "PurDealCategory",
       Columns("CO, Branch, Account, Dealno, SeqNo, Catno, CatCode" + per_code, "Dealno, SeqNo, Catno", amounts, "",
               true)},
  };
}

// Sets no kind, source or target, unlike PurchaseOrder, so the defaults of CopyDef apply. The type
// is the stem "PURDL"; the closing variant is set apart below by its full type.
CopyDef SupplierDeal() {
  CopyDef d;
  d.type = "PURDL";
  d.handler = "svexa_deal_Download";
  d.contract =
      "PURDL*: replace the store's copy of supplier deal Account/DocNo of CO/Branch with head office's six "
      "deal tables in one unit of work; PURDLC closes a copy the store holds (Status C)";
  const std::vector<DealTable> tables = DealTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    const DealTable& t = tables[i];
    // Rows after the header are read in RecID order, so they are inserted in the order they have
    // at head office. The minimum is 1 for header and details and 0 for products, departments,
    // variants and categories.
    CopyRead r{
        .table = t.table, .where = kDealKey, .order_by = i == 0 ? "" : "ORDER BY [RecID]", .min_rows = i < 2 ? 1u : 0u};
    if (i == 0) r.on_empty = CopyNotes{R("Download Supplier Deal ERROR : DEAL NOT FOUND [{Account}] {DocNo}")};
    if (i == 1) r.on_empty = CopyNotes{R("Download Supplier Deal ERROR : NO Detail Lines FOUND [{Account}] {DocNo}")};
    d.sources.reads.push_back(std::move(r));
    // The same condition serves read and delete, so exactly the deal's key is replaced, and only
    // when the check below found a header in the store.
    d.writes.deletes.push_back({.table = t.delete_table, .where = kDealKey, .only_when_target = true});
    d.writes.inserts.push_back({.table = t.table, .read = i, .columns = t.columns, .first_row_only = i == 0});
  }
  d.sources.read_error = {LR("SQL Error Reading : {Table}\r{Msg}")};
  d.target_check.read = CopyRead{.table = "PURDealHdr",
                                 .where = kDealKey,
                                 .min_rows = 0,
                                 .on_error = CopyNotes{LR("SQL Error Reading PURDealHdr : {Msg}")}};
  // The RecID found by the check is what {Target} stands for in the closing UPDATE.
  d.target_check.key = "RecID";
  d.close.type = "PURDLC";
  // Changes the status of the one header row found and leaves the deal's other tables as they are.
  d.close.statements = {"UPDATE PURDealHdr SET [Status] = {=C} WHERE [RecId] = {Target}"};
  d.close.on_failed = {R("Failed To Update Header Record Status: {Account} - {DocNo}")};
  d.notes.on_delete_failed = {R("Failed To Clear Existing Deal Records: {Account} - {DocNo} : {Reason}")};
  d.notes.on_insert_failed = {R("Failed To Write Local Deal Records: {Account} - {DocNo} : {Reason}")};
  return d;
}

// ---- vouchers -------------------------------------------------------------------------

CopyDef VoucherTypes() {
  // The condition is CO alone, so the company's whole set is replaced: a type that head office no
  // longer has disappears from the store too.
  CopyDef d;
  d.type = "POSVCT";
  d.handler = "svexa_posvct_Process";
  d.contract = "POSVCT: replace the store's voucher types (POSVoucherTypes) of CO with head office's";
  d.sources.reads = {{.table = "POSVoucherTypes", .where = "WHERE CO = {CO}"}};
  // The SQL message goes to the log only; the row gets the shorter text of on_read_failed.
  d.sources.read_error = {L("[{TxTp}] SQL Error Reading POSVoucherTypes : \r{Msg}")};
  d.sources.on_read_failed = {LR("[{TxTp}] - Voucher Types Source Data not Found")};
  d.writes.deletes = {{.table = "POSVoucherTypes", .where = "WHERE CO = {CO}"}};
  d.writes.inserts = {{.table = "POSVoucherTypes",
                       .read = 0,
                       .columns = "[CO], [VoucherType], [Description], [DefValue]:f, [DefPeriod]:i, [AllowCash]"}};
  return d;
}

CopyDef VoucherOrder() {
  // Shared by read and delete so that both cover the same vouchers. It names neither CO nor
  // Branch: account and order number alone decide.
  constexpr const char* where = "WHERE Account = {Account} AND OrderNo = {DocNo}";
  CopyDef d;
  d.type = "POSVON";
  d.handler = "svexa_posvon_Process";
  d.contract =
      "POSVON: replace the store's vouchers (POSVouchers) of order Account/DocNo with head office's, in "
      "parts of 200 with a progress line each, one unit of work";
  d.keys.start_notes = {L("[{TxTp}] - Voucher Order Processing"),
                        L("[{TxTp}] - Account : {Account} - Order No: {DocNo}")};
  d.sources.reads = {{.table = "POSVouchers", .where = where}};
  d.sources.read_empty = {LR("Voucher Order: {Account}[{DocNo}] - NO Vouchers Found")};
  d.sources.read_error = {LR("[{TxTp}] SQL Error Reading POSVouchers : \r{Msg}")};
  d.writes.deletes = {{.table = "POSVouchers", .where = where}};
  // The column list comes from VoucherColumnSpec rather than being spelled out here, so a new
  // voucher column is added there.
  d.writes.inserts = {{.table = "POSVouchers", .read = 0, .columns = VoucherColumnSpec()}};
  d.writes.progress = {.every = 200, .text = "Voucher Order: Downloading Vouchers: {Done}/{Count}"};
  // Written once the work is committed, with the full count on both sides: 450 vouchers give
  // "450/450", although 450 is no multiple of 200.
  d.notes.committed = {L("Voucher Order: Downloading Vouchers: {Count}/{Count}"),
                       L("Voucher Order: Vouchers Downloaded"), L(" "),
                       L("[{TxTp}] - VOucher Order Processing...DONE")};
  return d;
}

// PurchaseOrder is called once per direction, true for the upload and false for the download.
std::vector<CopyDef> BuildDefs() {
  return {PurchaseOrder(true), PurchaseOrder(false), SupplierDeal(), VoucherTypes(), VoucherOrder()};
}

}  // namespace

// A local static is built on the first call, and C++ guarantees that this happens once even with
// several threads. The reference stays valid until the program ends, so callers may keep pointers
// to the definitions.
const std::vector<CopyDef>& OrderDealVoucherCopyDefs() {
  static const std::vector<CopyDef> defs = BuildDefs();
  return defs;
}

}  // namespace tarvo
