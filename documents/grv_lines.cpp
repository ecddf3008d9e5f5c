/*
 * Merges the source lines into voucher lines and writes the complete voucher. stkgrv_Build_Lines
 * works in memory only; stkgrv_Write_GRV then draws the number, fills one GrvStamp and hands it to
 * the functions that compose the rows. These only append inserts to a shared WorkPart, which
 * RunUnitOfWork sends to the store at the end, so a return before that point leaves the voucher
 * tables untouched. Item values come from the store's own item record or, where it has none, from
 * the source line.
 */
#include "documents/grv_lines.h"

#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"

namespace tarvo {

namespace {

// The item values of one voucher line, at their reset values.
struct GrvItem {
  // The defaults matter for an item the store lacks: stkgrv_Read_SourceItem does not set ScaleItem
  // and ScaleType, so both stay "N".
  std::string Description1{}, Description2{}, StockType{}, ScaleItem = "N", ScaleType = "N", VATCode = "S", PackSize{},
                                                           Barcode{};
  double SQMBox = 0;
  std::string SerialTrack = "N";
  int64_t Units = 1;
  double TaxRate = 0;
};

// What every row of one voucher shares.
struct GrvStamp {
  // Filled once per voucher, so that all its rows carry the same number, date and time even when
  // composing them runs past midnight.
  std::string number, date, time, wh, ap;
};

// The buyer's item values; found false when the store has no such item.
// False after a read error, its text in the row.
bool stkgrv_Read_Item(TTriggerRecord& t, const std::string& stock_code, const std::string& link_code,
                      const std::string& date, GrvItem& item, bool& found) {
  const SqlRow keys = SqlRow(SqlRow::kBracketed)
                          .Text("CO", SessionContext.CO)
                          .Text("Branch", StockBranch())
                          .Text("StockCode", stock_code)
                          .Text("LinkCode", link_code);
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore, Select().From("STKMaster").Gap(" ").Where(keys), rs,
                  {.text = "[stkgrv_Read_Item] SQL Error Reading STKMaster: ", .row = &t, .separator = ""}))
    return false;
  found = !rs.Empty();
  // A missing item is no error: the result is true with found false, and the caller turns to the
  // source line.
  if (!found) return true;
  // Each field is a pointer into item, so the assignment below reaches the caller's struct. The
  // first entry alone names std::pair and fixes the type of the others.
  for (auto [field, column] : {std::pair{&item.Description1, "Description1"},
                               {&item.Description2, "Description2"},
                               {&item.StockType, "StockType"},
                               {&item.ScaleItem, "ScaleItem"},
                               {&item.ScaleType, "ScaleType"},
                               {&item.VATCode, "VATCode"},
                               {&item.PackSize, "PackSize"},
                               {&item.Barcode, "Barcode"},
                               {&item.SerialTrack, "SerialTrack"}})
    *field = TextOf(rs, 0, column);
  item.SQMBox = FloatOf(rs, 0, "SQMBox");
  item.Units = WholeOf(rs, 0, "Units");
  // Must come after the loop, which fills VATCode. The rate is the one for the date passed in,
  // which is the voucher's date and not that of the source document.
  item.TaxRate = GetVATRate(item.VATCode, date);
  return true;
}

// The item values of the first source line of the pair.
void stkgrv_Read_SourceItem(const db::ResultSet& lines, const std::string& stock_code, const std::string& link_code,
                            GrvItem& item) {
  // The pair was built from these same rows, so a match is expected. The first one wins, and later
  // lines of the pair are ignored even where their values differ.
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    if (TextOf(lines, r, "StockCode") != stock_code || TextOf(lines, r, "LinkCode") != link_code) continue;
    // The column names are those of DocDetails, which writes BarCode and SqmBox where STKMaster
    // has Barcode and SQMBox.
    for (auto [field, column] : {std::pair{&item.Description1, "Description1"},
                                 {&item.Description2, "Description2"},
                                 {&item.StockType, "StockType"},
                                 {&item.VATCode, "VATCode"},
                                 {&item.PackSize, "PackSize"},
                                 {&item.Barcode, "BarCode"},
                                 {&item.SerialTrack, "SerialTrack"}})
      *field = TextOf(lines, r, column);
    item.SQMBox = FloatOf(lines, r, "SqmBox");
    item.Units = WholeOf(lines, r, "Units");
    // The rate is the one the source line was charged at; GetVATRate is not asked for an item the
    // store does not know.
    item.TaxRate = FloatOf(lines, r, "VATRate");
    return;
  }
}

