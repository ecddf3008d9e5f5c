// Every failure of the commerce publishers through the store pass: the
// member's token and send texts, its not-found and read-error texts, and a
// code in the wrong letter case; each fails the row "2" with its text (also
// logged), keeps the row's earlier request and reply, and sends no more
// than it says.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::PlatformServer;
using test::StoredTrigger;

// Drives a table of failing triggers through the real store pass and compares what the pass leaves
// in the row, the log and the platform's journal. A case may first alter the store and set the
// test platform to refuse; its trigger is then inserted, processed and read back. Texts for
// refused calls come from a string array that the table indexes, while the not-found and
// read-error texts are literals. The table runs on the embedded engine, and its cases without a
// refusal run on the database server too, both on own and on shared branches.
constexpr const char* kIngestion = PlatformServer::kIngestionPath;

// One source row for every publisher.
constexpr const char* kStoreData =
    "INSERT INTO DEBMaster (CO, Branch, Account, Status, BEESInd, CreditLimit) VALUES ('A', 'D1', 'AC1', 'O', 'Y', 100),"
    "  ('A', 'D1', 'AC2', 'O', 'N', 100);"
    "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate) "
    "  VALUES ('A', '01', 5, 'Pack', '2025/03/01', '2025/03/31');"
    "INSERT INTO SysFiles (CO, Branch, FileId, FileName) VALUES ('A', '01', 'F1', 'f.pdf');"
    "INSERT INTO STKCprHdr (CO, Branch, CprNo, Description, FromDate, ToDate) "
    "  VALUES ('A', '01', 'P1', 'Std', '2025/06/01', '2025/06/30');"
    "INSERT INTO STKCprDet (CO, Branch, CprNo, StockCode, LinkCode) VALUES ('A', '01', 'P1', 'S1', ''),"
    "  ('A', '01', 'P1', 'S3', '');"
    "INSERT INTO STKVarPromHdr (CO, Branch, VarPromNo, Description, FromDate, ToDate) "
    "  VALUES ('A', '01', 3, 'Var', '2025/08/01', '2025/08/31'), ('A', '01', 4, 'Empty', '2025/08/01', '2025/08/31');"
    "INSERT INTO STKVarPromDet (CO, Branch, VarPromNo, VariantCode) VALUES ('A', '01', 3, 'V1'), ('A', '01', 4, 'V9');"
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Variant, BeverageItem, IsEnabled) VALUES "
    "  ('A', '01', 'S1', '', 'V1', 'Y', 'Y'), ('A', '01', 'S3', '', '', 'N', 'Y'), ('A', '01', 'S9', '', 'V9', 'Y', 'N');"
    "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, TranDate, TranTime, PaymentDate) "
    "  VALUES ('A', '01', '01', 'INV', 'IN1', 'AC1', '2026/01/10', '10:00:00', '2026/02/10'),"
    "  ('A', '01', '01', 'INV', 'IN2', 'AC1', '2026/01/10', '10:00:00', '2026/02/10'),"
    "  ('A', '01', '01', 'INV', 'IN3', 'AC9', '2026/01/10', '10:00:00', '2026/02/10');"
    "INSERT INTO DOCDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, StockType) "
    "  VALUES ('A', '01', '01', 'INV', 'IN1', 'AC1', 'S1', '', 'S'), ('A', '01', '01', 'INV', 'IN2', 'AC1', 'S1', '', 'H'),"
    "  ('A', '01', '01', 'INV', 'IN3', 'AC9', 'S1', '', 'S')";

// Changes the token path alone, so the single request these cases count is the token call, with no
// upload after it.
void TokenRefused(PlatformServer& s) { s.Set("POST", PlatformServer::kTokenPath, {401, "{}"}); }
// Leaves the token path at its default answer, so the token is granted and the upload fails: two
// requests. All four verbs are set because the publishers differ in the one they send, and a case
// need not say which.
void Refused(PlatformServer& s) {
  for (const char* verb : {"POST", "PUT", "PATCH", "DELETE"}) s.Set(verb, kIngestion, {500, ""});
}
// 201 is a success status in HTTP, yet the combo withdrawal is expected to reject it and quote it.
void DeleteOutsideItsSet(PlatformServer& s) { s.Set("DELETE", kIngestion, {201, "{}"}); }

