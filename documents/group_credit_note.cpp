/*
 * Parks a credit note in the store database for a return that a sister company recorded at head
 * office. stkrtd_Create_CRN runs the steps in order: read the return, ask CheckBooked whether it
 * was booked before, read the sister's debtor account, then write lines, header and booking record
 * in one unit of work. A CreditNote carries what the early steps read to the later ones, and the
 * line step leaves in it the count, costs and profit the header needs. ParkRow fills the wide rows
 * from fixed lists, so the code sets just the columns that carry a real value.
 */
#include "documents/group_credit_note.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/error_messages.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"

namespace tarvo {

namespace {

constexpr const char* kType = "ICOCRN";

// POSParkHeader and POSParkDetails as the credit note writes them, in
// statement order; the columns always '0' and always ''.
constexpr const char* kHeaderColumns =
    "CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, TranTime, Name, Address1, Address2, Address3, Address4, "
    "Contact, Telephone, Fax, VATNumber, SalesRep, Reference, BaseType, BaseRef, VATIndicator, DocDiscount, "
    "TotalVAT, TotalExcl, TotalIncl, TotalTaxable, TotalExempt, TotalCostExcl, TotalCostIncl, Profit, AP, WH, "
    "PaymentDate, Details, Notes, DeliveryMethod, DeliveryDate, Dispatch, Cash, Cheques, CreditCards, Vouchers, "
    "Transfers, TenderAmount1, TenderAmount2, TenderAmount3, TenderAmount4, Tendered, TenderChange, RoundingDown, "
    "RoundingUp, DTODate, DTOTime, DTOUser, DTOMacID, CashUpnumber, CashUpdate, CashUptime, UField1, UField2, "
    "UField3, UField4, UnAllocated, ReturnInvoice, Deposit, Paid, Balance, RefInv, OrderBy, PurchaseOrder, "
    "TermDays, Status, PrintCount, SBO_TimeStamp, DeliveryAddress1, DeliveryAddress2, DeliveryAddress3, "
    "DeliveryAddress4, EODDate, Supervisor, SAPDocNo, ServerStatus, ServerDate, ServerTime, DCurr, D030, D060, "
    "D090, D120, D150, D180, DOver, TotalLineDisc, TotalRebAmnt, Weight, Cases, Pallets, Dimensions, DrCr, "
    "DetailLines, TotalDiscount, FinalTotal, ManProfit, ManDiscount, ManVAT, ManTotal, Version, ScanUser, "
    "ScanDate, ScanTime, SourceBranch, InUse, CellPhone, DocDiscVAT, DropSafe, DispatchBranch, OnlineAccount";
// Each name in kHeaderColumns must stand here or in kHeaderEmpty, or be given by a Set in
// stkrtd_Write_ParkHeader; otherwise AppendTo throws. A name added here but not to kHeaderColumns
// is never written, and nothing reports it.
constexpr const char* kHeaderZero =
    "DocDiscount, TotalExempt, Cash, Cheques, CreditCards, Vouchers, Transfers, TenderAmount1, TenderAmount2, "
    "TenderAmount3, TenderAmount4, Tendered, TenderChange, RoundingDown, RoundingUp, CashUpnumber, Deposit, Paid, "
    "Balance, TermDays, Status, PrintCount, DCurr, D030, D060, D090, D120, D150, D180, DOver, TotalLineDisc, "
    "TotalRebAmnt, Weight, Cases, Pallets, Dimensions, TotalDiscount, FinalTotal, ManProfit, ManDiscount, ManVAT, "
    "ManTotal, DocDiscVAT, DropSafe";
constexpr const char* kHeaderEmpty =
    "TillNo, SalesRep, BaseType, BaseRef, PaymentDate, Notes, DeliveryMethod, DeliveryDate, CashUpdate, "
    "CashUptime, UField1, UField2, UField3, UField4, RefInv, OrderBy, PurchaseOrder, SBO_TimeStamp, "
    "DeliveryAddress1, DeliveryAddress2, DeliveryAddress3, DeliveryAddress4, EODDate, Supervisor, SAPDocNo, "
    "ServerStatus, ServerDate, ServerTime, Version, ScanUser, ScanDate, ScanTime, CellPhone, DispatchBranch";
constexpr const char* kLineColumns =
    "CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, LineNo, StockCode, LinkCode, Description1, "
    "Description2, Quantity, Price, PriceExcl, PriceIncl, DiscountType, DiscountValue, LineDiscount, LineVAT, "
    "LineTotal, LineTotalExcl, LineTotalIncl, LinkQty, VATCode, VATRate, VATIndicator, CostExcl, CostIncl, "
    "TotalCostExcl, TotalCostIncl, Profit, Wh, SalesRep, Dept, SubDept, Units, Weight, StockType, AP, Text1, "
    "Text2, PriceCode, Promotion, PromotionType, PromotionCode, AuthoriseCode, PackSize, SerialTrack, "
    "SerialCount, OldPrice, SqmBox, TileSize, TileGrade, NoOfBox, Cases, Palettes, DispatchQty, DispatchReturns, "
    "DispatchBalance, Status, BaseType, BaseRef, BaseLine, RebAmnt, FreeLineInd, CreditNoteReason, BarCode, "
    "EODDate, Supervisor, SapDocNo, QtyInvoice, QtyReturned, QtyBalance, BaseDocAmnt, BaseDocBal, BasePayamnt, "
    "BasePayDisc, Dimensions, DrCr, TotalDiscount, FinalTotal, ManProfit, ManDiscount, ManVAT, ManTotal, Onhand, "
    "AvgWeekSale, AvgCostExcl, AvgCostIncl, Supervisor2, RebAvgAmnt, Variant, SourceBranch, BasePrice, "
    "BasePriceCode, PriceChange, SaleGroup, ManQty, ManPrice, DispatchBranch";
// The same split holds for the lines. A column that is to carry a real value needs only a Set in
// stkrtd_Write_ParkDetails, which replaces the default given here.
constexpr const char* kLineZero =
    "DiscountValue, LineDiscount, Units, Weight, SerialCount, OldPrice, SqmBox, NoOfBox, Cases, Palettes, "
    "DispatchQty, DispatchReturns, DispatchBalance, BaseLine, RebAmnt, QtyInvoice, QtyReturned, QtyBalance, "
    "BaseDocAmnt, BaseDocBal, BasePayamnt, BasePayDisc, Dimensions, TotalDiscount, FinalTotal, ManProfit, "
    "ManDiscount, ManVAT, ManTotal, Onhand, AvgWeekSale, AvgCostExcl, AvgCostIncl, RebAvgAmnt, BasePrice, ManQty, "
    "ManPrice";
constexpr const char* kLineEmpty =
    "TillNo, DiscountType, SalesRep, Dept, SubDept, StockType, Text1, Text2, PriceCode, Promotion, PromotionType, "
    "PromotionCode, AuthoriseCode, PackSize, SerialTrack, TileSize, TileGrade, Status, BaseType, BaseRef, "
    "FreeLineInd, CreditNoteReason, BarCode, EODDate, Supervisor, SapDocNo, Supervisor2, Variant, SourceBranch, "
    "BasePriceCode, PriceChange, SaleGroup, DispatchBranch";

// Splits at commas and trims each piece, so "CO, Branch" gives "CO" and "Branch". A missing comma
// where two of the string pieces above meet would join two names into one.
std::vector<std::string> Names(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    size_t comma = list.find(',', i);
    if (comma == std::string_view::npos) comma = list.size();
    out.push_back(Trim(list.substr(i, comma - i)));
    i = comma + 1;
  }
  return out;
}

// One row of a fixed column list: the values set, '0' and '' for the rest as
// the lists say. A column the row neither sets nor lists is a fault of this
// file.
class ParkRow {
 public:
  // The empty list is applied second, so a name in both lists would end as ''.
  ParkRow(const char* columns, const char* zero, const char* empty) : columns_(Names(columns)) {
    for (const std::string& c : Names(zero)) values_[c] = "0";
    for (const std::string& c : Names(empty)) values_[c] = "";
  }
  ParkRow& Set(const std::string& column, std::string value) {
    values_[column] = std::move(value);
    return *this;
  }
  ParkRow& Set(const std::string& column, double value) { return Set(column, FloatToStr(value)); }
  // The row is completed before anything is added to the part, so a missing value throws with the
  // part untouched. The order of the statement comes from columns_, not from the order of the Set
  // calls.
  void AppendTo(WorkPart& part, std::string_view table) const {
    SqlRow row;
    for (const std::string& c : columns_) {
      auto it = values_.find(c);
      if (it == values_.end()) throw std::logic_error("no value for " + std::string(table) + "." + c);
      row.Text(c, it->second);
    }
    AppendInsert(part.Open(), table, row);
    part.Close();
  }

