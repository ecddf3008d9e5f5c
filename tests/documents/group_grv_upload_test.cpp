// The voucher and return upload through company B's store pass: which
// uploads raise GSMCRN for the supplying sister company, the refusals, a
// voucher head office holds already, the values of all eight tables, and the
// fault sweep (never a voucher without its GSMCRN row or the other way).
#include <gtest/gtest.h>

#include "core/triggers/trigger_record.h"
#include "documents/group_grv_upload.h"
#include "tests/documents/group_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/site_cases.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// B's voucher 5 of type {T} from supplier A01, with two lines; A01 is a
// creditor of group GRP.
constexpr const char* kVoucher =
    "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, GRVTotalIncl) VALUES "
    "('B01','B01','A01','{T}',5,'INV-5','I',230);"
    "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, RecvQty, RecvPrice) VALUES "
    "('B01','B01','A01','{T}',5,1,'S1',2,115),('B01','B01','A01','{T}',5,2,'S2',1,50);";
constexpr const char* kCreditor =
    "INSERT INTO CRDMaster (CO, Branch, Account, Name, GroupCode) VALUES ('B01','B01','A01','Company A','GRP');";

std::string For(std::string sql, const std::string& txtp) {
  for (size_t at; (at = sql.find("{T}")) != std::string::npos;) sql.replace(at, 3, txtp);
  return sql;
}

// On a sharing site the store keeps its vouchers under its stock branch.
constexpr const char* kVoucherTablesUnderStockBranch =
    "UPDATE STKGRVHead SET Branch = 'S2' WHERE Branch = 'B01'; UPDATE STKGRVDetl SET Branch = 'S2' WHERE Branch = "
    "'B01'; UPDATE STKGRVDClm SET Branch = 'S2' WHERE Branch = 'B01'; UPDATE STKGRVDReb SET Branch = 'S2' WHERE "
    "Branch = 'B01'; UPDATE STKGRVDSer SET Branch = 'S2' WHERE Branch = 'B01'; UPDATE STKGRVHChg SET Branch = 'S2' "
    "WHERE Branch = 'B01'; UPDATE STKGRVHDisc SET Branch = 'S2' WHERE Branch = 'B01'; UPDATE STKGRVHSupp SET Branch = "
    "'S2' WHERE Branch = 'B01';";
// The other store's (03) voucher of the same number and type beside it under
// the stock branch, from another sister company, with its lines and supplier
// document.
constexpr const char* kOtherStoresUploadable =
    "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, GRVTotalIncl) VALUES "
    "('B01','S2','A02','{T}',5,'INV-03','E',99);"
    "INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, RecvQty, RecvPrice) VALUES "
    "('B01','S2','A02','{T}',5,1,'GOLD',2,10),('B01','S2','A02','{T}',5,2,'SILV',3,7);"
    "INSERT INTO STKGRVHSupp (CO, Branch, Account, TxTp, GRVNo, Supplier, DocNo, DocTotalIncl) VALUES "
    "('B01','S2','A02','{T}',5,'A02','INV-03',99);";

class GrvUploadFixture : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    if (IsSkipped()) return;
    At("B01");
  }
  // The store's voucher rows as the site keeps them: on a sharing site under
  // the stock branch, with the other store's beside them on the site of two.
  void OnSite(bool shared, bool two_stores, const std::string& txtp) {
    if (shared) Exec(store_b_db, kVoucherTablesUnderStockBranch);
    if (two_stores) Exec(store_b_db, For(kOtherStoresUploadable, txtp));
  }
  // Every voucher row of the store, to show none is changed.
  std::string StoreVouchers() {
    return Store(
        "SELECT 'H', Branch, Account, TxTp, GRVNo, DocNo, 0 FROM STKGRVHead UNION ALL SELECT 'L', Branch, Account, "
        "TxTp, GRVNo, StockCode, LineNo FROM STKGRVDetl UNION ALL SELECT 'P', Branch, Account, TxTp, GRVNo, DocNo, 0 "
        "FROM STKGRVHSupp ORDER BY 1, 2, 3, 4, 5, 6, 7");
  }
  int64_t UploadRow(const std::string& txtp) {
    return Insert(StoreDB(), {.TxTp = txtp, .CO = "B01", .Branch = "B01", .Account = "A01", .DocNo = "5"});
  }
  // Head office's vouchers, lines and GSMCRN rows: "1|2|1".
  std::string AtHeadOffice() {
    return HeadOffice(
        "SELECT (SELECT COUNT(*) FROM STKGRVHead), (SELECT COUNT(*) FROM STKGRVDetl), (SELECT COUNT(*) FROM SvrTrig "
        "WHERE TxTp = 'GSMCRN')");
  }
};

class GrvUploadTest : public EngineTest<GrvUploadFixture> {};

struct UploadCase {
  const char* name;
  const char* txtp;
  const char* store;     // B's store rows after the voucher
  const char* hq;        // head-office rows before
  const char* group;     // company parameter CO 64
  const char* outcome;   // Status|ReturnMsg
  const char* expected;  // AtHeadOffice() afterwards
};
void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