constexpr const char* kTokenText = "HTTP Error generating bearer token: 401 - HTTP/1.1 401 Unauthorized";
constexpr const char* kRefusedText = "HTTP/1.1 500 Internal Server Error";
// The file, promotion and deal withdrawals put "Error: " before the status line, so they need a
// tail of their own although the platform gives the same 500.
constexpr const char* kDeleteRefusedText = "Error: HTTP/1.1 500 Internal Server Error";

// Holds bare pointers and is copied into the parameter list, so whatever they point at must live
// until the last test has run. Literals and the strings of kTexts do.
struct FailureCase {
  // Goes into the generated test name, so it has to be unique in the table and valid in a
  // GoogleTest name.
  const char* name;
  const char* txtp;
  // "Invoice" is accepted too and fills three fields at once.
  const char* key;    // "Field=value" of the trigger: Account, StockCode, DocNo
  const char* store;  // statement run on the store first ("" for none)
  // Null keeps the platform's default answers and also makes the case run on the database server.
  void (*server)(PlatformServer&);
  const char* text;
  bool whole;       // text is the whole ReturnMsg (else its start)
  // 0 when the row fails before a token is asked for, 1 when the token is refused, 2 when the
  // upload after it is.
  size_t requests;  // what reached the platform
};

// GoogleTest finds this by argument type; without it a failure would show the struct as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailuresFixture : public test::CommerceTest {
 protected:
  // The rows have to be in place here, because the site wrapper moves them to the shared branches
  // as soon as this returns.
  void SetUp() override {
    CommerceTest::SetUp();
    // A skip in the base SetUp returns normally, so it must be checked before the store is used.
    if (IsSkipped()) return;
    Store(kStoreData);
  }
};

class CommerceFailureTest : public test::SiteCaseTest<FailuresFixture, FailureCase> {};

TEST_P(CommerceFailureTest, FailsTheRowWithItsText) {
  const FailureCase& c = GetParam();
  // Runs after the site is laid out. Dropping DEBMaster any earlier would break the shared site's
  // setup, which updates and copies that table.
  if (*c.store) Store(c.store);
  if (c.server) c.server(server);
  test::TriggerRow row = Trigger(c.txtp);
  // Splits at the first '=': "StockCode=5" gives field "StockCode" and value "5". A field that
  // none of the lines below knows leaves the row's keys empty without an error.
  const std::string key = c.key, field = key.substr(0, key.find('=')), value = key.substr(key.find('=') + 1);
  if (field == "Account") row.Account = value;
  if (field == "StockCode") row.StockCode = value;
  if (field == "DocNo") row.DocNo = value;
  // The commas keep all three assignments under the if. "Invoice=IN1" becomes account AC1, type
  // INV and number IN1, the key of a seeded document.
  if (field == "Invoice") row.Account = "AC1", row.Text1 = "INV", row.DocNo = value;
  StoredTrigger t = Run(row);
  EXPECT_EQ(t.Status, "2");
  // Texts with whole set to false stop at a colon, and what follows is not pinned down. Only as
  // many characters as the expected text has are compared.
  if (c.whole)
    EXPECT_EQ(t.ReturnMsg, c.text);
  else
    EXPECT_EQ(t.ReturnMsg.substr(0, std::string(c.text).size()), c.text) << t.ReturnMsg;
  // Trigger planted these two values. A refused upload did send a request and get a reply, yet
  // neither may replace them.
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_EQ(t.APIResponse, "earlier response");
  // Catches a retry, or an upload after a refused token, even when the text is right.
  EXPECT_EQ(server.Journal().size(), c.requests);
  EXPECT_TRUE(fe.Logged(t.ReturnMsg)) << t.ReturnMsg;
}

std::string Text(const char* member, const char* rest) { return std::string(member) + rest; }