 private:
  std::vector<std::string> columns_;
  std::map<std::string, std::string> values_;
};

// What one call keeps.
struct CreditNote {
  // Known from the trigger before the first read; both are keys for finding the return at head
  // office.
  std::string source_co{}, source_type{};
  db::ResultSet header{}, lines{}, debtor{};
  std::string tax_indicator{};
  int64_t line_count = 0;
  // Summed by stkrtd_Write_ParkDetails and read by stkrtd_Write_ParkHeader, so they are right only
  // after the lines were composed.
  double total_cost_excl = 0, total_cost_incl = 0, profit = 0;
};

void ShowTableError(const std::string& table, const db::DbError& e, const std::string& routine) {
  ShowSystemError("999999", "SQL Error on Table: " + table + " :-\r" + e.what(), "Doz", routine);
}

// ---- reads ---------------------------------------------------------------------------

bool stkrtd_Read_SourceDoc(TTriggerRecord& t, CreditNote& cn) {
  SqlRow keys;
  keys.Text("CO", cn.source_co).Text("Branch", t.Text2).Text("Account", t.Account).Text("TxTp", cn.source_type);
  keys.Text("GRVNo", t.DocNo);
  // Gives back a handler that keeps its own copies of the two texts, since report's parameters are
  // gone by the time a read fails. The first text goes to the log, the second to the row's
  // ReturnMsg.
  auto report = [&](const std::string& log, const std::string& text) {
    return [&t, log, text](const db::DbError& e) {
      LogNote(log + "\r" + e.what(), 0, 0);
      t.ReturnMsg = text + e.what();
    };
  };
  if (!ReadOrReport(Database::kHeadOffice, Select().From("STKGRVHead").Gap(" ").Where(keys, kPlainAnd), cn.header,
                    report("[stkrtd_Read_SourceDoc] Error Reading STKGRVHEAD", "Error Reading STKGRVHEAD : ")))
    return false;
  // A read that succeeds may still find nothing, so the empty result is failed on its own. The
  // code after it reads row 0 and relies on this test.
  if (cn.header.Empty()) return FailRow(t, "STKGRVHead Record NOT Found", 0, 0);
  cn.tax_indicator = TextOf(cn.header, 0, "TaxIndicator");

  SqlRow line_keys;
  line_keys.Text("CO", cn.source_co).Text("Branch", t.Text2).Text("TxTp", cn.source_type).Text("GRVNo", t.DocNo);
  if (!ReadOrReport(Database::kHeadOffice,
                    Select().From("STKGRVDetl").Gap(" ").Where(line_keys, kPlainAnd).OrderBy("LineNo"), cn.lines,
                    report("[stkrtd_Read_SourceDoc] Error Reading STKGRVDETL",
                           "[stkrtd_Read_SourceDoc] Error Reading STKGRVDETL : ")))
    return false;
  if (cn.lines.Empty())
    return FailRow(t, "STKGRVDetl Record NOT FOUND: " + t.CO + "-" + t.Branch + "-" + t.DocNo + "-" + cn.source_type, 0,
                   0);
  return true;
}

// The credit note's record of its source: the return's whole identity and
// content.
BookedDocument Booking(const TTriggerRecord& t, const CreditNote& cn) {
  // Built once for the check and once for the record, from the same trigger and return, so what
  // AddBooked stores is what a later run compares. kept pairs the sending company, the inclusive
  // total and the return's DocNo with the Account, TotalIncl and Reference that the parked header
  // is given. sole_source stays false, so a parked note with equal values but no record is
  // refused, not taken as this one.
  const db::ResultSet& h = cn.header;
  return {.co = SessionContext.CO,
          .branch = SessionContext.Branch,
          .doc_type = kType,
          .target_key = t.DocNo,
          .target_no = IntToStr(WholeOf(h, 0, "GRVNo")),
          .source = {cn.source_co, t.Text2, cn.source_type, t.Account, t.DocNo},
          .content = DocumentContent(TextOf(h, 0, "GRVDate"), FloatOf(h, 0, "DocTotalIncl"), cn.lines,
                                     {"StockCode", "LinkCode", "RecvQty:q", "RecvPrice:f", "RecvTax:f"}),
          .content_unrounded = DocumentContent(TextOf(h, 0, "GRVDate"), FloatOf(h, 0, "DocTotalIncl"), cn.lines,
                                               {"StockCode", "LinkCode", "RecvQty:q", "RecvPrice:f", "RecvTax:f"},
                                               ContentForm::kUnrounded),
          .kept = Kept(t.Text1, FloatOf(h, 0, "DocTotalIncl"), TextOf(h, 0, "DocNo")),
          .source_table = {.table = "STKGRVHead",
                           .identity = {"CO", "Branch", "TxTp", "Account", "GRVNo"},
                           .kept = {"CO", "DocTotalIncl", "DocNo"}}};
}

// Once only: this return parked already (true, parked), or a credit note of
// its number parked for another document (false, refused with both named).
bool stkrtd_Validaton(TTriggerRecord& t, const CreditNote& cn, bool& parked) {
  // Account is not among the keys, so a credit note parked under this number for another debtor is
  // found as well and can be refused.
  SqlRow keys;
  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.Branch).Text("TxTp", kType).Text("DocNo", t.DocNo);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("DocNo, Account, TotalIncl, Reference").From("POSParkHeader").Gap(" ").Where(keys, kPlainAnd),
                  rs,
                  {.text = "SQL Error on Table: POSParkHeader :-",
                   .row = &t,
                   .error_no = "999999",
                   .program = "Doz",
                   .routine = "stkrtd_Validaton"}))
    return false;
  std::vector<HeldDocument> held;
  for (size_t r = 0; r < rs.RowCount(); ++r)
    held.push_back({TextOf(rs, r, "DocNo"),
                    Kept(TextOf(rs, r, "Account"), FloatOf(rs, r, "TotalIncl"), TextOf(rs, r, "Reference"))});
  // One credit note per number.
  const Booked booked = CheckBooked(Booking(t, cn), held, true, t);
  // kRefused and kFailed both give false with parked false; the row then holds the reason from
  // CheckBooked.
  parked = booked == Booked::kBooked;
  return booked == Booked::kNew || parked;
}

