// TDocHeader: composes the INSERT of one document header row into DOCHeader
// ("DOC"), ORDHeader ("ORD"), POSParkHeader ("PRK") or the caller-named table
// TempTableName ("TMP").
//
// Life cycle: TDocHeader h(connection) (Create); per document Prepare(), set
// the column properties, GenerateSQL(), and when it gives "0" append
// ReturnSQL() to a batch the caller runs. The class executes nothing; it
// reads DOCHeader on its connection only for the duplicate check
// (CheckDuplicate exactly "Y" with DocTable "DOC").
//
// GenerateSQL gives "0" or code + " - " + message; the first failing check
// ends it and ReturnSQL keeps what it held: "1" company, "2" branch, "3"
// table code blank, "4" table code not DOC/ORD/TMP/PRK, "5" TempTableName
// not a plain table name, "98" duplicate, "99" duplicate check failed. On
// success empty SourceBranch, DTODate, DTOTime, DTOUser and DTOMacID get the
// branch, the local date and time, "SYSTEM" and "NOT-DEFINED" (kept in the
// properties). Texts are cut to their column widths; every value is quoted.
//
// Assign (all three document records) sets every column property from the
// field of the same name (letter case ignored) of one row of a result set, as
// when a document is copied between databases of the same schema: NULL gives
// "" or 0; the columns named in except keep the value they had. A column the
// result set lacks raises db::DbError naming it, a field that is no number
// where a number belongs db::ConversionError; the record may then be partly
// assigned.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/strings.h"

namespace tarvo {

// Column tables shared by the document record classes.
namespace records_detail {

template <class R>
struct Column {
  const char* name;
  std::string R::*text = nullptr;
  size_t width = 0;  // 0: written whole
  double R::*number = nullptr;
  int64_t R::*integer = nullptr;
};

template <class R>
Column<R> S(const char* name, std::string R::*member, size_t width) {
  return {name, member, width, nullptr, nullptr};
}
template <class R>
Column<R> D(const char* name, double R::*member) {
  return {name, nullptr, 0, member, nullptr};
}
template <class R>
Column<R> I(const char* name, int64_t R::*member) {
  return {name, nullptr, 0, nullptr, member};
}

std::string RenderText(const std::string& value, size_t width);
std::string RenderNumber(double value);
std::string RenderInteger(int64_t value);

// "[A], [B], ..." of the columns.
template <class R>
std::string ColumnList(const std::vector<Column<R>>& columns) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) out += (i ? ", [" : "[") + std::string(columns[i].name) + "]";
  return out;
}

// The record's values in column order, quoted, separated by ",".
template <class R>
std::string ValueList(const R& record, const std::vector<Column<R>>& columns) {
  std::string out;
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column<R>& c = columns[i];
    if (i) out += ",";
    if (c.text)
      out += RenderText(record.*(c.text), c.width);
    else if (c.number)
      out += RenderNumber(record.*(c.number));
    else
      out += RenderInteger(record.*(c.integer));
  }
  return out;
}

// Every column empty or 0.
template <class R>
void ResetColumns(R& record, const std::vector<Column<R>>& columns) {
  for (const Column<R>& c : columns) {
    if (c.text) (record.*(c.text)).clear();
    if (c.number) record.*(c.number) = 0;
    if (c.integer) record.*(c.integer) = 0;
  }
}

// The columns' properties from row of rows, but for those named in except
// (Assign above).
template <class R>
void AssignColumns(R& record, const std::vector<Column<R>>& columns, const db::ResultSet& rows, size_t row,
                   std::initializer_list<std::string_view> except) {
  for (const Column<R>& c : columns) {
    bool kept = false;
    for (std::string_view name : except) kept = kept || SameText(name, c.name);
    if (kept) continue;
    const db::Field f = rows.Get(row, c.name);
    if (c.text) record.*(c.text) = f.AsString();
    if (c.number) record.*(c.number) = f.AsFloat();
    if (c.integer) record.*(c.integer) = f.AsInteger();
  }
}

// A table name that can stand in SQL text as it is: letters, digits and "_",
// not starting with a digit, optionally after "#" or "##"; at most 128.
bool IsPlainTableName(std::string_view name);

}  // namespace records_detail

class TDocHeader {
 public:
  explicit TDocHeader(db::Connection& connection);  // Create
  TDocHeader(const TDocHeader&) = delete;
  TDocHeader& operator=(const TDocHeader&) = delete;

  void Prepare();
  std::string GenerateSQL();
  const std::string& ReturnSQL() const { return zReturnSQL; }
  void Assign(const db::ResultSet& rows, size_t row, std::initializer_list<std::string_view> except = {});

  // Control properties.
  std::string DocTable, TempTableName, CheckDuplicate;

  // Column properties (the column table in doc_header.cpp gives their order).
  std::string CO, Branch, TxTp, TillNo, CashierID, DocNo, Account, TranDate, TranTime, Name, Address1, Address2,
      Address3, Address4, Contact, Telephone, Fax, EMail, VATNumber, SalesRep, Reference, BaseType, BaseRef,
      VATIndicator, WH, PaymentDate, Details, Notes, DeliveryMethod, DeliveryDate, Dispatched, DTODate, DTOTime,
      DTOUser, DTOMacID, CashUpDate, CashUpTime, UField1, UField2, UField3, UField4, UnAllocated, ReturnInvoice, RefInv,
      OrderBy, PurchaseOrder, Status, SBO_TimeStamp, DeliveryAddress1, DeliveryAddress2, DeliveryAddress3,
      DeliveryAddress4, EODDate, SAPDocNo, Supervisor, ServerStatus, ServerDate, ServerTime, DrCr, Version, ScanUser,
      ScanDate, ScanTime, SourceBranch, InUse, CellPhone, DispatchBranch, OnlineAccount, LicenseNo, LicenseExpDate,
      ExportDoc, CCYSale, RegNo, InUsePick, DocOrigin, DocOriginRef;
  double DocDiscount = 0, TotalVAT = 0, TotalExcl = 0, TotalIncl = 0, TotalTaxable = 0, TotalExempt = 0,
         TotalCostExcl = 0, TotalCostIncl = 0, Profit = 0, Cash = 0, Cheques = 0, CreditCards = 0, Vouchers = 0,
         Transfers = 0, TenderAmount1 = 0, TenderAmount2 = 0, TenderAmount3 = 0, TenderAmount4 = 0, Wallets = 0,
         Tendered = 0, TenderChange = 0, RoundingDown = 0, RoundingUp = 0, Deposit = 0, Paid = 0, Balance = 0,
         DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0, TotalLineDisc = 0,
         TotalRebAmnt = 0, Weight = 0, Cases = 0, Pallets = 0, Dimensions = 0, TotalDiscount = 0, FinalTotal = 0,
         ManProfit = 0, ManDiscount = 0, ManVAT = 0, ManTotal = 0, DocDiscVAT = 0, DropSafe = 0, Transport = 0,
         MirelDiscExcl = 0, MirelDiscIncl = 0, MirelDiscVAT = 0;
  int64_t AP = 0, CashUpNumber = 0, TermDays = 0, PrintCount = 0, DetailLines = 0, LoyaltyPnts = 0;

 private:
  bool CheckForDuplicate();
  std::string Fail(const std::string& code, const std::string& message);

  db::Connection& zConnection;
  db::TQuery zQuery{"zQryDocHeader"};
  std::string zErrorCode, zErrorMessage, zReturnSQL;
};

}  // namespace tarvo