void Append(WorkPart& part, const char* table, const SqlRow& row) {
  AppendInsert(part.Open(), table, row);
  part.Close();
}

// Company, branch, supplier, type and number of every row of the voucher.
SqlRow VoucherKeys(const GrvVoucher& v, const GrvStamp& s, bool sub_account) {
  // The header and line rows carry an empty SubAccount; the serial and supplier rows are built
  // without that column. The log row sets its keys itself.
  SqlRow row;
  row.Text("CO", SessionContext.CO).Text("Branch", StockBranch()).Text("Account", v.supplier);
  if (sub_account) row.Text("SubAccount", "");
  return row.Text("TxTp", v.type).Text("GRVNo", s.number);
}

void stkgrv_Write_Head(const GrvVoucher& v, const GrvStamp& s, WorkPart& part) {
  const db::ResultSet& h = v.header;
  SqlRow row = VoucherKeys(v, s, true);
  // GRVDate is today's date at the server, while DocNo and DocDate come from the source.
  // stkgrv_Check_GRV_Created searches by this DocNo, so it must stay the source's number.
  row.Text("GRVDate", s.date).Text("DocNo", TextOf(h, 0, "DocNo")).Text("DocDate", TextOf(h, 0, "TranDate"));
  row.Text("DocType", "T").Text("Docreference", TextOf(h, 0, "Reference"));
  const double incl = FloatOf(h, 0, "TotalIncl"), excl = FloatOf(h, 0, "TotalExcl"), vat = FloatOf(h, 0, "TotalVAT");
  row.Float("DocTotalIncl", incl).Float("DocTotalExcl", excl).Float("DocTax", vat);
  // The Doc and Grv totals take the same source figures, so the voucher starts with no difference
  // between document and goods received.
  row.Float("GrvTotalExcl", excl).Float("GrvTotalIncl", incl).Float("GrvTax", vat);
  row.Float("GrvDiscount", FloatOf(h, 0, "DocDiscount")).Text("Creditorpost", v.credit_post);
  row.Text("TaxIndicator", TextOf(h, 0, "VATIndicator")).Text("Currency", "").Text("Rate", "0").Text("OrderNo", "0");
  row.Text("WH", s.wh).Text("Driver", "").Text("TruckRegNo", "").Text("GRVStatus", "O");
  row.Text("CreateDate", s.date).Text("CreateTime", s.time).Text("CreateUser", SessionContext.UserCode);
  row.Text("CreateMacID", SessionContext.MacAddress);
  for (const char* c : {"AuthUser", "AuthDate", "AuthTime", "AuthMacID"}) row.Text(c, "");
  row.Float("InvTotal", excl).Float("InvTax", vat).Text("SAPDocNo", TextOf(h, 0, "SAPDocNo")).Text("PostDate", "");
  row.Text("DueDate", s.date).Text("InvDate", TextOf(h, 0, "TranDate")).Int("AP", WholeOf(h, 0, "AP"));
  row.Int("DetailLines", WholeOf(h, 0, "DetailLines")).Text("Version", SessionContext.ProgramVersion);
  row.Text("InUse", "N").Text("FreeStockGRV", "N");
  for (const char* c : {"GRVTallyExcl", "GRVTallyIncl", "GRVReturnsExcl", "GRVReturnsVAT", "Tonnage", "TonnageRebExcl",
                        "TonnageRebIncl"})
    row.Text(c, "0");
  Append(part, "STKGRVHead", row);
}

