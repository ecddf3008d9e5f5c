// The sales document upload through company A's store pass: which debtors
// are sister companies and where their GSMGRV row goes, the refusals (each
// writes nothing), a document head office holds already, the copy of every
// column, and the fault sweep (never a document without its GSMGRV row or
// the other way).
#include <gtest/gtest.h>

#include "tests/documents/grv_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"
#include "tests/support/site_cases.h"
#include "tests/support/sqlserver_shapes.h"

namespace tarvo::test {
namespace {

class SalesUploadFixture : public GrvTest {
 protected:
  // Head office's headers, lines, serial numbers and the addressees of its
  // GSMGRV rows (CO/Branch/StockCode each, each once: a document at head
  // office raises its row again, which the buyer answers once):
  // "1|3|2|B01/B01/POSASL".
  std::string AtHeadOffice() {
    return HeadOffice(
        "SELECT (SELECT COUNT(*) FROM DOCHeader), (SELECT COUNT(*) FROM DOCDetails), (SELECT COUNT(*) FROM "
        "DOCSerials), (SELECT COALESCE(GROUP_CONCAT(DISTINCT CO || '/' || Branch || '/' || StockCode), '') FROM "
        "SvrTrig WHERE TxTp = 'GSMGRV')");
  }
  std::string SisterRows() { return HeadOffice("SELECT COUNT(*) FROM SvrTrig WHERE TxTp = 'GSMGRV'"); }
};

class SalesUploadTest : public EngineTest<SalesUploadFixture> {};

struct SaleCase {
  const char* name;
  const char* txtp;
  const char* store;     // A's store after the sale and its debtor
  const char* hq;        // head office before
  const char* group;     // company parameter CO 64
  const char* outcome;   // Status|ReturnMsg (a prefix)
  const char* expected;  // AtHeadOffice() afterwards
};
void PrintTo(const SaleCase& c, std::ostream* os) { *os << c.name; }

const SaleCase kSales[] = {
    {"SaleToAGroupAccount", "POSASL", "", "", "GRP", "9|Processed Successfully.", "1|3|2|B01/B01/POSASL"},
    {"AccountReturnToAGroupAccount", "POSACR", "", "", "GRP", "9|Processed Successfully.", "1|3|2|B01/B01/POSACR"},
    {"SaleToAnOrdinaryDebtor", "POSASL", "UPDATE DEBMaster SET GroupCode = 'OTHER';", "", "GRP",
     "9|Processed Successfully.", "1|3|2|"},
    {"MarkedInterCompany", "POSASL",
     "UPDATE DEBMaster SET InterCompany = 'Y', ICCompanyCode = 'C01', ICBranchCode = 'C02', GroupCode = '';", "", "GRP",
     "9|Processed Successfully.", "1|3|2|C01/C02/POSASL"},
    {"MarkedBlankIsNotN", "POSASL",
     "UPDATE DEBMaster SET InterCompany = '', ICCompanyCode = 'C01', ICBranchCode = 'C02', GroupCode = 'OTHER';", "",
     "GRP", "9|Processed Successfully.", "1|3|2|C01/C02/POSASL"},
    {"MarkedWithoutBranch", "POSASL", "UPDATE DEBMaster SET InterCompany = 'Y', ICCompanyCode = 'C01';", "", "GRP",
     "9|Processed Successfully.", "1|3|2|"},
    {"ParameterWithTrailingBlank", "POSASL", "", "", "GRP ", "9|Processed Successfully.", "1|3|2|B01/B01/POSASL"},
    {"GroupCodeWithTrailingBlank", "POSASL", "UPDATE DEBMaster SET GroupCode = 'GRP ';", "", "GRP",
     "9|Processed Successfully.", "1|3|2|"},
    {"BlankGroupCodesAreNoSisters", "POSASL", "UPDATE DEBMaster SET GroupCode = '';", "", "",
     "9|Processed Successfully.", "1|3|2|"},
    {"NoSerialNumbers", "POSASL", "DELETE FROM DOCSerials;", "", "GRP", "9|Processed Successfully.",
     "1|3|0|B01/B01/POSASL"},
    {"AlreadyAtHeadOffice", "POSASL", "",
     "INSERT INTO DOCHeader (CO, SourceBranch, Account, TxTp, DocNo) VALUES ('A01','A01','B01','POSASL','D7');", "GRP",
     "9|Processed Successfully.", "1|0|0|B01/B01/POSASL"},
    {"AlreadyAtHeadOfficeForAnOrdinaryDebtor", "POSASL", "UPDATE DEBMaster SET GroupCode = 'OTHER';",
     "INSERT INTO DOCHeader (CO, SourceBranch, Account, TxTp, DocNo) VALUES ('A01','A01','B01','POSASL','D7');", "GRP",
     "9|Processed Successfully.", "1|0|0|"},
    {"DebtorUnderAnotherBranch", "POSASL", "UPDATE DEBMaster SET Branch = 'A02';", "", "GRP",
     "2|[svexa_possale_Check_InterCompany] Debtor master record NOT FOUND for: \"B01\"", "1|3|2|"},
    {"NoDocument", "POSASL", "DELETE FROM DOCHeader;", "", "GRP",
     "2|[110004] Source DocHeader NOT FOUND : [A01/A01] [B01] [POSASL] [D7]", "0|0|0|"},
    {"HeaderWithoutBranch", "POSASL",
     "UPDATE DOCHeader SET Branch = ''; UPDATE DOCDetails SET Branch = ''; UPDATE DOCSerials SET Branch = '';", "",
     "GRP", "2|[svexa_possale_Write_DOCHeader] Error Creating DOCHeader SQL: 2 - Branch Code is Blank", "0|0|0|"},
    {"LineWithoutAccount", "POSASL", "UPDATE DOCDetails SET Account = '' WHERE LineNo = 2;", "", "GRP",
     "2|[svexa_possale_Write_DOCDetails] Error Creating DOCDetails SQL : 5 - [vtDocDetails]-Account is Blank",
     "0|0|0|"},
    {"SerialWithoutAccount", "POSASL", "UPDATE DOCSerials SET Account = '' WHERE LineNo = 3;", "", "GRP",
     "2|[svexa_possale_Write_DOCSerials] Error Creating DOCSerials SQL : 5 - [vtDocSerials]-Account is Blank",
     "0|0|0|"},
    {"SerialsUnreadable", "POSASL", "DROP TABLE DOCSerials;", "", "GRP",
     "2|[svexa_possale_Read_SourceDoc] SQL Error Reading DOCSerials. Details: ", "0|0|0|"},
    {"LinesUnreadable", "POSASL", "DROP TABLE DOCDetails;", "", "GRP",
     "2|[svexa_possale_Read_SourceDoc] SQL Error Reading DOCDETAILS. Details: ", "0|0|0|"},
    {"DebtorsUnreadable", "POSASL", "DROP TABLE DEBMaster;", "", "GRP",
     "2|[svexa_possale_Check_InterCompany] SQL Error on Table: DEBMaster. Details: ", "1|3|2|"},
    {"HeadOfficeRefusesTheSerials", "POSASL", "", "DROP TABLE DOCSerials; CREATE TABLE DOCSerials (RecID INTEGER);",
     "GRP", "2|[POSASL] - SQL Error\r", "0|0|0|"},
};

// On a sharing site A keeps its debtors under its debtor branch; its own
// branch holds a stale B01 that is no group account.
class SalesUploadCaseTest : public SiteCaseTest<SalesUploadFixture, SaleCase> {
 protected:
  void SetUp() override {
    SiteCaseTest::SetUp();
    if (!IsSkipped() && Shared()) {
      ASSERT_TRUE(ShareStockAndDebtors(store_db));
    }
  }
};

TEST_P(SalesUploadCaseTest, ThroughTheStorePass) {
  const SaleCase& c = GetParam();
  Exec(store_db, ForType(kSale, c.txtp) + kDebtor);
  if (Shared())
    Exec(store_db, std::string("UPDATE DEBMaster SET Branch = '") + kSharedDebtors +
                       "' WHERE Branch = 'A01';"
                       "INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode, InterCompany) VALUES "
                       "('A01','A01','B01','Stale','OTHER','N');");
  Exec(store_db, c.store);
  if (*c.hq) Exec(hq_db, c.hq);
  ParameterList[0].ParamValue = c.group;
  const int64_t id = SaleRow(c.txtp);
  ProcessLocalTriggers();
  const std::string outcome = Outcome(StoreDB(), id);
  EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
  EXPECT_EQ(AtHeadOffice(), c.expected);
  EXPECT_EQ(SisterRows(), std::string(c.expected).back() == '|' ? "0" : "1");

  // Answered again: the document is not uploaded twice; only the
  // inter-company step runs again.
  Reopen(StoreDB());
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), id).substr(0, 2), std::string(c.outcome).substr(0, 2));
  EXPECT_EQ(AtHeadOffice(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sales, SalesUploadCaseTest, OnBothSites(kSales), EngineCaseName());

TEST_P(SalesUploadTest, EveryColumnArrivesAndTheRowNamesBothEnds) {
  Exec(store_db, ForType(kSale, "POSASL") + kDebtor);
  const int64_t id = SaleRow();
  const ServerDay day;
  ProcessLocalTriggers();
  ASSERT_EQ(Outcome(StoreDB(), id), "9|Processed Successfully.");

  // Every column as stored, but the server's status columns, the e-mail
  // address and a serial's dispatch number.
  const char* kHeader = "SELECT * FROM DOCHeader";
  db::ResultSet store = StoreDB().Query(kHeader), hq = HeadOfficeDB().Query(kHeader);
  ASSERT_EQ(hq.RowCount(), 1u);
  for (size_t k = 0; k < store.ColumnCount(); ++k) {
    const std::string column = store.Columns()[k];
    if (SameText(column, "RecID")) continue;
    const bool cleared = SameText(column, "ServerStatus") || SameText(column, "ServerDate") ||
                         SameText(column, "ServerTime") || SameText(column, "EMail");
    EXPECT_EQ(hq.Get(0, column).AsString(), cleared ? "" : store.Get(0, column).AsString()) << column;
  }
  const char* kLines =
      "SELECT LineNo, StockCode, Quantity, Units, LineTotalIncl, NoOfBox, BarCode FROM DOCDetails "
      "ORDER BY LineNo";
  EXPECT_EQ(HeadOffice(kLines), Store(kLines));
  EXPECT_EQ(HeadOffice("SELECT LineNo, SerialNo, TranDate, DispatchNo, NoOfBox FROM DOCSerials ORDER BY LineNo"),
            "1|SN-0|2026/01/10|0|1;3|SN-1|2026/01/10|0|1");
  EXPECT_EQ(HeadOffice("SELECT Status, CO, Branch, TxTp, StockCode, LinkCode, Description1, PriceCode, Account, "
                       "SubAccount, DocNo, TillNo, Text1, Text2, Text3, " +
                       day.Sql("CreateDate") +
                       ", CreateTime, CreateUser, CreateMacID, ProcessDate, ReturnMSG, RetryCnt FROM SvrTrig"),
            "0|B01|B01|GSMGRV|POSASL||||B01||D7||A01|A01||1|14:05:09|SYSTEM|TESTPC|||0");
  EXPECT_TRUE(fe.Logged("Writing DOCHeader : D7"));
  EXPECT_TRUE(fe.Logged("Document detail lines prepared for SQL commit. Total lines: 3."));
  EXPECT_TRUE(fe.Logged("Document line serial numbers prepared for SQL commit. Total lines: 2."));
  // The store keeps its document as it was.
  EXPECT_EQ(Store("SELECT COUNT(*), MAX(ServerStatus), MAX(EMail) FROM DOCHeader"), "1|S|b@x.co");
}

// The SQL Server texts of the embedded engine's statements.
class SalesUploadTextTest : public SalesUploadFixture {};

TEST_F(SalesUploadTextTest, TheUploadedCheckAsSqlServerGetsIt) {
  Exec(store_db, ForType(kSale, "POSASL") + kDebtor);
  const int64_t id = SaleRow();
  test::SqlServerTexts texts;
  ConnectStoreAt(StoreFile(company));
  ConnectHeadOfficeAt(hq_db);
  ProcessLocalTriggers();
  ASSERT_EQ(Outcome(StoreDB(), id), "9|Processed Successfully.");
  EXPECT_EQ(texts.Beginning("SELECT [RecID], [TranDate]"),
            "SELECT [RecID], [TranDate], [SourceBranch]  FROM DOCHeader WITH (NOLOCK)  WHERE [CO] = 'A01'   AND "
            "[SourceBranch] = 'A01'   AND [Account] = 'B01'   AND [TxTp] = 'POSASL'   AND [DocNo] = 'D7'");
}

// A debtor missing under SHDEB: the document is uploaded and the row fails;
// once the debtor is there, the next row runs only the inter-company step.
TEST_P(SalesUploadTest, ADocumentAtHeadOfficeRaisesItsRowLater) {
  Exec(store_db, ForType(kSale, "POSASL"));
  const int64_t id = SaleRow();
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), id), "2|[svexa_possale_Check_InterCompany] Debtor master record NOT FOUND for: \"B01\"");
  EXPECT_EQ(AtHeadOffice(), "1|3|2|");
  Exec(store_db, kDebtor);
  const int64_t later = SaleRow();
  ProcessLocalTriggers();
  EXPECT_EQ(Outcome(StoreDB(), later), "9|Processed Successfully.");
  EXPECT_EQ(AtHeadOffice(), "1|3|2|B01/B01/POSASL");
  EXPECT_TRUE(fe.Logged("[POSASL] - Document Already Uploaded : D7"));
}

// Every database call failing in turn, with every fault kind, through the
// store pass: head office never holds a GSMGRV row without the sale (a failed
// debtor read leaves the sale without it, the row "2"), and the next clean
// pass uploads it once and raises its row.
TEST_P(SalesUploadTest, FaultSweepNeverSplitsDocumentAndRow) {
  Exec(store_db, ForType(kSale, "POSASL") + kDebtor);
  SweepUpload(
      "DELETE FROM DOCHeader; DELETE FROM DOCDetails; DELETE FROM DOCSerials;", [&] { return SaleRow(); },
      [&] { return AtHeadOffice(); }, "0|0|0|", "1|3|2|B01/B01/POSASL", "1|3|2|");
}

INSTANTIATE_TEST_SUITE_P(Documents, SalesUploadTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