bool stkrtd_Read_Debtor(TTriggerRecord& t, CreditNote& cn) {
  SqlRow keys;
  // The sister's debtor account in this store's ledger is the sending company's own code.
  keys.Text("CO", SessionContext.CO).Text("Branch", DebtorBranch()).Text("Account", cn.source_co);
  if (!ReadOrReport(Database::kStore, Select().From("DEBMaster").Gap(" ").Where(keys, kPlainAnd), cn.debtor,
                    [&](const db::DbError& e) {
                      ShowTableError("DEBMaster", e, "stkrtd_Read_Debtor");
                      t.ReturnMsg = "SQL Error Reading DEBMaster : " + std::string(e.what());
                    }))
    return false;
  if (cn.debtor.Empty()) return FailRow(t, "Debtor NOT FOUND : " + cn.source_co, 0, 0);
  const std::string group = TextOf(cn.debtor, 0, "GroupCode");
  // kExact compares both codes as stored, so a trailing space in only one of them fails the row
  // here.
  if (!IsGroupAccount(group, GroupMatch::kExact))
    return FailRow(t, "Supplier is NOT SET As an InterCompany Group: " + group, 0, 0);
  return true;
}

// The receiving store's average costs of the item (0 when it has none);
// false after a read error, its text in the row.
bool stkrtd_Get_StockItem(TTriggerRecord& t, const std::string& stock_code, const std::string& link_code, double& excl,
                          double& incl) {
  SqlRow keys;
  keys.Text("CO", SessionContext.CO).Text("Branch", StockBranch()).Text("StockCode", stock_code);
  keys.Text("LinkCode", link_code);
  db::ResultSet rs;
  // Set before the read, so an item the store does not keep goes through at cost 0 and its whole
  // total without VAT becomes profit.
  excl = incl = 0;
  if (!ReadOrFail(Database::kStore, Select().From("STKMaster").Gap(" ").Where(keys, kPlainAnd), rs,
                  {.text = "SQL Error on Table: STKMaster :-",
                   .row = &t,
                   .error_no = "999999",
                   .program = "Doz",
                   .routine = "stkrtd_Get_StockItem"}))
    return false;
  if (!rs.Empty()) {
    excl = FloatOf(rs, 0, "AvgCostExcl");
    incl = FloatOf(rs, 0, "AvgCostIncl");
  }
  return true;
}