void stkgrv_Write_Detl(const GrvVoucher& v, const GrvStamp& s, const GrvLine& line, int64_t line_no,
                       const GrvItem& item, WorkPart& part) {
  // The source header decides whether price and total are taken with or without VAT, and both
  // switch together. For quantity 2 with totals 100 excluding and 115 including VAT, "I" gives
  // price 57.50 and total 115; any other value gives 50.00 and 100.
  const bool inclusive = TextOf(v.header, 0, "VATIndicator") == "I";
  const double price = inclusive ? line.PriceIncl : line.PriceExcl;
  const double total = inclusive ? line.LineTotalIncl : line.LineTotalExcl;
  SqlRow row = VoucherKeys(v, s, true);
  row.Int("LineNo", line_no).Text("StockCode", line.StockCode).Text("LinkCode", line.LinkCode);
  row.Text("Description1", item.Description1).Text("Description2", item.Description2);
  row.Text("StockType", item.StockType).Text("Wh", s.wh).Float("RecvQty", line.Quantity).Text("RecvFreeQty", "0");
  row.Float("RecvPrice", price).Text("RecvDiscount", "0").Float("RecvTotal", total).Float("RecvTax", line.LineVAT);
  row.Int("RecvnetUnit", item.Units).Float("Recvnnet", total).Float("TaxRate", item.TaxRate);
  // RecvTotalIncl takes the inclusive total whatever the indicator says, unlike RecvTotal.
  row.Int("Units", item.Units).Text("RecvTaxCode", item.VATCode).Float("RecvTotalIncl", line.LineTotalIncl);
  row.Text("RecvdocCharges", "0").Text("Recvdocdisc", "0").Text("PackSize", item.PackSize).Text("SuppCode", "");
  row.Text("BarCode", item.Barcode);
  for (const char* c : {"OrderQty", "OrderFreeQty", "OrderPrice"}) row.Text(c, "0");
  // The Inv columns repeat the quantity, price, total and tax of the Recv columns, so both sets
  // start out equal.
  row.Float("InvQty", line.Quantity).Text("InvFreeQty", "0").Float("InvPrice", price).Float("InvTotal", total);
  row.Text("InvDiscount", "0").Float("InvTax", line.LineVAT).Float("Sqmbox", item.SQMBox).Float("Cases", line.Cases);
  row.Text("Foreignccy", "").Text("Rate", "0").Float("RebateCost", line.RebAmnt);
  row.Float("RebatenCost", line.RebAvgAmnt).Text("InputrTotal", "N").Text("InputiTotal", "N");
  row.Float("LinkQty", line.LinkQty).Text("LinkCodenetCost", "0");
  row.Text("DTODate", s.date).Text("DTOTime", s.time).Text("DTOUser", SessionContext.UserCode);
  row.Text("DTOMacID", SessionContext.MacAddress).Text("BaseType", "").Text("Baseref", "").Text("Baseline", "0");
  row.Text("AP", s.ap).Text("GrvDate", s.date).Text("TaxIndicator", TextOf(v.header, 0, "VATIndicator"));
  row.Text("Returnline", "N").Float("InvlinkQty", line.LinkQty);
  for (const char* c : {"RecvFreelinkQty", "InvFreelinkQty", "DocCharges", "DocDiscounts"}) row.Text(c, "0");
  row.Text("Serialtrack", item.SerialTrack).Text("VirtualCard", "");
  for (const char* c :
       {"DocTallyExcl", "DocTallyIncl", "LineTallyExcl", "LineTallyIncl", "TonnagerebCosted", "TonnagerebnonCosted"})
    row.Text(c, "0");
  row.Float("Invweight", line.Weight).Float("Recvweight", line.Weight);
  row.Text("Scaleitem", item.ScaleItem).Text("ScaleType", item.ScaleType);
  row.Text("Invcases", "0").Text("Recvcases", "0").Text("Status", "");
  Append(part, "STKGRVDetl", row);
}

