/*
 * Builds the INSERT text for one document line or one line serial number out of a column table.
 * DetailColumns and SerialColumns tie each column name to the property that holds its value;
 * Prepare, Assign and GenerateSQL walk the same table, so resetting, loading and writing stay in
 * step. GenerateSQL runs the checks in FirstBlank, picks the target table from DocTable and then
 * joins names and values. Prepare has to run before Assign or the setting of properties, since it
 * wipes them. The two classes share helpers but no record state: each object keeps its own last
 * statement in zReturnSQL.
 */
#include "core/records/doc_lines.h"

#include "core/records/doc_header.h"
#include "core/strings.h"

namespace tarvo {

namespace {
using records_detail::D;
using records_detail::I;
using records_detail::S;

// A detail property without an entry here is neither reset by Prepare, filled by Assign nor
// written by GenerateSQL. Entry order sets the order of names and values alike in the INSERT,
// while Assign looks columns up by name, so the order of a result set does not matter to it.
const std::vector<records_detail::Column<TDocDetails>>& DetailColumns() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid. The entries hold pointers to members, not to an object, which lets one table serve
  // every TDocDetails. The number after a text member is its width: 10 for CO cuts a 12-character
  // code to 10, while 0 for LineNotes, DispatchItem and PORequest writes the text whole.
  static const std::vector<records_detail::Column<TDocDetails>> columns = {
      S("CO", &TDocDetails::CO, 10),
      S("Branch", &TDocDetails::Branch, 10),
      S("TxTp", &TDocDetails::TxTp, 6),
      S("TillNo", &TDocDetails::TillNo, 5),
      S("DocNo", &TDocDetails::DocNo, 15),
      S("Account", &TDocDetails::Account, 20),
      S("TranDate", &TDocDetails::TranDate, 10),
      I("LineNo", &TDocDetails::LineNo),
      S("StockCode", &TDocDetails::StockCode, 25),
      S("LinkCode", &TDocDetails::LinkCode, 25),
      S("Description1", &TDocDetails::Description1, 50),
      S("Description2", &TDocDetails::Description2, 50),
      D("Quantity", &TDocDetails::Quantity),
      D("Price", &TDocDetails::Price),
      D("PriceExcl", &TDocDetails::PriceExcl),
      D("PriceIncl", &TDocDetails::PriceIncl),
      S("DiscountType", &TDocDetails::DiscountType, 1),
      D("DiscountValue", &TDocDetails::DiscountValue),
      D("LineDiscount", &TDocDetails::LineDiscount),
      D("LineVAT", &TDocDetails::LineVAT),
      D("LineTotal", &TDocDetails::LineTotal),
      D("LineTotalExcl", &TDocDetails::LineTotalExcl),
      D("LineTotalIncl", &TDocDetails::LineTotalIncl),
      D("LinkQty", &TDocDetails::LinkQty),
      S("VATCode", &TDocDetails::VATCode, 2),
      D("VATRate", &TDocDetails::VATRate),
      S("VATIndicator", &TDocDetails::VATIndicator, 1),
      D("CostExcl", &TDocDetails::CostExcl),
      D("CostIncl", &TDocDetails::CostIncl),
      D("TotalCostExcl", &TDocDetails::TotalCostExcl),
      D("TotalCostIncl", &TDocDetails::TotalCostIncl),
      D("Profit", &TDocDetails::Profit),
      S("Wh", &TDocDetails::Wh, 5),
      S("SalesRep", &TDocDetails::SalesRep, 10),
      S("Dept", &TDocDetails::Dept, 10),
      S("SubDept", &TDocDetails::SubDept, 10),
      I("Units", &TDocDetails::Units),
      D("Weight", &TDocDetails::Weight),
      S("StockType", &TDocDetails::StockType, 1),
      I("AP", &TDocDetails::AP),
      S("Text1", &TDocDetails::Text1, 40),
      S("Text2", &TDocDetails::Text2, 40),
      S("PriceCode", &TDocDetails::PriceCode, 5),
      S("Promotion", &TDocDetails::Promotion, 1),
      S("PromotionType", &TDocDetails::PromotionType, 1),
      S("PromotionCode", &TDocDetails::PromotionCode, 5),
      S("AuthoriseCode", &TDocDetails::AuthoriseCode, 10),
      S("PackSize", &TDocDetails::PackSize, 10),
      S("SerialTrack", &TDocDetails::SerialTrack, 1),
      I("SerialCount", &TDocDetails::SerialCount),
      D("OldPrice", &TDocDetails::OldPrice),
      D("SqmBox", &TDocDetails::SqmBox),
      S("TileSize", &TDocDetails::TileSize, 20),
      S("TileGrade", &TDocDetails::TileGrade, 20),
      I("NoOfBox", &TDocDetails::NoOfBox),
      D("Cases", &TDocDetails::Cases),
      D("Palettes", &TDocDetails::Palettes),
      D("DispatchQty", &TDocDetails::DispatchQty),
      D("DispatchReturns", &TDocDetails::DispatchReturns),
      D("DispatchBalance", &TDocDetails::DispatchBalance),
      S("Status", &TDocDetails::Status, 1),
      S("BaseType", &TDocDetails::BaseType, 6),
      S("BaseRef", &TDocDetails::BaseRef, 20),
      I("BaseLine", &TDocDetails::BaseLine),
      D("RebAmnt", &TDocDetails::RebAmnt),
      S("FreeLineInd", &TDocDetails::FreeLineInd, 1),
      S("CreditNoteReason", &TDocDetails::CreditNoteReason, 50),
      S("BarCode", &TDocDetails::BarCode, 25),
      S("EODDate", &TDocDetails::EODDate, 10),
      S("Supervisor", &TDocDetails::Supervisor, 10),
      S("SapDocNo", &TDocDetails::SapDocNo, 20),
      D("QtyInvoice", &TDocDetails::QtyInvoice),
      D("QtyReturned", &TDocDetails::QtyReturned),
      D("QtyBalance", &TDocDetails::QtyBalance),
      D("BaseDocAmnt", &TDocDetails::BaseDocAmnt),
      D("BaseDocBal", &TDocDetails::BaseDocBal),
      D("BasePayamnt", &TDocDetails::BasePayamnt),
      D("BasePayDisc", &TDocDetails::BasePayDisc),
      D("Dimensions", &TDocDetails::Dimensions),
      S("DrCr", &TDocDetails::DrCr, 1),
      D("TotalDiscount", &TDocDetails::TotalDiscount),
      D("FinalTotal", &TDocDetails::FinalTotal),
      D("ManProfit", &TDocDetails::ManProfit),
      D("ManDiscount", &TDocDetails::ManDiscount),
      D("ManVAT", &TDocDetails::ManVAT),
      D("ManTotal", &TDocDetails::ManTotal),
      D("Onhand", &TDocDetails::Onhand),
      D("AvgWeekSale", &TDocDetails::AvgWeekSale),
      D("AvgCostExcl", &TDocDetails::AvgCostExcl),
      D("AvgCostIncl", &TDocDetails::AvgCostIncl),
      S("Supervisor2", &TDocDetails::Supervisor2, 10),
      D("RebAvgAmnt", &TDocDetails::RebAvgAmnt),
      S("Variant", &TDocDetails::Variant, 10),
      S("SourceBranch", &TDocDetails::SourceBranch, 10),
      D("BasePrice", &TDocDetails::BasePrice),
      S("BasePriceCode", &TDocDetails::BasePriceCode, 5),
      S("PriceChange", &TDocDetails::PriceChange, 1),
      S("SaleGroup", &TDocDetails::SaleGroup, 1),
      D("ManQty", &TDocDetails::ManQty),
      D("ManPrice", &TDocDetails::ManPrice),
      S("DispatchBranch", &TDocDetails::DispatchBranch, 10),
      I("DispatchBox", &TDocDetails::DispatchBox),
      I("SplitCode", &TDocDetails::SplitCode),
      I("SplitQty", &TDocDetails::SplitQty),
      I("SplitUnits", &TDocDetails::SplitUnits),
      D("SplitPriceExcl", &TDocDetails::SplitPriceExcl),
      D("SplitPriceIncl", &TDocDetails::SplitPriceIncl),
      I("LoyaltyPnts", &TDocDetails::LoyaltyPnts),
      D("PickQty", &TDocDetails::PickQty),
      I("PickBox", &TDocDetails::PickBox),
      S("SizeItem", &TDocDetails::SizeItem, 1),
      S("SizeCode", &TDocDetails::SizeCode, 20),
      S("FabricItem", &TDocDetails::FabricItem, 1),
      S("DelMthd", &TDocDetails::DelMthd, 10),
      S("CCYCode", &TDocDetails::CCYCode, 5),
      S("CCYRateDate", &TDocDetails::CCYRateDate, 10),
      D("CCYRate", &TDocDetails::CCYRate),
      D("CCYPriceExcl", &TDocDetails::CCYPriceExcl),
      D("CCYPriceIncl", &TDocDetails::CCYPriceIncl),
      D("CCYTotalExcl", &TDocDetails::CCYTotalExcl),
      D("CCYTotalIncl", &TDocDetails::CCYTotalIncl),
      D("CCYTax", &TDocDetails::CCYTax),
      S("Text3", &TDocDetails::Text3, 100),
      S("Text4", &TDocDetails::Text4, 100),
      S("ImportTxTp", &TDocDetails::ImportTxTp, 6),
      S("ImportDocNo", &TDocDetails::ImportDocNo, 20),
      I("ImportRecID", &TDocDetails::ImportRecID),
      I("DispatchID", &TDocDetails::DispatchID),
      D("MirelDiscExcl", &TDocDetails::MirelDiscExcl),
      D("MirelDiscIncl", &TDocDetails::MirelDiscIncl),
      S("LineNotes", &TDocDetails::LineNotes, 0),
      S("DispatchItem", &TDocDetails::DispatchItem, 0),
      S("PORequest", &TDocDetails::PORequest, 0),
      I("POReqNo", &TDocDetails::POReqNo),
      D("POReqQty", &TDocDetails::POReqQty),
  };
  return columns;
}

// Plays the same part for TDocSerials as DetailColumns does for lines. The texts from CO to
// TranDate have width 0 and are written whole; the stock and link codes are cut to 25 characters,
// the two serial numbers to 50.
const std::vector<records_detail::Column<TDocSerials>>& SerialColumns() {
  static const std::vector<records_detail::Column<TDocSerials>> columns = {
      S("CO", &TDocSerials::CO, 0),
      S("Branch", &TDocSerials::Branch, 0),
      S("TxTp", &TDocSerials::TxTp, 0),
      S("TillNo", &TDocSerials::TillNo, 0),
      S("DocNo", &TDocSerials::DocNo, 0),
      S("Account", &TDocSerials::Account, 0),
      S("TranDate", &TDocSerials::TranDate, 0),
      I("LineNo", &TDocSerials::LineNo),
      S("StockCode", &TDocSerials::StockCode, 25),
      S("LinkCode", &TDocSerials::LinkCode, 25),
      S("SerialNo", &TDocSerials::SerialNo, 50),
      S("LinkedSerialNo", &TDocSerials::LinkedSerialNo, 50),
      I("DispatchNo", &TDocSerials::DispatchNo),
      I("NoOfBox", &TDocSerials::NoOfBox),
  };
  return columns;
}

// The checks both line classes make, in order; "" when all pass.
template <class R>
std::string FirstBlank(const R& r, std::string& code) {
  // Holds a reference to the record's text, not a copy, so a Check must not outlive the record;
  // here it lives only for the call.
  struct Check {
    const std::string& value;
    const char* code;
    const char* message;
  };
  // The order decides which fault is reported: with both DocTable and CO blank the result is "3"
  // for the table, not "1" for the company. Code "3" stands for a blank DocTable as well as a
  // blank TxTp, so only the message tells them apart.
  const Check checks[] = {{r.DocTable, "3", "Document Table Code is Blank"}, {r.CO, "1", "Company Code is Blank"},
                          {r.Branch, "2", "Branch Code is Blank"},           {r.TxTp, "3", "TxTp is Blank"},
                          {r.DocNo, "4", "Document Number is Blank"},        {r.Account, "5", "Account is Blank"}};
  // Trim makes a value of nothing but spaces count as blank, yet the property itself is left as it
  // was and is later written untrimmed.
  for (const Check& c : checks)
    if (Trim(c.value).empty()) {
      // Set only on failure; after a full pass the caller's code is still what it was before the
      // call.
      code = c.code;
      return c.message;
    }
  // An empty message is the sign of success, so a new check needs a message that is not empty.
  return "";
}
}  // namespace