const UploadCase kUploads[] = {
    {"ReturnToASister", "STKRTD", "", "", "GRP", "9|Processed Successfully.", "1|2|1"},
    {"VoucherFromASister", "STKGRV", "", "", "GRP", "9|Processed Successfully.", "1|2|0"},
    {"ReturnToAnOrdinaryCreditor", "STKRTD", "UPDATE CRDMaster SET GroupCode = 'OTHER';", "", "GRP",
     "9|Processed Successfully.", "1|2|0"},
    {"GroupCodeParameterWithBlanks", "STKRTD", "", "", " GRP ", "9|Processed Successfully.", "1|2|1"},
    {"BlankGroupCodesAreNoSisters", "STKRTD", "UPDATE CRDMaster SET GroupCode = '';", "", "",
     "9|Processed Successfully.", "1|2|0"},
    {"ReturnToAnUnknownCreditor", "STKRTD", "DELETE FROM CRDMaster;", "", "GRP",
     "2|[STKRTD] - Creditor NOT FOUND : A01", "0|0|0"},
    {"VoucherWithoutLines", "STKRTD", "DELETE FROM STKGRVDetl;", "", "GRP", "2|STKGRVDetl Record NOT FOUND", "0|0|0"},
    {"NoVoucherInTheStore", "STKRTD", "DELETE FROM STKGRVHead;",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo) VALUES ('B01','B01','A01','STKRTD',5);", "GRP",
     "2|STKGRVHead Record NOT Found", "1|0|0"},
    {"AlreadyAtHeadOffice", "STKRTD", "",
     "INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo) VALUES ('B01','B01','A01','STKRTD',5);", "GRP",
     "9|Processed Successfully.", "1|0|0"},
};

class GrvUploadCaseTest : public SiteCaseTest<GrvUploadFixture, UploadCase> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(ShareStockAndDebtors(store_b_db, TwoStores()));
    }
  }
};

// On every site head office gets the store's voucher keyed by the store's
// branch, as an unshared store's; the other store's voucher stays behind.
TEST_P(GrvUploadCaseTest, ThroughTheStorePass) {
  const UploadCase& c = GetParam();
  Exec(store_b_db, For(kVoucher, c.txtp) + kCreditor + c.store);
  OnSite(Shared(), TwoStores(), c.txtp);
  if (*c.hq) Exec(hq_db, c.hq);
  ParameterList[0].ParamValue = c.group;
  // The voucher's rows are compared whole with the store's, each column of its own.
  const CopyDef def = GrvUploadDef();
  VarySourceRows(def, For(kVoucher, c.txtp) + kCreditor + c.store);
  const std::string store_before = StoreVouchers();
  WholeRowCheck whole(def);
  whole.Before();
  const int64_t id = UploadRow(c.txtp);
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), id), c.outcome);
  EXPECT_EQ(AtHeadOffice(), c.expected);
  EXPECT_EQ(HeadOffice("SELECT CO, Branch, Account, GRVNo FROM STKGRVHead UNION SELECT CO, Branch, Account, GRVNo "
                       "FROM STKGRVDetl"),
            std::string(c.expected).starts_with("0|") ? "" : "B01|B01|A01|5");
  EXPECT_EQ(StoreVouchers(), store_before);
  LocalTrigger = TTriggerRecord{};
  LocalTrigger.TxTp = c.txtp;
  LocalTrigger.CO = LocalTrigger.Branch = "B01";
  LocalTrigger.Account = "A01";
  LocalTrigger.DocNo = "5";
  if (std::string(c.outcome).rfind("9|", 0) == 0 && !*c.hq) whole.ExpectCopied();
}

INSTANTIATE_TEST_SUITE_P(Uploads, GrvUploadCaseTest, OnEverySite(kUploads), EngineCaseName());

class GrvUploadSiteTest : public SiteTest<GrvUploadFixture> {
 protected:
  void SetUp() override {
    SiteTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(ShareStockAndDebtors(store_b_db, TwoStores()));
    }
  }
};