// kFailureCases picks these by position, so an entry added anywhere but at the end shifts the
// texts of later cases. The array must stay above that table: both are built at start-up in source
// order, and the table takes c_str() pointers into these strings. Entry 5 shares no tail with the
// others because it quotes status 201.
const std::string kTexts[] = {
    Text("Failed to Generate Credits Bearer Token: ", kTokenText),
    Text("Credits Creation Failed: ", kRefusedText),
    Text("Failed to Generate Combo Accounts Bearer Token: ", kTokenText),
    Text("Combos Accounts Post: ", kRefusedText),
    Text("Combos Accounts Patch Failed: ", kRefusedText),
    "Combos Accounts Disassociation Failed: HTTP Error: 201 - HTTP/1.1 201 Created",
    Text("Failed to Generate Files Bearer Token: ", kTokenText),
    Text("Files Creation Failed: ", kRefusedText),
    Text("Files Deletion Failed: ", kDeleteRefusedText),
    Text("Failed to Generate Access Token for Promotions: ", kTokenText),
    Text("Failed to Generate Access Token for Standard Promotions: ", kTokenText),
    Text("Failed to Generate Access Token for Variant Promotions: ", kTokenText),
    Text("Group Standard Promotions Creation Failed: ", kRefusedText),
    Text("Standard Promotions Deletion Failed: ", kDeleteRefusedText),
    Text("Group Variant Promotions Creation Failed: ", kRefusedText),
    Text("Variant Promotions Deletion Failed: ", kDeleteRefusedText),
    Text("Failed to Generate Access Token for Standard Promotion Deals: ", kTokenText),
    Text("Failed to Generate Access Token for Variant Promotion Deals: ", kTokenText),
    Text("Standard Promotions Deals Creation Failed: ", kRefusedText),
    Text("Standard Promotions Deals Deletion Failed: : ", kDeleteRefusedText),
    Text("Variant Promotions Deals Creation Failed: ", kRefusedText),
    Text("Variant Promotions Deals Deletion Failed: : ", kDeleteRefusedText),
    Text("Updating Invoices Failed: ", kRefusedText),
};