// ---- TDocDetails ---------------------------------------------------------------

void TDocDetails::Prepare() {
  // Covers the columns only. DocTable and TempTableName are not in the table, which is why they
  // get their defaults separately below.
  records_detail::ResetColumns(*this, DetailColumns());
  DocTable = "DOC";
  TempTableName = "TempDetails";
  // Has to follow the reset, which would otherwise blank it again. Assign overwrites it too, with
  // "" for a NULL field, unless DispatchItem is named in except.
  DispatchItem = "N";
  // GenerateSQL leaves this text alone when it fails, so without the clear a failed line could
  // still offer the statement of the line before it.
  zReturnSQL.clear();
}

// Leaves DocTable, TempTableName and the last statement untouched, so a row read from one table
// can be written to another by setting DocTable before or after this call.
void TDocDetails::Assign(const db::ResultSet& rows, size_t row, std::initializer_list<std::string_view> except) {
  records_detail::AssignColumns(*this, DetailColumns(), rows, row, except);
}

// Stores the code and the prefixed message, then returns both as one text: a blank CO gives "1 -
// [vtDocDetails]-Company Code is Blank". A caller can therefore tell success by comparing the
// result with "0".
std::string TDocDetails::Fail(const std::string& code, const std::string& message) {
  zErrorCode = code;
  zErrorMessage = "[vtDocDetails]-" + message;
  return zErrorCode + " - " + zErrorMessage;
}