void stkgrv_Write_Serials(const GrvVoucher& v, const GrvStamp& s, WorkPart& part) {
  const db::ResultSet& sr = v.serials;
  // Serial numbers are not merged as the lines are: each source row gives one row here.
  for (size_t r = 0; r < sr.RowCount(); ++r) {
    SqlRow row = VoucherKeys(v, s, false);
    row.Int("LineNo", WholeOf(sr, r, "LineNo")).Text("StockCode", TextOf(sr, r, "StockCode"));
    // Date and period are those of this booking, taken from the stamp, not from the source
    // document.
    row.Text("Serialno", TextOf(sr, r, "SerialNo")).Text("RecvDate", s.date).Text("Period", s.ap);
    row.Text("ExpireDate", "").Text("LinkCode", TextOf(sr, r, "LinkCode")).Text("Noofbox", "0");
    Append(part, "STKGRVDSer", row);
  }
}

void stkgrv_Write_HSupp(const GrvVoucher& v, const GrvStamp& s, WorkPart& part) {
  const db::ResultSet& h = v.header;
  SqlRow row = VoucherKeys(v, s, false);
  row.Text("Supplier", v.supplier).Text("Name", v.supplier_name).Text("DocNo", TextOf(h, 0, "DocNo"));
  // The totals are read from the source header again, as in stkgrv_Write_Head, so that this row
  // and the voucher header agree.
  row.Float("DocTotalIncl", FloatOf(h, 0, "TotalIncl")).Float("DocTotalExcl", FloatOf(h, 0, "TotalExcl"));
  row.Float("DocTax", FloatOf(h, 0, "TotalVAT")).Text("ClaimReason", "").Text("ClaimTotal", "0");
  Append(part, "STKGRVHSupp", row);
}

void stkgrv_Write_GLog(const GrvVoucher& v, const GrvStamp& s, WorkPart& part) {
  SqlRow row;
  row.Text("CO", SessionContext.CO).Text("Branch", StockBranch()).Text("Account", v.supplier);
  row.Text("SubAccount", "").Text("GRVNo", s.number).Text("GRVDate", s.date).Text("DocType", "T");
  row.Text("RecvDate", s.date).Text("RecvTime", s.time).Text("RecvUser", SessionContext.UserCode);
  row.Text("RecvMacID", SessionContext.VolumeSerial);
  // The two loops build sixteen column names, from PrintDate to PostMacID, and leave them empty;
  // of the steps in this row only the receiving one above is filled.
  for (const char* step : {"Print", "Recon", "Auth", "Post"})
    for (const char* what : {"Date", "Time", "User", "MacID"}) row.Text(std::string(step) + what, "");
  row.Text("GRVType", v.kind).Text("TxTp", v.type);
  Append(part, "STKGLog", row);
}

}  // namespace