// ---- statements ------------------------------------------------------------------------

struct Stamp {
  std::string date, time, ap, wh;
};

// Only composes statements, with one cost lookup per line. A failed lookup gives false, and the
// caller then drops the part, so no partial note reaches the database.
bool stkrtd_Write_ParkDetails(TTriggerRecord& t, CreditNote& cn, const Stamp& stamp, WorkPart& part) {
  const db::ResultSet& ls = cn.lines;
  for (size_t r = 0; r < ls.RowCount(); ++r) {
    ++cn.line_count;
    const double qty = FloatOf(ls, r, "RecvQty"), price = FloatOf(ls, r, "RecvPrice"), tax = FloatOf(ls, r, "RecvTax");
    double cost_excl = 0, cost_incl = 0;
    if (!stkrtd_Get_StockItem(t, TextOf(ls, r, "StockCode"), TextOf(ls, r, "LinkCode"), cost_excl, cost_incl))
      return false;
    const double total_cost_excl = qty * cost_excl, total_cost_incl = qty * cost_incl;
    // RecvTax is the line's VAT: per unit it is shared by the quantity.
    const double unit_vat = qty != 0 ? tax / qty : tax;
    // An indicator other than "I", blank included, means prices without VAT. LineTotal below is
    // qty * price and follows the same choice: 460 or 400 in the example.
    const bool inclusive = cn.tax_indicator == "I";
    const double price_excl = inclusive ? price - unit_vat : price;
    const double price_incl = inclusive ? price : price + unit_vat;
    const double total_excl = qty * price_excl;
    // Rounded before it is summed, so the header's Profit is the sum of the lines' own Profit
    // values. At an average cost of 80 the example gives 400 - 320 = 80. The cost totals are
    // summed unrounded.
    const double profit = RoundDecimals(2, total_excl - total_cost_excl);
    cn.total_cost_excl += total_cost_excl;
    cn.total_cost_incl += total_cost_incl;
    cn.profit += profit;

    ParkRow row(kLineColumns, kLineZero, kLineEmpty);
    // The sender's account for this company equals the company's code, which is also that of its
    // trading branch, so one value serves as CO and Branch. Account below is the other side, the
    // sending company.
    row.Set("CO", t.Account)
        .Set("Branch", t.Account)
        .Set("TxTp", kType)
        .Set("DocNo", IntToStr(WholeOf(ls, r, "GRVNo")));
    row.Set("Account", t.Text1).Set("TranDate", stamp.date).Set("LineNo", IntToStr(WholeOf(ls, r, "LineNo")));
    for (const char* c : {"StockCode", "LinkCode", "Description1", "Description2"}) row.Set(c, TextOf(ls, r, c));
    row.Set("LinkQty", FloatOf(ls, r, "LinkQty"));
    row.Set("Quantity", qty).Set("Price", price).Set("PriceExcl", price_excl).Set("PriceIncl", price_incl);
    row.Set("LineVAT", tax).Set("LineTotal", qty * price).Set("LineTotalExcl", total_excl);
    row.Set("LineTotalIncl", qty * price_incl);
    row.Set("VATCode", TextOf(ls, r, "RecvTaxCode")).Set("VATRate", FloatOf(ls, r, "TaxRate"));
    row.Set("VATIndicator", cn.tax_indicator).Set("CostExcl", cost_excl).Set("CostIncl", cost_incl);
    row.Set("TotalCostExcl", total_cost_excl).Set("TotalCostIncl", total_cost_incl).Set("Profit", profit);
    row.Set("Wh", stamp.wh).Set("AP", stamp.ap).Set("DrCr", "C");
    row.AppendTo(part, "POSParkDetails");
  }
  return true;
}