std::string TDocDetails::GenerateSQL() {
  zErrorCode = "0";
  zErrorMessage.clear();
  std::string code;
  // Runs before the table is chosen, so a blank account is reported as "5" even when DocTable is
  // also an unknown code.
  std::string blank = FirstBlank(*this, code);
  if (!blank.empty()) return Fail(code, blank);
  std::string head;
  // DocTable is compared as it stands: "DOC " with a trailing space passes the blank check,
  // matches no branch and ends in code "6". TDocSerials trims first and would accept it.
  if (DocTable == "DOC")
    head = "INSERT INTO DOCDetails ( ";
  else if (DocTable == "ORD")
    head = "INSERT INTO ORDDetails ( ";
  else if (DocTable == "TMP") {
    // The name goes into the SQL unquoted, so it must be plain: "#TempDetails" passes, "Temp
    // Details" is refused for its space. It is checked for "TMP" alone, as the other codes use
    // fixed names.
    if (!records_detail::IsPlainTableName(TempTableName)) return Fail("7", "Temporary Table Name is Invalid");
    head = "INSERT INTO " + TempTableName + " ( ";
  } else if (DocTable == "PRK")
    head = "INSERT INTO POSParkDetails ( ";
  else if (DocTable == "PLB")
    head = "INSERT INTO POSLBDetail ( ";
  else
    return Fail("6", "Document Table Code is Invalid");
  // Reached only when all checks have passed. Both lists come from the same table, so the nth name
  // meets the nth value: the text starts "INSERT INTO DOCDetails ( [CO], [Branch]" and its first
  // two values are CO and Branch.
  zReturnSQL = head + records_detail::ColumnList(DetailColumns()) + " ) VALUES ( " +
               records_detail::ValueList(*this, DetailColumns()) + ")";
  return "0";
}