// Gives one line for each pair of stock and link code, in the order of first appearance. Two lines
// of one pair with quantities 2 and 3 and exclusive totals 20 and 31 become one line of quantity
// 5, total 51 and price 10.20.
GrvWorkTable stkgrv_Build_Lines(const db::ResultSet& lines) {
  GrvWorkTable table;
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    const std::string stock_code = TextOf(lines, r, "StockCode"), link_code = TextOf(lines, r, "LinkCode");
    const double quantity = FloatOf(lines, r, "Quantity");
    // Converted for each source line before adding, since lines of one pair can differ in Units: 2
    // of 6 units and 1 of 12 units give 24.
    const double link_qty = quantity * double(WholeOf(lines, r, "Units"));
    // Looked up anew for each source line, so that no pointer into the table is kept while
    // emplace_back adds to it.
    GrvLine* line = nullptr;
    for (GrvLine& l : table)
      if (l.StockCode == stock_code && l.LinkCode == link_code) line = &l;
    if (!line) {
      line = &table.emplace_back();
      line->StockCode = stock_code;
      line->LinkCode = link_code;
      // Taken from the first line of the pair only; the amounts below are summed over all of them.
      line->NoOfBox = WholeOf(lines, r, "NoOfBox");
    }
    line->Quantity += quantity;
    line->LinkQty += link_qty;
    line->LineTotalExcl += FloatOf(lines, r, "LineTotalExcl");
    line->LineTotalIncl += FloatOf(lines, r, "LineTotalIncl");
    line->LineVAT += FloatOf(lines, r, "LineVAT");
    line->Cases += FloatOf(lines, r, "Cases");
    line->Weight += FloatOf(lines, r, "Weight");
    line->RebAmnt += FloatOf(lines, r, "RebAmnt");
    line->RebAvgAmnt += FloatOf(lines, r, "RebAvgAmnt");
  }
  // A summed quantity of 0 has no unit price.
  for (GrvLine& l : table)
    if (l.Quantity != 0) {
      // The price comes from the summed totals, not from the source prices, and so averages lines
      // sold at different prices. Rounding can part it from the total: 10 over 3 gives 3.33, and
      // three times that is 9.99. The line keeps its summed total for this reason, and the total
      // is not worked out again from the price.
      l.PriceExcl = RoundDecimals(2, l.LineTotalExcl / l.Quantity);
      l.PriceIncl = RoundDecimals(2, l.LineTotalIncl / l.Quantity);
    }
  return table;
}

bool stkgrv_Write_GRV(TTriggerRecord& t, const GrvVoucher& v, const GrvWorkTable& table) {
  GrvStamp s;
  // Numbered where it is written: every store drawing on the stock branch
  // draws from its one counter, so no two share a voucher's key.
  if (!DrawDocumentNumber(SessionContext.CO, StockBranch(), "STK", v.type, t,
                          "[" + t.TxTp + "] - Failed to Generate GRV Number: [" + t.CO + "] " + t.Branch, s.number))
    return false;
  s.date = GetServerDate(0);
  s.time = GetTimeStr();
  s.wh = GetParamValue("BRANCH", 2);
  s.ap = IntToStr(SessionContext.AP);

  // Collects every insert of the voucher. It is local, so the return inside the loop below drops
  // what has been collected.
  WorkPart part;
  stkgrv_Write_Head(v, s, part);
  int64_t line_no = 0;
  for (const GrvLine& line : table) {
    GrvItem item;
    bool found = false;
    // A read error gives up the whole voucher; only an item that was looked for and not found
    // falls back to the source line.
    if (!stkgrv_Read_Item(t, line.StockCode, line.LinkCode, s.date, item, found)) return false;
    if (!found) {
      item = GrvItem{};
      stkgrv_Read_SourceItem(v.lines, line.StockCode, line.LinkCode, item);
    }
    // Numbers run from 1 without gaps over the merged lines, so they can differ from the line
    // numbers of the source document.
    stkgrv_Write_Detl(v, s, line, ++line_no, item, part);
  }
  stkgrv_Write_Serials(v, s, part);
  stkgrv_Write_HSupp(v, s, part);
  stkgrv_Write_GLog(v, s, part);
  // The voucher is const here, so the drawn number goes into a copy of its booking. The booking
  // joins the same part as the voucher, so the two are written together or not at all, and a
  // re-run can rely on it.
  BookedDocument booking = v.booking;
  booking.target_no = s.number;
  AddBooked(booking, part);
  if (RunUnitOfWork(Database::kStore, {part})) return true;
  // LastError is read straight after the failed unit of work, so that the row gets the reason of
  // this failure.
  return FailRow(
      t, "[" + t.TxTp + "] - Failed to write the GRV : " + v.supplier + "/" + t.DocNo + "\r" + SessionContext.LastError,
      0, 0);
}

}  // namespace tarvo
