// TDocDetails and TDocSerials: compose the INSERT of one document line or one
// line serial number.
//
// TDocDetails writes into DOCDetails ("DOC"), ORDDetails ("ORD"),
// POSParkDetails ("PRK"), POSLBDetail ("PLB") or TempTableName ("TMP"), the
// code compared exactly. TDocSerials writes into DOCSerials ("DOC"),
// POSParkSerials ("PRK") or TempTableName ("TMP"), the code compared after
// trimming.
//
// Life cycle: Create (no argument); per line Prepare(), set the properties,
// GenerateSQL(), and when it gives "0" append ReturnSQL() to the caller's
// batch. Neither class touches the database.
//
// GenerateSQL gives "0" or code + " - " + prefix + message (prefix
// "[vtDocDetails]-" / "[vtDocSerials]-"); the first failing check ends it and
// ReturnSQL keeps what it held: "3" table code blank, "1" company, "2"
// branch, "3" TxTp, "4" document number, "5" account (each blank after
// trimming), "6" a table code the class does not write, "7" TempTableName not
// a plain table name. No defaults are filled in.
//
// Assign fills the column properties from a result row as TDocHeader::Assign
// does (core/records/doc_header.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/db/connection.h"

namespace tarvo {

class TDocDetails {
 public:
  TDocDetails() = default;  // Create

  void Prepare();
  std::string GenerateSQL();
  const std::string& ReturnSQL() const { return zReturnSQL; }
  void Assign(const db::ResultSet& rows, size_t row, std::initializer_list<std::string_view> except = {});

  std::string DocTable, TempTableName;

  // Column properties (the column table in doc_lines.cpp gives their order).
  std::string CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, StockCode, LinkCode, Description1, Description2,
      DiscountType, VATCode, VATIndicator, Wh, SalesRep, Dept, SubDept, StockType, Text1, Text2, PriceCode, Promotion,
      PromotionType, PromotionCode, AuthoriseCode, PackSize, SerialTrack, TileSize, TileGrade, Status, BaseType,
      BaseRef, FreeLineInd, CreditNoteReason, BarCode, EODDate, Supervisor, SapDocNo, DrCr, Supervisor2, Variant,
      SourceBranch, BasePriceCode, PriceChange, SaleGroup, DispatchBranch, SizeItem, SizeCode, FabricItem, DelMthd,
      CCYCode, CCYRateDate, Text3, Text4, ImportTxTp, ImportDocNo, LineNotes, DispatchItem, PORequest;
  double Quantity = 0, Price = 0, PriceExcl = 0, PriceIncl = 0, DiscountValue = 0, LineDiscount = 0, LineVAT = 0,
         LineTotal = 0, LineTotalExcl = 0, LineTotalIncl = 0, LinkQty = 0, VATRate = 0, CostExcl = 0, CostIncl = 0,
         TotalCostExcl = 0, TotalCostIncl = 0, Profit = 0, Weight = 0, OldPrice = 0, SqmBox = 0, Cases = 0,
         Palettes = 0, DispatchQty = 0, DispatchReturns = 0, DispatchBalance = 0, RebAmnt = 0, QtyInvoice = 0,
         QtyReturned = 0, QtyBalance = 0, BaseDocAmnt = 0, BaseDocBal = 0, BasePayamnt = 0, BasePayDisc = 0,
         Dimensions = 0, TotalDiscount = 0, FinalTotal = 0, ManProfit = 0, ManDiscount = 0, ManVAT = 0, ManTotal = 0,
         Onhand = 0, AvgWeekSale = 0, AvgCostExcl = 0, AvgCostIncl = 0, RebAvgAmnt = 0, BasePrice = 0, ManQty = 0,
         ManPrice = 0, SplitPriceExcl = 0, SplitPriceIncl = 0, PickQty = 0, CCYRate = 0, CCYPriceExcl = 0,
         CCYPriceIncl = 0, CCYTotalExcl = 0, CCYTotalIncl = 0, CCYTax = 0, MirelDiscExcl = 0, MirelDiscIncl = 0,
         POReqQty = 0;
  int64_t LineNo = 0, Units = 0, AP = 0, SerialCount = 0, NoOfBox = 0, BaseLine = 0, DispatchBox = 0, SplitCode = 0,
          SplitQty = 0, SplitUnits = 0, LoyaltyPnts = 0, PickBox = 0, ImportRecID = 0, DispatchID = 0, POReqNo = 0;

 private:
  std::string Fail(const std::string& code, const std::string& message);
  std::string zErrorCode, zErrorMessage, zReturnSQL;
};

class TDocSerials {
 public:
  TDocSerials() = default;  // Create

  void Prepare();
  std::string GenerateSQL();
  const std::string& ReturnSQL() const { return zReturnSQL; }
  void Assign(const db::ResultSet& rows, size_t row, std::initializer_list<std::string_view> except = {});

  std::string DocTable, TempTableName;

  std::string CO, Branch, TxTp, TillNo, DocNo, Account, TranDate;
  int64_t LineNo = 0;
  std::string StockCode, LinkCode, SerialNo, LinkedSerialNo;
  int64_t DispatchNo = 0, NoOfBox = 0;

 private:
  std::string Fail(const std::string& code, const std::string& message);
  std::string zErrorCode, zErrorMessage, zReturnSQL;
};

}  // namespace tarvo
