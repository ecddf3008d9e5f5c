// The inter-company road through the real passes of two sister companies:
// a sale at A's store raises GSMGRV and B's pass books it as a voucher,
// ranging the global item it lacks; a manual debtor document at A reaches B
// as a creditor invoice; a return at B raises GSMCRN at head office and A's
// pass parks the credit note. Every row answered again books nothing twice.
#include <gtest/gtest.h>

#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"

namespace tarvo::test {
namespace {

class GroupRoadFixture : public GrvTest {
 protected:
  // A's sale D7 to B01 (items S1 and G1, which B lacks and head office keeps
  // as a global item); B keeps A under creditor A01 and stocks S1.
  void SaleAtA() {
    Exec(store_db, ForType(kSale, "POSASL"));
    Exec(store_b_db, kBuyer);
    Exec(hq_db, kGlobalItem);
  }
  // A's manual invoice M1 to its debtor B01 (a sister company) with two
  // splits; B keeps A under creditor A01, a trade creditor.
  void ManualInvoiceAtA() {
    Exec(store_db,
         "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, TranDate, Reference, Details, VATIndicator, "
         "VATCode, VATRate, AmountExcl, AmountIncl, AmountVAT, Discount, DiscountVAT, DiscountVATRate, Notes, Status, "
         "DTOUser, GLSplitNo) VALUES ('A01','A01','DEBMIN','M1','B01','2025/11/30','REF-1','Services','E','S',15,100,"
         "115,15,10,1.5,15,'O''Brien','P','CLERK',2);"
         "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, GLSubAccNo, GLAccDesc, "
         "VATAmount, Details, AmountExcl, AmountIncl, VATCode) VALUES "
         "('A01','A01','DEBMIN','M1','B01',1,4000,1,'Fees',9,'part 1',60,69,'S'),"
         "('A01','A01','DEBMIN','M1','B01',2,4100,0,'Travel',6,'part 2',40,46,'S');"
         "INSERT INTO DEBMaster (CO, Branch, Account, Name, BusAddress1, Contact, GroupCode, InterCompany, "
         "ICCompanyCode, ICBranchCode, ICCrdAccount) VALUES ('A01','A01','B01','Company B','1 Road','Bea','GRP','Y',"
         "'B01','B01','A01');"
         "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, AvgCostExcl, AvgCostIncl) VALUES "
         "('A01','A01','S1','',40,46);");
    Exec(store_b_db, "UPDATE CRDMaster SET Trade = 'Y' WHERE Account = 'A01';");
  }
  // B's return 5 to supplier A01: item S1 (2 at 115 incl., VAT 30 on the
  // line) and item S2, which A does not stock.
  void ReturnAtB() {
    Exec(
        store_b_db,
        "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, DocTax, DocTotalExcl, "
        "DocTotalIncl, GRVStatus) VALUES ('B01','B01','A01','STKRTD',5,'RET-5','I',30,250,280,'O');"
        "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, LinkCode, Description1, RecvQty, "
        "RecvPrice, RecvTax, LinkQty, RecvTaxCode, TaxRate) VALUES "
        "('B01','B01','A01','STKRTD',5,1,'S1','','Widget',2,115,30,2,'S',15),"
        "('B01','B01','A01','STKRTD',5,2,'S2','','Gadget',1,50,0,1,'Z',0);");
  }
};

class GroupRoadTest : public EngineTest<GroupRoadFixture> {};

TEST_P(GroupRoadTest, DocumentsTravelBetweenSisterCompanies) {
  SaleAtA();
  ManualInvoiceAtA();
  ReturnAtB();
  const ServerDay day;

  // A's store uploads its sale; head office holds it with the GSMGRV row for
  // B (A's debtor B01 is marked as the sister company B01/B01).
  const int64_t sale = SaleRow();
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), sale), "9|Processed Successfully.");
  EXPECT_EQ(HeadOffice("SELECT (SELECT COUNT(*) FROM DOCHeader), (SELECT COUNT(*) FROM DOCDetails), (SELECT COUNT(*) "
                       "FROM DOCSerials)"),
            "1|3|2");
  EXPECT_EQ(HeadOffice("SELECT Status, CO, Branch, StockCode, Account, DocNo, Text1, Text2 FROM SvrTrig WHERE TxTp = "
                       "'GSMGRV'"),
            "0|B01|B01|POSASL|B01|D7|A01|A01");

  // A's store uploads its manual document; head office holds it with the
  // GSMCRI row for B.
  const int64_t debmin = Insert(StoreDB(), {.TxTp = "DEBMIN", .Account = "B01", .DocNo = "M1"});
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), debmin), "9|Processed Successfully.");
  EXPECT_EQ(HeadOffice("SELECT CO, TxTp, DocNo, Account, Notes, Status, DTOUser FROM DEBDocHdr"),
            "A01|DEBMIN|M1|B01|O'Brien|P|CLERK");
  EXPECT_EQ(HeadOffice("SELECT COUNT(*) FROM DEBDocSplitGL"), "2");
  EXPECT_EQ(HeadOffice("SELECT Status, CO, Branch, StockCode, Account, DocNo, Text1, Text2, Text3, CreateUser, "
                       "CreateMacID FROM SvrTrig WHERE TxTp = 'GSMCRI'"),
            "0|B01|B01|DEBMIN|B01|M1|A01|A01|A01|SYSTEM|TESTPC");

  // B's server books the sale as a goods-received voucher from A01, after
  // ranging G1, and the manual document as a creditor invoice of its trade
  // creditor A01.
  At("B01");
  ProcessRemoteTriggers();
  EXPECT_EQ(HeadOffice("SELECT TxTp, Status, ReturnMsg FROM SvrTrig WHERE TxTp IN ('GSMGRV', 'GSMCRI') ORDER BY TxTp"),
            "GSMCRI|9|Processed Successfully;GSMGRV|9|Processed Successfully");
  EXPECT_EQ(Store("SELECT Account, TxTp, GRVNo, DocNo, GRVTotalIncl, CreditorPost, GRVStatus FROM STKGRVHead WHERE "
                  "TxTp = 'STKGRV'"),
            "A01|STKGRV|1|D7|345|N|O");
  EXPECT_EQ(Store("SELECT LineNo, StockCode, Description1, RecvQty, RecvPrice, RecvTotal, LinkQty FROM STKGRVDetl "
                  "WHERE TxTp = 'STKGRV' ORDER BY LineNo"),
            "1|S1|B widget|5|56|280|30;2|G1|Global tea|1|20|20|1");
  EXPECT_EQ(Store("SELECT (SELECT COUNT(*) FROM STKGRVDSer), (SELECT COUNT(*) FROM STKGRVHSupp), (SELECT GRVType FROM "
                  "STKGLog)"),
            "2|1|G");
  EXPECT_EQ(Store("SELECT CO, Branch, Description1 FROM STKMaster WHERE StockCode = 'G1'"), "B01|B01|Global tea");
  EXPECT_EQ(HeadOffice("SELECT CO, Branch, Description1 FROM STKMaster WHERE StockCode = 'G1'"), "B01|B01|Global tea");
  EXPECT_EQ(Store("SELECT CO, Branch, TxTp, TxNo, Account, DocNo, " + day.Sql("TranDate") +
                  ", DocumentDate, PayDueDate, Reference, Discount, DiscountVAT, AmountIncl, Status, PostGLAccNo, "
                  "DTOUser FROM CRDDocHdr"),
            "B01|B01|CRDINT|1|A01|M1|1|2025/11/30|2025/11/30|REF-1|10|1.5|115|O|0|TVStoreSvr");
  EXPECT_EQ(Store("SELECT TxTp, TxNo, GLSplitNo, GLAccNo, Amount, DocNo FROM CRDDocSplitGL ORDER BY GLAccNo"),
            "CRDINT|1|1|4000|69|M1;CRDINT|1|1|4100|46|M1");

  // B's store uploads its return; head office holds it with the GSMCRN row
  // for A.
  const int64_t rtd =
      Insert(StoreDB(), {.TxTp = "STKRTD", .CO = "B01", .Branch = "B01", .Account = "A01", .DocNo = "5"});
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), rtd), "9|Processed Successfully.");
  EXPECT_EQ(HeadOffice("SELECT COUNT(*) FROM STKGRVHead WHERE TxTp = 'STKRTD'"), "1");
  EXPECT_EQ(HeadOffice("SELECT COUNT(*) FROM STKGRVDetl"), "2");
  EXPECT_EQ(HeadOffice("SELECT Status, CO, Branch, StockCode, Account, DocNo, Text1, Text2, CreateMacID FROM SvrTrig "
                       "WHERE TxTp = 'GSMCRN'"),
            "0|A01|A01|STKRTD|A01|5|B01|B01|00-11-22-33-44-55");

  // A's server parks the credit note.
  At("A01");
  ProcessRemoteTriggers();
  EXPECT_EQ(HeadOffice("SELECT Status, ReturnMsg FROM SvrTrig WHERE TxTp = 'GSMCRN'"), "9|");
  EXPECT_EQ(Store("SELECT CO, Branch, TxTp, DocNo, Account, Name, Address1, Reference, ReturnInvoice, Details, "
                  "TotalVAT, TotalExcl, TotalIncl, TotalTaxable, TotalCostExcl, TotalCostIncl, Profit, AP, WH, "
                  "DetailLines, DrCr, InUse, Status FROM POSParkHeader"),
            "A01|A01|ICOCRN|5|B01|Company B|1 Road|RET-5|RET-5|Inter-Company Return|30|250|280|280|80|92|170|7|W1|"
            "2|C|N|0");
  EXPECT_EQ(Store("SELECT LineNo, StockCode, Quantity, Price, PriceExcl, PriceIncl, LineVAT, LineTotal, "
                  "LineTotalExcl, LineTotalIncl, CostExcl, TotalCostExcl, Profit, Wh FROM POSParkDetails ORDER BY "
                  "LineNo"),
            "1|S1|2|115|100|115|30|230|200|230|40|80|120|W1;2|S2|1|50|50|50|0|50|50|50|0|0|50|W1");

  // Every row answered again: nothing is booked twice.
  Reopen(HeadOfficeDB());
  ProcessRemoteTriggers();  // A: GSMCRN again
  At("B01");
  Reopen(StoreDB());
  ProcessLocalTriggers();   // B: the return again
  ProcessRemoteTriggers();  // B: GSMGRV and GSMCRI again
  At("A01");
  Reopen(StoreDB());
  ProcessLocalTriggers();  // A: the sale and the manual document again
  EXPECT_EQ(Outcome(StoreDB(), sale), "9|Processed Successfully.");
  EXPECT_EQ(Outcome(StoreDB(), debmin), "9|Processed Successfully.");
  // The sale at head office runs its inter-company step again: B answers the
  // second GSMGRV row without a second voucher.
  At("B01");
  ProcessRemoteTriggers();
  At("A01");
  EXPECT_EQ(HeadOffice("SELECT TxTp, Status, COUNT(*) FROM SvrTrig WHERE TxTp LIKE 'GSM%' GROUP BY TxTp, Status "
                       "ORDER BY TxTp"),
            "GSMCRI|9|1;GSMCRN|9|1;GSMGRV|9|2");
  EXPECT_EQ(HeadOffice("SELECT (SELECT COUNT(*) FROM DEBDocHdr), (SELECT COUNT(*) FROM DEBDocSplitGL), "
                       "(SELECT COUNT(*) FROM STKGRVHead), (SELECT COUNT(*) FROM STKGRVDetl), (SELECT COUNT(*) FROM "
                       "DOCHeader), (SELECT COUNT(*) FROM DOCDetails)"),
            "1|2|1|2|1|3");
  At("B01");
  EXPECT_EQ(Store("SELECT (SELECT COUNT(*) FROM STKGRVHead), (SELECT COUNT(*) FROM STKGRVDetl), (SELECT COUNT(*) FROM "
                  "CRDDocHdr), (SELECT COUNT(*) FROM CRDDocSplitGL)"),
            "2|4|1|2");
  At("A01");
  EXPECT_EQ(Store("SELECT (SELECT COUNT(*) FROM POSParkHeader), (SELECT COUNT(*) FROM POSParkDetails)"), "1|2");
  EXPECT_TRUE(SQLMemo1.empty() && SQLMemo2.empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, GroupRoadTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