// Head office gets what an unshared store's upload gives it, every table
// keyed by the store's branch, wherever the store keeps the voucher.
TEST_P(GrvUploadSiteTest, CopiesEveryTableOfTheVoucherAsStored) {
  const std::string voucher =
      For(kVoucher, "STKGRV") + kCreditor +
      "UPDATE STKGRVHead SET DocReference = 'O''Neil', Rate = NULL, InterCO = NULL, AP = 7;"
      "INSERT INTO STKGRVDClm (CO, Branch, Account, TxTp, GRVNo, LineNo, ClaimCode, Quantity, GLAccNo) VALUES "
      "('B01','B01','A01','STKGRV',5,1,'BRK',1.5,4000);"
      "INSERT INTO STKGRVDReb (CO, Branch, Account, TxTp, GRVNo, LineNo, RebateNo, RebatePerc) VALUES "
      "('B01','B01','A01','STKGRV',5,2,3,2.5);"
      "INSERT INTO STKGRVDSer (CO, Branch, Account, TxTp, GRVNo, LineNo, Serialno, Period) VALUES "
      "('B01','B01','A01','STKGRV',5,1,'SN-1',7);"
      "INSERT INTO STKGRVHChg (CO, Branch, Account, TxTp, GRVNo, ChgDesc, ChgValue, GLAcNo, GLAccNo) VALUES "
      "('B01','B01','A01','STKGRV',5,'Freight',12.5,'4500',4500);"
      "INSERT INTO STKGRVHDisc (CO, Branch, Account, TxTp, GRVNo, SeqNo, Discount) VALUES "
      "('B01','B01','A01','STKGRV',5,1,3);"
      "INSERT INTO STKGRVHSupp (CO, Branch, Account, TxTp, GRVNo, Supplier, DocNo, DocTotalIncl) VALUES "
      "('B01','B01','A01','STKGRV',5,'A01','INV-5',230);"
      // Another voucher of the store: the return of the same number, to the same supplier.
      + For(kVoucher, "STKRTD");
  Exec(store_b_db, voucher);
  OnSite(Shared(), TwoStores(), "STKGRV");
  // Every table's rows are compared whole with the store's, each column of its own.
  const CopyDef def = GrvUploadDef();
  VarySourceRows(def, voucher);
  const std::string store_before = StoreVouchers();
  WholeRowCheck whole(def);
  whole.Before();
  const int64_t grv = UploadRow("STKGRV");
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), grv), "9|Processed Successfully.");
  LocalTrigger = TTriggerRecord{};
  LocalTrigger.TxTp = "STKGRV";
  LocalTrigger.CO = LocalTrigger.Branch = "B01";
  LocalTrigger.Account = "A01";
  LocalTrigger.DocNo = "5";
  whole.ExpectCopied();
  EXPECT_EQ(HeadOffice("SELECT TxTp, GRVNo, DocNo, DocReference, Rate, InterCO, AP, GRVTotalIncl FROM STKGRVHead"),
            "STKGRV|5|INV-5|O'Neil|0||7|230");
  EXPECT_EQ(HeadOffice("SELECT TxTp, LineNo, StockCode, RecvQty, RecvPrice FROM STKGRVDetl ORDER BY LineNo"),
            "STKGRV|1|S1|2|115;STKGRV|2|S2|1|50");
  EXPECT_EQ(HeadOffice("SELECT 'C', ClaimCode, Quantity, GLAccNo FROM STKGRVDClm UNION ALL SELECT 'R', LineNo, "
                       "RebateNo, RebatePerc FROM STKGRVDReb UNION ALL SELECT 'S', Serialno, Period, LineNo FROM "
                       "STKGRVDSer UNION ALL SELECT 'H', ChgDesc, ChgValue, GLAcNo FROM STKGRVHChg UNION ALL SELECT "
                       "'D', SeqNo, Discount, '' FROM STKGRVHDisc UNION ALL SELECT 'P', Supplier, DocNo, DocTotalIncl "
                       "FROM STKGRVHSupp ORDER BY 1"),
            "C|BRK|1.5|4000;D|1|3|;H|Freight|12.5|4500;P|A01|INV-5|230;R|2|3|2.5;S|SN-1|7|1");
  for (const char* table : {"STKGRVHead", "STKGRVDetl", "STKGRVDClm", "STKGRVDReb", "STKGRVDSer", "STKGRVHChg",
                            "STKGRVHDisc", "STKGRVHSupp"})
    EXPECT_EQ(HeadOffice(std::string("SELECT DISTINCT CO, Branch, Account, TxTp, GRVNo FROM ") + table),
              "B01|B01|A01|STKGRV|5")
        << table;

  // The return of the same number is a voucher of its own.
  const int64_t rtd = UploadRow("STKRTD");
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), rtd), "9|Processed Successfully.");
  EXPECT_EQ(HeadOffice("SELECT TxTp, COUNT(*) FROM STKGRVDetl GROUP BY TxTp ORDER BY 1"), "STKGRV|2;STKRTD|2");
  EXPECT_EQ(AtHeadOffice(), "2|4|1");
  EXPECT_EQ(StoreVouchers(), store_before);
}

INSTANTIATE_TEST_SUITE_P(Documents, GrvUploadSiteTest, EverySite(), SiteParamName);

// Every database call failing in turn, with every fault kind, through the
// store pass: head office never holds the return without its GSMCRN row or
// the row without the return, and the next clean pass finishes the upload
// with one of each.
TEST_P(GrvUploadTest, FaultSweepNeverSplitsReturnAndRow) {
  Exec(store_b_db, For(kVoucher, "STKRTD") + kCreditor);
  SweepUpload(
      "DELETE FROM STKGRVHead; DELETE FROM STKGRVDetl;", [&] { return UploadRow("STKRTD"); },
      [&] { return AtHeadOffice(); }, "0|0|0", "1|2|1");
}

INSTANTIATE_TEST_SUITE_P(Documents, GrvUploadTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
