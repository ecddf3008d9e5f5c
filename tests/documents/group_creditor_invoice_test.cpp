// The creditor invoice that company B books from A's manual debtor document,
// through B's head-office pass: the invoice type, its splits, the refusals, a
// failed number draw, and one invoice however often the row comes.
#include <gtest/gtest.h>

#include "core/db/connection.h"
#include "tests/documents/group_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"
#include "tests/support/sqlserver_shapes.h"
#include "tests/support/whole_rows.h"

namespace tarvo::test {
namespace {

// The three splits add up to the header: 40 + 40 + 20 = 100 exclusive, 6 + 6 + 3 = 15 VAT, 46 + 46
// + 23 = 115 inclusive. Change an amount here and the expected texts below change with it.
constexpr const char* kSource =
    "INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, TranDate, Reference, VATIndicator, VATRate, AmountExcl, "
    "AmountIncl, AmountVAT, Discount, DiscountVAT, DiscountVATRate, Notes, Status) VALUES ('A01','A01','DEBMIN','M1',"
    "'B01','2025/11/30','REF-1','E',15,100,115,15,10,1.5,15,'note','P');"
    "INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, GLSubAccNo, GLAccDesc, "
    "VATAmount, AmountExcl, AmountIncl) VALUES ('A01','A01','DEBMIN','M1','B01',1,4000,1,'Fees',6,40,46),"
    "('A01','A01','DEBMIN','M1','B01',2,4100,0,'Travel',6,40,46),('A01','A01','DEBMIN','M1','B01',3,4200,0,'Other',"
    "3,20,23);";

struct InvoiceCase {
  const char* name;
  const char* store;    // B's store rows
  // Runs after kSource in the same batch, so a DELETE here takes away what kSource has just put
  // in.
  const char* hq;       // head-office rows besides the source document
  bool zero_number;     // the number generator gives 0
  const char* outcome;  // Status|ReturnMsg (a prefix)
  const char* invoice;  // B's CRDDocHdr TxTp|TxNo|splits, "" for none
};
// googletest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes; it has to stay in the namespace of InvoiceCase.
void PrintTo(const InvoiceCase& c, std::ostream* os) { *os << c.name; }

// Trade decides the invoice type: 'Y' books CRDINT, the blank of kOther books CRDINN.
constexpr const char* kTrade =
    "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('B01','B01','A01','Company A','Y');";
constexpr const char* kOther =
    "INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade) VALUES ('B01','B01','A01','Company A','');";

// TheCreditorReadAsSqlServerGetsIt takes its rows from entry 0, so a case with a creditor and an
// untouched source must stay first.
const InvoiceCase kInvoices[] = {
    {"TradeCreditor", kTrade, "", false, "9|Processed Successfully", "CRDINT|1|3"},
    {"OtherCreditor", kOther, "", false, "9|Processed Successfully", "CRDINN|1|3"},
    {"CreditorMissing", "", "", false, "2|Creditors Manual Invoice : Creditor Account NOT FOUND : A01", ""},
    {"SourceMissing", kTrade, "DELETE FROM DEBDocHdr;", false, "2|Source Data NOT FOUND : A01/A01 - M1", ""},
    {"SourceSplitsMissing", kTrade, "DELETE FROM DEBDocSplitGL;", false,
     "2|Source Data GL Splits NOT FOUND : A01/A01 - M1", ""},
    {"NoNumber", kTrade, "", true,
     "2|Creditors Manual Invoice : Failed to Generate Transaction Number : [B01] B01\rSysLoadData.sld_GenerateDocNo] ",
     ""},
};

class CreditorInvoiceFixture : public GroupTest {
 protected:
  // A skip in the base SetUp only returns from that function, hence the check before At, which
  // would connect. The base leaves the process as A's server; At moves it to B's store.
  void SetUp() override {
    GroupTest::SetUp();
    if (IsSkipped()) return;
    At("B01");
  }
  // The row is addressed to B and names B as the debtor too; A appears only in Text1 to Text3.
  // StockCode carries the type of the source document.
  int64_t InvoiceRow() {
    return Insert(HeadOfficeDB(), {.TxTp = "GSMCRI",
                                   .CO = "B01",
                                   .Branch = "B01",
                                   .StockCode = "DEBMIN",
                                   .Account = "B01",
                                   .DocNo = "M1",
                                   .Text1 = "A01",
                                   .Text2 = "A01",
                                   .Text3 = "A01"});
  }
  // Splits count only when they carry the invoice's own number in both TxNo and GLSplitNo, not the
  // source's 1, 2, 3. A second invoice would add a row after ";" and so fail the comparison.
  std::string Invoice() {
    return Store(
        "SELECT H.TxTp || '|' || H.TxNo || '|' || (SELECT COUNT(*) FROM CRDDocSplitGL S WHERE S.TxNo = H.TxNo AND "
        "S.GLSplitNo = H.TxNo AND S.TxTp = H.TxTp) FROM CRDDocHdr H");
  }
};

class CreditorInvoiceTest : public EngineCaseTest<CreditorInvoiceFixture, InvoiceCase> {};
class CreditorInvoiceDatesTest : public EngineTest<CreditorInvoiceFixture> {};

TEST_P(CreditorInvoiceTest, BooksOneInvoice) {
  const InvoiceCase& c = GetParam();
  Exec(hq_db, std::string(kSource) + c.hq);
  Exec(store_b_db, c.store);
  // Acts on the current company's store, which SetUp made B's, and must come before the pass that
  // draws the number.
  if (c.zero_number) DocumentNumbersAreZero();
  const int64_t id = InvoiceRow();
  // Reopen also blanks ReturnMsg, so the second round checks a freshly written answer: a refused
  // row has to be refused again with the same text.
  for (int pass = 1; pass <= 2; ++pass) {  // answered again: still one invoice
    SCOPED_TRACE(pass);
    ProcessRemoteTriggers();
    const std::string outcome = Outcome(HeadOfficeDB(), id);
    EXPECT_EQ(outcome.substr(0, std::string(c.outcome).size()), c.outcome) << outcome;
    EXPECT_EQ(Invoice(), c.invoice);
    Reopen(HeadOfficeDB());
  }
  // Invoice() starts from the headers and would not see splits left without one, so they are
  // counted on their own.
  EXPECT_EQ(Store("SELECT COUNT(*) FROM CRDDocSplitGL"), *c.invoice ? "3" : "0");
}

INSTANTIATE_TEST_SUITE_P(Invoices, CreditorInvoiceTest, OnBothEngines(kInvoices), EngineCaseName());

// The SQL Server texts of the embedded engine's statements.
class CreditorInvoiceTextTest : public CreditorInvoiceFixture {};

TEST_F(CreditorInvoiceTextTest, TheCreditorReadAsSqlServerGetsIt) {
  Exec(hq_db, std::string(kSource) + kInvoices[0].hq);
  Exec(store_b_db, kInvoices[0].store);
  InvoiceRow();
  test::SqlServerTexts texts;
  // Reconnect() would keep connections that are already open, so both are made anew here, once
  // texts exists.
  ConnectStoreAt(StoreFile(company));
  ConnectHeadOfficeAt(hq_db);
  ProcessRemoteTriggers();
  // The key pairs B's CO and Branch with A's code as the account. The comparison is exact, double
  // spaces included.
  EXPECT_EQ(
      texts.Beginning("SELECT [Account], [Name], [Trade]"),
      "SELECT [Account], [Name], [Trade]  FROM CRDMaster WITH (NOLOCK)  WHERE [CO] = 'B01' AND [Branch] = 'B01' AND "
      "[Account] = 'A01'");
}

TEST_P(CreditorInvoiceDatesTest, DatesAndAmountsOfTheInvoice) {
  Exec(hq_db, kSource);
  Exec(store_b_db, kOther);
  InvoiceRow();
  const ServerDay day;
  ProcessRemoteTriggers();
  const std::string& today = day.First();
  // These four are the day of the booking; the source's 2025/11/30 appears only in DocumentDate
  // and PayDueDate.
  EXPECT_EQ(day.Same(Store("SELECT TranDate, PostDate, GRVDate, DTODate FROM CRDDocHdr")),
            today + "|" + today + "|" + today + "|" + today);
  // Status is O although the source holds P. MainAccount and ReasonCode are empty texts: a NULL
  // would read "NULL" here.
  EXPECT_EQ(
      Store("SELECT SourceBranch, DocumentDate, PayDueDate, DocNo, VATIndicator, VATRate, AmountExcl, "
            "AmountVAT, Discount, DiscountVAT, DiscountVATRate, GRVNo, ExtendedTerms, Allocated, Status, DTOTime, "
            "DTOMacID, MainAccount, ReasonCode, Notes FROM CRDDocHdr"),
      "B01|2025/11/30|2025/11/30|M1|E|15|100|15|10|1.5|15|0|0|0|O|14:05:09|TESTPC|||note");
  // Amount includes the VAT, 40 + 6 = 46. GLAccNo gives the order because GLSplitNo is the same in
  // all three splits.
  EXPECT_EQ(Store("SELECT GLAccNo, GLSubAccNo, GLAccDesc, VATAmount, Amount, SourceBranch FROM CRDDocSplitGL ORDER "
                  "BY GLAccNo"),
            "4000|1|Fees|6|46|B01;4100|0|Travel|6|46|B01;4200|0|Other|3|23|B01");
}

// Every column of the invoice's header and splits is written: with defaults
// of their own in B's tables, no new row keeps one.
TEST_P(CreditorInvoiceDatesTest, NoInvoiceColumnKeepsItsDefault) {
  if (OnServer()) GTEST_SKIP() << "the server's tables keep their defaults";
  // Must precede the pass, since a default is applied at the insert. With an ordinary default of 0
  // or empty text, a forgotten column could pass for a written one.
  for (const char* table : {"CRDDocHdr", "CRDDocSplitGL"}) SetOddDefaults(StoreDB(), table);
  Exec(hq_db, kSource);
  Exec(store_b_db, kOther);
  InvoiceRow();
  ProcessRemoteTriggers();
  for (const char* table : {"CRDDocHdr", "CRDDocSplitGL"}) ExpectNoOddDefaults(StoreDB(), table, {});
}

INSTANTIATE_TEST_SUITE_P(Invoices, CreditorInvoiceDatesTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