// The VAT and sales totals are taken from the return's header and not added up from the lines, so
// the note agrees with the source document; costs and profit come from the lines.
void stkrtd_Write_ParkHeader(const TTriggerRecord& t, const CreditNote& cn, const Stamp& stamp, WorkPart& part) {
  const db::ResultSet& h = cn.header;
  const db::ResultSet& deb = cn.debtor;
  ParkRow row(kHeaderColumns, kHeaderZero, kHeaderEmpty);
  row.Set("CO", TextOf(h, 0, "Account")).Set("Branch", TextOf(h, 0, "Account")).Set("TxTp", kType);
  row.Set("DocNo", IntToStr(WholeOf(h, 0, "GRVNo"))).Set("Account", t.Text1);
  row.Set("TranDate", stamp.date).Set("TranTime", stamp.time).Set("Name", TextOf(deb, 0, "Name"));
  row.Set("Address1", TextOf(deb, 0, "BusAddress1")).Set("Address2", TextOf(deb, 0, "BusAddress2"));
  row.Set("Address3", TextOf(deb, 0, "BusAddress3")).Set("Address4", TextOf(deb, 0, "BusAddress4"));
  for (const char* c : {"Contact", "Telephone", "Fax", "VATNumber"}) row.Set(c, TextOf(deb, 0, c));
  const std::string reference = TextOf(h, 0, "DocNo");
  // Reference takes the number whole because stkrtd_Validaton compares it with the return's DocNo;
  // only ReturnInvoice is cut to 15.
  row.Set("Reference", reference).Set("ReturnInvoice", Utf8Left(reference, 15));
  row.Set("VATIndicator", cn.tax_indicator).Set("TotalVAT", FloatOf(h, 0, "DocTax"));
  row.Set("TotalExcl", FloatOf(h, 0, "DocTotalExcl")).Set("TotalIncl", FloatOf(h, 0, "DocTotalIncl"));
  row.Set("TotalTaxable", FloatOf(h, 0, "DocTotalIncl"));
  row.Set("TotalCostExcl", cn.total_cost_excl).Set("TotalCostIncl", cn.total_cost_incl).Set("Profit", cn.profit);
  row.Set("AP", stamp.ap).Set("WH", stamp.wh).Set("Details", "Inter-Company Return");
  row.Set("DTODate", stamp.date).Set("DTOTime", stamp.time).Set("DTOUser", SessionContext.UserCode);
  row.Set("DTOMacID", SessionContext.ComputerName).Set("DetailLines", IntToStr(cn.line_count));
  row.Set("SourceBranch", SessionContext.Branch).Set("DrCr", "C");
  for (const char* c : {"Dispatch", "UnAllocated", "InUse", "OnlineAccount"}) row.Set(c, "N");
  row.AppendTo(part, "POSParkHeader");
}