// ---- TDocSerials ---------------------------------------------------------------

void TDocSerials::Prepare() {
  // Unlike TDocDetails, no column gets a default after this reset; each one stays empty or 0 until
  // it is set or assigned.
  records_detail::ResetColumns(*this, SerialColumns());
  DocTable = "DOC";
  TempTableName = "TempSerials";
  zReturnSQL.clear();
}

// Looks up every column of SerialColumns in the row, so a detail row, which has no SerialNo, will
// not do as a source unless the columns it lacks are named in except.
void TDocSerials::Assign(const db::ResultSet& rows, size_t row, std::initializer_list<std::string_view> except) {
  records_detail::AssignColumns(*this, SerialColumns(), rows, row, except);
}

// Works as in TDocDetails but with its own prefix, which shows in a caller's log which of the two
// records failed.
std::string TDocSerials::Fail(const std::string& code, const std::string& message) {
  zErrorCode = code;
  zErrorMessage = "[vtDocSerials]-" + message;
  return zErrorCode + " - " + zErrorMessage;
}

std::string TDocSerials::GenerateSQL() {
  zErrorCode = "0";
  zErrorMessage.clear();
  std::string code;
  std::string blank = FirstBlank(*this, code);
  if (!blank.empty()) return Fail(code, blank);
  // The trimmed copy is used for the choice only; DocTable keeps its spaces. " TMP " is thus taken
  // as "TMP", while "ORD" and "PLB", valid for lines, end in code "6" here.
  std::string table = Trim(DocTable);
  std::string head;
  if (table == "DOC")
    head = "INSERT INTO DOCSerials ( ";
  else if (table == "TMP") {
    if (!records_detail::IsPlainTableName(TempTableName)) return Fail("7", "Temporary Table Name is Invalid");
    head = "INSERT INTO " + TempTableName + " ( ";
  } else if (table == "PRK")
    head = "INSERT INTO POSParkSerials (";
  else
    return Fail("6", "Document Table Code is Invalid");
  // Replaces the previous statement rather than adding to it, so the caller must take ReturnSQL
  // before composing the next serial.
  zReturnSQL = head + records_detail::ColumnList(SerialColumns()) + " ) VALUES ( " +
               records_detail::ValueList(*this, SerialColumns()) + ")";
  return "0";
}

}  // namespace tarvo
