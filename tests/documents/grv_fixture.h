// Shared fixture of the sales-document and inter-company voucher tests: the
// two sister companies of the group fixture (A01 sells, B01 buys) with the
// sales-document and voucher handlers registered as well, and the rows of
// one sale:
//   kSale      A's sales document D7 of type {T} to debtor B01: item S1 in
//              lines 1 and 3 (quantities 2 and 3 of Units 6), the global item
//              G1 in line 2, serial numbers on lines 1 and 3;
//   kDebtor    A keeps B01 as a group account (GroupCode GRP = CO 64);
//   kBuyer     B keeps A01 as a group creditor, stocks S1 and has warehouse
//              W9 for items it ranges; head office holds the global item G1.
#pragma once

#include <string>

#include "documents/register.h"
#include "tests/documents/group_fixture.h"

namespace tarvo::test {

inline constexpr const char* kSale =
    "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, TranTime, Name, "
    "Reference, VATIndicator, DocDiscount, TotalVAT, TotalExcl, TotalIncl, AP, DetailLines, SAPDocNo, EMail, "
    "ServerStatus, ServerDate, ServerTime, Status, DTODate, DTOTime, DTOUser, DTOMacID) VALUES ('A01','A01','A01',"
    "'{T}','T1','D7','B01','2026/01/10','11:00:00','Company B','PO-77','E',5,45,300,345,7,3,'SAP7','b@x.co','S',"
    "'2026/01/11','12:00:00','P','2026/01/10','11:00:01','CLERK','TILL1');"
    "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, Account, LineNo, StockCode, LinkCode, Description1, StockType, "
    "Quantity, Units, LineTotalExcl, LineTotalIncl, LineVAT, Cases, Weight, NoOfBox, RebAmnt, RebAvgAmnt, VATCode, "
    "VATRate, PackSize, BarCode, SqmBox, SerialTrack) VALUES "
    "('A01','A01','{T}','D7','B01',1,'S1','','Widget','N',2,6,100,115,15,1,2.5,4,1,0.5,'S',15,'6x1','600',0.25,'Y'),"
    "('A01','A01','{T}','D7','B01',2,'G1','','Tea','N',1,1,20,23,3,0,0,0,0,0,'S',15,'1','700',0,'N'),"
    "('A01','A01','{T}','D7','B01',3,'S1','','Widget','N',3,6,180,207,27,1.5,3.75,9,2,1,'S',15,'6x1','600',0.25,"
    "'Y');"
    "INSERT INTO DOCSerials (CO, Branch, TxTp, DocNo, Account, TranDate, LineNo, StockCode, LinkCode, SerialNo, "
    "DispatchNo, NoOfBox) VALUES ('A01','A01','{T}','D7','B01','2026/01/10',1,'S1','','SN-0',2,1),"
    "('A01','A01','{T}','D7','B01','2026/01/10',3,'S1','','SN-1',2,1);";
inline constexpr const char* kDebtor =
    "INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode, InterCompany) VALUES "
    "('A01','A01','B01','Company B','GRP','N');";
inline constexpr const char* kBuyer =
    "INSERT INTO CRDMaster (CO, Branch, Account, Name, GroupCode, GRVCredPost) VALUES "
    "('B01','B01','A01','Company A','GRP','N');"
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, Description2, StockType, VATCode, "
    "PackSize, BarCode, SqmBox, SerialTrack, Units, ScaleItem, ScaleType) VALUES "
    "('B01','B01','S1','','B widget','blue','N','S','6','6001',0.5,'Y',6,'Y','W');"
    "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES "
    "('B01','B01','','',1,'W9');";
inline constexpr const char* kGlobalItem =
    "INSERT INTO GSMMaster (StockCode, LinkCode, StockType, Description1, VATCode, Units) VALUES "
    "('G1','','N','Global tea','Z',1);";

// sql with every {T} replaced by txtp.
inline std::string ForType(std::string sql, const std::string& txtp) {
  for (size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, txtp);
  return sql;
}

class GrvTest : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    if (IsSkipped()) return;
    RegisterGoodsReceivedHandlers();
    VatRateList = {{"S", "Standard", 15, "", ""}};
    SessionContext.VolumeSerial = "1A2B3C4D";
  }

  // A's store pass row for the sale, and B's head-office row for it.
  int64_t SaleRow(const std::string& txtp = "POSASL") {
    return Insert(StoreDB(), {.TxTp = txtp, .Account = "B01", .DocNo = "D7"});
  }
  int64_t VoucherRow(const std::string& source_type = "POSASL", const std::string& text3 = "") {
    return Insert(HeadOfficeDB(), {.TxTp = "GSMGRV",
                                   .CO = "B01",
                                   .Branch = "B01",
                                   .StockCode = source_type,
                                   .Account = "B01",
                                   .DocNo = "D7",
                                   .Text1 = "A01",
                                   .Text2 = "A01",
                                   .Text3 = text3});
  }
};

}  // namespace tarvo::test