bool stkrtd_Write_CRN(TTriggerRecord& t, CreditNote& cn) {
  cn.line_count = 0;
  // The line step adds to these fields, so they must start from zero.
  cn.total_cost_excl = cn.total_cost_incl = cn.profit = 0;
  // Taken once, so that the header and all lines carry the same date, warehouse and AP.
  const Stamp stamp{GetServerDate(0), GetTimeStr(), IntToStr(SessionContext.AP), GetParamValue("BRANCH", 2)};
  WorkPart part;
  // The lines must come first, since the header takes its line count, costs and profit from them.
  if (!stkrtd_Write_ParkDetails(t, cn, stamp, part)) return false;
  stkrtd_Write_ParkHeader(t, cn, stamp, part);
  // In the same part as the note, so that both are committed or neither is. Without the record,
  // the next run would refuse the parked note as one of unknown source.
  AddBooked(Booking(t, cn), part);
  if (RunUnitOfWork(Database::kStore, {part})) return true;
  return FailRow(
      t,
      "[" + t.TxTp + "] - Failed to park the Inter-Company Credit Note : " + t.DocNo + "\r" + SessionContext.LastError,
      0, 0);
}

}  // namespace

// The trigger's Text1 is the sending company, Text2 its store and StockCode the type of the
// return. ReturnMsg is cleared so that a text from an earlier attempt does not outlive a run that
// succeeds.
bool stkrtd_Create_CRN(TTriggerRecord& t) {
  CreditNote cn{.source_co = t.Text1, .source_type = t.StockCode};
  t.ReturnMsg.clear();
  bool parked = false;
  // The return is read before the check because its date, total and lines make up the content that
  // CheckBooked compares.
  if (!stkrtd_Read_SourceDoc(t, cn) || !stkrtd_Validaton(t, cn, parked)) return false;
  // A return parked before skips the debtor and the writing, so a repeated row still succeeds when
  // the debtor account has since been changed or removed.
  if (!parked && (!stkrtd_Read_Debtor(t, cn) || !stkrtd_Write_CRN(t, cn))) return false;
  // Reached both for a note parked now and for one parked earlier; a false return above leaves
  // without setting it.
  t.Status = "9";
  return true;
}

}  // namespace tarvo