// A null server goes with 0 requests, since those rows fail on the store's data or on the code
// alone. Some rely on details of the seed: AC2 has BEESInd 'N', variant promotion 4 lists V9,
// whose one item S9 is not enabled, and invoice IN2 has a single line of StockType 'H'. The table
// named in brackets is not always the one dropped: without DOCHeader the text names ORDHeader. The
// last two cases get past dispatch and are turned down by the publisher, which quotes the code as
// it was typed.
const FailureCase kFailureCases[] = {
    // Credits
    {"CreditsTokenRefused", "BEECRD", "Account=AC1", "", TokenRefused, kTexts[0].c_str(), true, 1},
    {"CreditsRefused", "BEECRD", "Account=AC1", "", Refused, kTexts[1].c_str(), true, 2},
    {"CreditsNoDebtor", "BEECRD", "Account=AC7", "", nullptr, "No Debtors Found to Create Credits Payload.", true, 0},
    {"CreditsUnreadable", "BEECRD", "Account=AC1", "DROP TABLE DEBMaster", nullptr,
     "SQL Error Getting Credit Accounts Data [DEBMaster]: ", false, 0},
    // Combo accounts
    {"ComboTokenRefused", "BEECXU", "StockCode=5", "", TokenRefused, kTexts[2].c_str(), true, 1},
    {"ComboCreateRefused", "BEECXA", "StockCode=5", "", Refused, kTexts[3].c_str(), true, 2},
    {"ComboUpdateRefused", "BEECXU", "StockCode=5", "", Refused, kTexts[4].c_str(), true, 2},
    {"ComboDeleteOutsideItsSet", "BEECXD", "StockCode=5", "", DeleteOutsideItsSet, kTexts[5].c_str(), true, 2},
    {"ComboNotFound", "BEECXA", "StockCode=6", "", nullptr,
     "No Combo Promotions Found to Create Combo Accounts Payload.", true, 0},
    {"ComboAccountNotOnBees", "BEECXA", "Account=AC2", "", nullptr,
     "No Debtor Accounts Found to Create Combo Accounts Payload.", true, 0},
    {"ComboUnreadable", "BEECXD", "StockCode=5", "DROP TABLE STKComboHdr", nullptr,
     "SQL Error Getting Combo Accounts Data [STKComboHdr]: ", false, 0},
    {"ComboAccountsUnreadable", "BEECXD", "StockCode=5", "DROP TABLE DEBMaster", nullptr,
     "SQL Error Getting Combo Accounts Vendor Data [DEBMaster]: ", false, 0},
    {"ComboItemsUnreadable", "BEECXA", "StockCode=5", "DROP TABLE STKComboDet", nullptr,
     "SQL ERROR Getting Combo Items [STKComboDet]: ", false, 0},
    // Files
    {"FilesTokenRefused", "BEEFLD", "DocNo=F1", "", TokenRefused, kTexts[6].c_str(), true, 1},
    {"FilesCreateRefused", "BEEFLA", "DocNo=F1", "", Refused, kTexts[7].c_str(), true, 2},
    {"FilesDeleteRefused", "BEEFLD", "DocNo=F1", "", Refused, kTexts[8].c_str(), true, 2},
    {"FileGone", "BEEFLD", "DocNo=F2", "", nullptr, "No Files Found to Create Payload.", true, 0},
    {"FilesUnreadable", "BEEFLA", "DocNo=F1", "DROP TABLE SysFiles", nullptr,
     "SQL Error Getting Files Data [SysFiles]: ", false, 0},
    // Promotions
    {"StdPromotionTokenForCreate", "BEEXAA", "DocNo=P1", "", TokenRefused, kTexts[9].c_str(), true, 1},
    {"StdPromotionTokenForDelete", "BEEXAD", "DocNo=P1", "", TokenRefused, kTexts[10].c_str(), true, 1},
    {"VarPromotionToken", "BEEVXA", "DocNo=3", "", TokenRefused, kTexts[11].c_str(), true, 1},
    {"StdPromotionCreateRefused", "BEEXAA", "DocNo=P1", "", Refused, kTexts[12].c_str(), true, 2},
    {"StdPromotionDeleteRefused", "BEEXAD", "DocNo=P1", "", Refused, kTexts[13].c_str(), true, 2},
    {"VarPromotionCreateRefused", "BEEVXA", "DocNo=3", "", Refused, kTexts[14].c_str(), true, 2},
    {"VarPromotionDeleteRefused", "BEEVXD", "DocNo=3", "", Refused, kTexts[15].c_str(), true, 2},
    {"StdPromotionNotFound", "BEEXAA", "DocNo=P9", "", nullptr,
     "No Standard Promotions Found to Create Promotions Payload.", true, 0},
    {"VarPromotionNotFound", "BEEVXD", "DocNo=9", "", nullptr,
     "No Variant Promotions Found to Create Promotions Payload.", true, 0},
    {"StdPromotionUnreadable", "BEEXAA", "DocNo=P1", "DROP TABLE STKCprHdr", nullptr,
     "SQL Error Getting Standard Promotions Data [STKCPRHdr]: ", false, 0},
    {"VarPromotionUnreadable", "BEEVXA", "DocNo=3", "DROP TABLE STKVarPromHdr", nullptr,
     "SQL Error Getting Variant Promotions Data [STKVarPromHdr]: ", false, 0},
    // Deals
    {"StdDealsToken", "BEEXDA", "DocNo=P1", "", TokenRefused, kTexts[16].c_str(), true, 1},
    {"VarDealsToken", "BEEVDD", "DocNo=3", "", TokenRefused, kTexts[17].c_str(), true, 1},
    {"StdDealsCreateRefused", "BEEXDA", "DocNo=P1", "", Refused, kTexts[18].c_str(), true, 2},
    {"StdDealsDeleteRefused", "BEEXDD", "DocNo=P1", "", Refused, kTexts[19].c_str(), true, 2},
    {"VarDealsCreateRefused", "BEEVDA", "DocNo=3", "", Refused, kTexts[20].c_str(), true, 2},
    {"VarDealsDeleteRefused", "BEEVDD", "DocNo=3", "", Refused, kTexts[21].c_str(), true, 2},
    {"StdDealsNoSellableLine", "BEEXDA", "DocNo=P1", "UPDATE STKMaster SET IsEnabled = 'N'", nullptr,
     "No Standard Promotions Details Lines Found to Create Deals Payload.", true, 0},
    {"StdDealsUnreadable", "BEEXDA", "DocNo=P1", "DROP TABLE STKCprDet", nullptr,
     "SQL Error Getting Standard Promotions Data [STKCPRDet]: ", false, 0},
    {"StdDealsAccountsUnreadable", "BEEXDD", "DocNo=P1", "DROP TABLE STKCprDeb", nullptr,
     "SQL Error Getting Variant Promotions Vendor Accounts Data [STKCPRDeb]: ", false, 0},
    {"VarDealsNoHeader", "BEEVDA", "DocNo=9", "", nullptr, "No Variant Promotions Found to Create Deals Payload.", true,
     0},
    {"VarDealsNoSellableItem", "BEEVDA", "DocNo=4", "", nullptr,
     "No Variant Promotions Details Lines Found to Create Deals Payload.", true, 0},
    {"VarDealsUnreadable", "BEEVDA", "DocNo=3", "DROP TABLE STKVarPromDet", nullptr,
     "SQL Error Getting Variant Promotions Data [STKVarPromDet]: ", false, 0},
    {"VarDealsAccountsUnreadable", "BEEVDA", "DocNo=3", "DROP TABLE STKVarPromDeb", nullptr,
     "SQL Error Getting Variant Promotions Vendor Accounts Data [STKVarPromDeb]: ", false, 0},
    // Invoices
    {"InvoiceUpdateRefused", "BEEIVU", "Invoice=IN1", "", Refused, kTexts[22].c_str(), true, 2},
    {"InvoiceNotFound", "BEEIVA", "Invoice=IN9", "", nullptr, "No Invoices Found to Create Payload.", true, 0},
    {"InvoiceOfHeaderLinesOnly", "BEEIVU", "Invoice=IN2", "", nullptr,
     "No Invoice Details Lines Found to Invoices Payload.", true, 0},
    {"InvoiceWithoutDebtor", "BEEIVA", "Invoice=IN1", "DELETE FROM DEBMaster", nullptr,
     "No Vendor Account Data Found to Create Payload.", true, 0},
    {"InvoiceUnreadable", "BEEIVA", "Invoice=IN1", "DROP TABLE DOCHeader", nullptr,
     "SQL Error Getting Order Header Data [ORDHeader]:", false, 0},
    {"InvoiceLinesUnreadable", "BEEIVA", "Invoice=IN1", "DROP TABLE DOCDetails", nullptr,
     "SQL Error Getting Order Details Lines Data [ORDDetails]:", false, 0},
    {"InvoiceOrderUnreadable", "BEEIVA", "Invoice=IN1", "DROP TABLE ORDHeader", nullptr,
     "[ValidateSalesOrder] SQL Error Reading ORDHeader: ", false, 0},
    // Codes the dispatch table lets through without regard to case.
    {"ComboCodeInLowerCase", "beecxa", "StockCode=5", "", nullptr,
     "[beecxa] - Transaction Type not served by TComboAccounts (BEECXD, BEECXU, BEECXA)", true, 0},
    {"InvoiceCodeInLowerCase", "BEEIVa", "Invoice=IN1", "", nullptr,
     "[BEEIVa] - Transaction Type not served by TInvoices (BEEIVA, BEEIVU)", true, 0},
};

// On the server the cases that depend on the store's rows (no platform refusal).
std::vector<FailureCase> StoreReadCases() {
  // Selects by the null server pointer, so the codes in the wrong letter case come along with the
  // not-found and read-error cases. CreditsNoDebtor is taken, CreditsRefused is not.
  std::vector<FailureCase> cases;
  for (const FailureCase& c : kFailureCases)
    if (!c.server) cases.push_back(c);
  return cases;
}

// Over the two sites a case with a null server makes four tests, two per engine, and a case with a
// refusal makes two. The site of two stores is not covered here.
INSTANTIATE_TEST_SUITE_P(
    Failures, CommerceFailureTest,
    test::CasesOnSites(std::vector<FailureCase>(std::begin(kFailureCases), std::end(kFailureCases)), StoreReadCases()),
    test::SiteCaseName());

}  // namespace
}  // namespace tarvo::bees
