// The account publisher through the real store pass: the account object with
// its addresses, names and representatives, the variations of its members as
// a table of cases, creation dates in UTC, and dates that do not read.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// Seeds a debtor store, runs a trigger row through the publisher and compares the JSON that
// reaches the server, along with the row's status, message and request text and the log. Each test
// starts from the same four debtors and changes the tables before calling Run, since the publisher
// reads them during that call. Whole payloads are pinned for the two BEES debtors, while a table
// of cases varies one part of AC2 at a time. The last tests damage dates or tables and check which
// debtors are left out and how the reasons are reported.
class AccountPublisherFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // A skip raised in the base SetUp just returns from that function, so without this check the
    // inserts would still run for a skipped test.
    if (IsSkipped()) return;
    // AC1 fills nearly every column and AC2 leaves most of them empty, so together they show both
    // the full and the sparse object. AC3 differs by BEESInd 'N' and AC4 by branch '02', which
    // makes them the rows that a filter must drop. The 'OTHER' contact of AC1 must not turn up
    // among its representatives.
    Store(
        "INSERT INTO DEBMaster (CO, Branch, Account, TradeName, Name, CreateDate, CreateTime, LicenseNo, "
        "LicenseDescription, LicenseExpDate, LicenseType, Telephone, Email, Contact, Channel, DefBranch, Region, "
        "Route, DeliveryScheduleId, HasEmptiesLoan, Interest, CustOrderNo, PickupAllowed, PayMthd, TermFromValue, "
        "PriceCat, CostPlus, Category, Category2, Status, ReasonCode, BEESInd) VALUES "
        "('A', '01', 'AC1', '  ', 'Acme Bar', '2025/06/30', '23:30:00', 'L123', 'On-consumption', '2026/02/12', "
        "'ON', '011', 'a@acme.example', 'Jo van der Berg', 'BAR', '01', 'R1', 'RT1', 'DS1', 'Y', 'N', 'Y', 'N', "
        "'Cheque', 0, ' P1 ', 12.5, 'C1', 'C2', 'X', 'R9', 'Y'),"
        "('A', '01', 'AC2', 'Corner Shop', '', '2026/01/10', '08:00:00', '', '', '', '', '', '', 'Lee', '', '', '', "
        "'', '', 'N', 'N', 'N', 'N', 'cash', 30, 'P2', 10, '', '', 'o', 'R9', 'Y'),"
        "('A', '01', 'AC3', 'Not on BEES', '', '2026/01/10', '08:00:00', '', '', '', '', '', '', '', '', '', '', "
        "'', '', 'N', 'N', 'N', 'N', '', 0, '', 0, '', '', 'O', '', 'N'),"
        "('A', '02', 'AC4', 'Other branch', '', '2026/01/10', '08:00:00', '', '', '', '', '', '', '', '', '', '', "
        "'', '', 'N', 'N', 'N', 'N', '', 0, '', 0, '', '', 'O', '', 'Y');"
        "INSERT INTO DEBMstAddresses (CO, Branch, Account, BillingAddr, ShippingAddr, Address1, CityCode, Latitude, "
        "Longitude) VALUES ('A', '01', 'AC1', 'Y', 'N', ' 1 Main Rd ', 'JHB', '-26.2041', '28.0473');"
        "INSERT INTO DEBContacts (CO, Branch, Account, Title, Name, Email, Cellphone) VALUES "
        "('A', '01', 'AC1', 'MAIN', 'Sam Rep', 'sam@rep.example', '082'),"
        "('A', '01', 'AC1', 'OTHER', 'Not Me', 'x@rep.example', '083');"
        "INSERT INTO DEBCityMst (CO, CityCode, CityName, ProvCode, PostalCode) VALUES "
        "('A', 'JHB', 'Johannesburg', 'GP', '2000');"
        "INSERT INTO DEBProvinceMst (CO, ProvCode, Description) VALUES ('A', 'GP', 'Gauteng');"
        "INSERT INTO DEBRegion (CO, Region, Description) VALUES ('A', 'R1', 'North');"
        "INSERT INTO DEBRoute (CO, Route, Description) VALUES ('A', 'RT1', 'Route One');"
        "INSERT INTO DEBCategory1 (CO, Category1, Description) VALUES ('A', 'C1', 'Tavern');"
        "INSERT INTO DEBCategory2 (CO, Category2, Description) VALUES ('A', 'C2', 'Urban');"
        "INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description) VALUES ('A', 'DEBRSN', 'R9', 'Overdue');");
  }
};

// The bodies do not branch on the engine, so every expected value has to hold on both of them.
class AccountPublisherTest : public EngineTest<AccountPublisherFixture> {};

// AC3 is missing because of its BEESInd and AC4 because of its branch. Several values are derived:
// the blank TradeName of AC1 falls back to Name, 23:30 local time becomes 21:30Z, a CostPlus of
// 12.5 gives MKP125 and 10 gives MKP10, and a TermFromValue of 0 becomes 1 day while 30 stays 30.
// AC2 has reason R9 but is active, so it carries no statusReason.
TEST_P(AccountPublisherTest, PostsThePlatformDebtorsOfTheDebtorBranch) {
  StoredTrigger t = Run({.TxTp = "BEEACA"});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "ACCOUNTS", "v2", "accounts-post-v2-");
  EXPECT_EQ(payload, bees::Json::parse(R"([
    {"vendorAccountId":"AC1","customerAccountId":"AC1","displayName":"Acme Bar","legalName":"Acme Bar",
     "billingAddress":{"address":"1 Main Rd","city":"Johannesburg","latitude":"-26.2041","longitude":"28.0473",
                       "state":"Gauteng","zipcode":"2000"},
     "challengeIds":["liquor license"],"channel":"BAR",
     "contacts":[{"type":"EMAIL","value":"a@acme.example"},{"type":"PHONE","value":"011"}],
     "createdAt":"2025-06-30T21:30:00Z","deliveryAddress":{},"deliveryCenterId":"01","deliveryRegion":"North",
     "deliveryRoute":"Route One","deliveryScheduleId":"DS1","hasEmptiesLoan":true,"hasOverprice":false,
     "hasPONumberRequirement":true,"isKeyAccount":false,
     "liquorLicense":[{"description":"On-consumption","expirationDate":"2026-02-12","number":"L123",
                       "status":"ABOUT_TO_EXPIRE","type":"ON"}],
     "owner":{"email":"a@acme.example","firstName":"Jo","lastName":"van der Berg","phone":"011"},
     "paymentMethods":["CHECK"],"paymentTerms":[{"termPeriods":[{"days":1,"minimumOrderTotal":0}],"type":"CHECK"}],
     "pickupAllowed":false,"priceListId":"MKP125",
     "representatives":[{"email":"sam@rep.example","name":"Sam Rep","phone":"082","primary":true,"role":"SALES",
                         "supervisor":{"email":"sam@rep.example","name":"Sam Rep","phone":"082"}}],
     "salesRoute":"Route One","segment":"Tavern","status":"BLOCKED","statusReason":"Overdue","subSegment":"Urban",
     "taxId":"L123","timezone":"Africa/Johannesburg"},
    {"vendorAccountId":"AC2","customerAccountId":"AC2","displayName":"Corner Shop","billingAddress":{},
     "challengeIds":[],"contacts":[],"createdAt":"2026-01-10T06:00:00Z","deliveryAddress":{},
     "hasEmptiesLoan":false,"hasOverprice":false,"hasPONumberRequirement":false,"isKeyAccount":false,
     "owner":{"email":"","firstName":"Lee","lastName":"","phone":""},"paymentMethods":["CASH"],
     "paymentTerms":[{"termPeriods":[{"days":30,"minimumOrderTotal":0}],"type":"CASH"}],"pickupAllowed":false,
     "priceListId":"MKP10","segment":"","status":"ACTIVE","timezone":"Africa/Johannesburg"}])"));
  EXPECT_TRUE(fe.Logged("Processing BEES Accounts Changes : [BEEACA]"));
}

// Unlike the post, the delete ignores BEESInd, so AC3 is named too; AC4 still stays out through
// its branch. The expected version is v1 although the id prefix reads v2, so the two must not be
// aligned.
TEST_P(AccountPublisherTest, DeleteTakesEveryDebtorOfTheBranch) {
  StoredTrigger t = Run({.TxTp = "BEEACD"});
  bees::Json payload = CheckPublished(SentOnce("DELETE"), t, "ACCOUNTS", "v1", "accounts-delete-v2-");
  EXPECT_EQ(payload, bees::Json::parse(R"({"accountId":["AC1","AC2","AC3"]})"));
  t = Run({.TxTp = "BEEACD", .Account = "AC3"});
  // The journal is not cleared between the two runs, so the delete for the whole branch is at
  // index 0 and this one is at index 1.
  EXPECT_EQ(Sent("DELETE").at(1).Payload(), bees::Json::parse(R"({"accountId":["AC3"]})"));
  EXPECT_TRUE(fe.Logged("Processing BEES Accounts Changes : [BEEACD]AC3"));
}

// A site that keeps its debtors under another branch (SysBRShare): the
// account's addresses and representatives are those kept with the debtor
// there, not the stale ones left under the store's branch.
TEST_P(AccountPublisherTest, OnASharingSiteTheAddressesAreThoseOfTheDebtorBranch) {
  // The order of these statements matters: the updates move the good rows to D2 first, and the
  // stale rows are then added under '01'. Inserted earlier, the stale rows would be moved along
  // with the good ones and the test could no longer tell the branches apart.
  Store(
      "UPDATE DEBMaster SET Branch = 'D2' WHERE Branch = '01';"
      "UPDATE DEBMstAddresses SET Branch = 'D2' WHERE Branch = '01';"
      "UPDATE DEBContacts SET Branch = 'D2' WHERE Branch = '01';"
      "INSERT INTO DEBMstAddresses (CO, Branch, Account, BillingAddr, ShippingAddr, Address1, CityCode, Latitude, "
      "Longitude) VALUES ('A', '01', 'AC1', 'Y', 'N', '9 Old Rd', 'JHB', '-1', '1'),"
      "('A', '01', 'AC1', 'N', 'Y', '8 Stale St', 'JHB', '-2', '2');"
      "INSERT INTO DEBContacts (CO, Branch, Account, Title, Name, Email, Cellphone) VALUES "
      "('A', '01', 'AC1', 'MAIN', 'Old Rep', 'old@rep.example', '084');");
  ShareBranches();
  StoredTrigger t = Run({.TxTp = "BEEACA", .Account = "AC1"});
  const bees::Json payload = CheckPublished(SentOnce("POST"), t, "ACCOUNTS", "v2", "accounts-post-v2-");
  // This has to be an ASSERT, because operator[] on a const JSON array does not check its range
  // and the next line would read past an empty payload.
  ASSERT_EQ(payload.size(), 1u) << payload.dump();
  const bees::Json& account = payload[0];
  EXPECT_EQ(account["billingAddress"], bees::Json::parse(R"({"address":"1 Main Rd","city":"Johannesburg",
    "latitude":"-26.2041","longitude":"28.0473","state":"Gauteng","zipcode":"2000"})"));
  // AC1 has no shipping row under D2, so the object stays empty. '8 Stale St' would appear here if
  // the addresses were read under the store's branch.
  EXPECT_EQ(account["deliveryAddress"], bees::Json::object());
  EXPECT_EQ(account["representatives"], bees::Json::parse(R"([{"email":"sam@rep.example","name":"Sam Rep",
    "phone":"082","primary":true,"role":"SALES",
    "supervisor":{"email":"sam@rep.example","name":"Sam Rep","phone":"082"}}])"));
}

// One change to AC2 and the one member it is expected to affect. AC2 suits this because most of
// its columns start out empty, so a case sets just what it needs: 'NoLicenceDate' gives a licence
// number alone and shows that the licence is left out without an expiry date.
struct MemberCase {
  const char* name;
  // Must hold at least one assignment, as it is pasted between SET and WHERE. A case that needs no
  // change to the row assigns a value it already has, as 'ShippingAddress' does with an empty
  // Route.
  const char* set;        // assignments to AC2's DEBMaster row
  const char* pointer;    // member of the account object
  // Parsed as JSON before comparing, so a string needs its own quotes inside the literal: "\"P2\""
  // is the string P2. An empty string is a present member and differs from nullptr.
  const char* value;      // JSON; nullptr: left out
  const char* more = "";  // further set-up statements
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MemberCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

// The licence cases walk the edges around the clock's date: 2026/01/12 is expired, 2026/01/13 and
// 2026/02/12 (0 and 30 days ahead) are about to expire, and 2026/02/13 (31 days) is valid. The
// creation case crosses a day: 00:30 on 10 January, less two hours, is 22:30Z on 9 January.
class AccountMemberTest : public EngineCaseTest<AccountPublisherFixture, MemberCase> {};

TEST_P(AccountMemberTest, WritesTheMemberAsItsColumnsSay) {
  const MemberCase& c = GetParam();
  // The semicolon after the WHERE clause ends the update, so the further statements can follow
  // directly and an empty text adds nothing.
  Store(std::string("UPDATE DEBMaster SET ") + c.set + " WHERE Account = 'AC2';" + c.more);
  StoredTrigger t = Run({.TxTp = "BEEACA", .Account = "AC2"});
  // Stops here with the row's own message when the run failed; otherwise the lookup of the sent
  // request below would hide the cause.
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  // The run is limited to AC2, so its object is the first and sole element expected; at() throws
  // if the array is empty.
  const bees::Json account = SentOnce("POST").Payload().at(0);
  const bees::Json::json_pointer pointer(c.pointer);
  if (c.value == nullptr) {
    EXPECT_FALSE(account.contains(pointer)) << account.dump();
  } else {
    // Checked first because at() throws on a missing pointer, whereas this prints the whole
    // account.
    ASSERT_TRUE(account.contains(pointer)) << account.dump();
    EXPECT_EQ(account.at(pointer), bees::Json::parse(c.value));
  }
}

// The fixture's clock stands at 2026/01/13.
const MemberCase kMembers[] = {
    {"LicenceExpiredYesterday", "LicenseNo = 'L9', LicenseExpDate = '2026/01/12'", "/liquorLicense/0/status",
     "\"EXPIRED\""},
    {"LicenceExpiringToday", "LicenseExpDate = '2026/01/13'", "/liquorLicense/0/status", "\"ABOUT_TO_EXPIRE\""},
    {"LicenceIn30Days", "LicenseExpDate = '2026/02/12'", "/liquorLicense/0/status", "\"ABOUT_TO_EXPIRE\""},
    {"LicenceIn31Days", "LicenseExpDate = '2026/02/13'", "/liquorLicense/0/expirationDate", "\"2026-02-13\""},
    {"LicenceIn31DaysIsValid", "LicenseExpDate = '2026/02/13'", "/liquorLicense/0/status", "\"VALID\""},
    {"NoLicenceDate", "LicenseNo = 'L9'", "/liquorLicense", nullptr},
    {"PhoneWithoutLicence", "Telephone = '011'", "/challengeIds", "[\"phone number\"]"},
    {"TaxIdFromPhone", "Telephone = '011'", "/taxId", "\"011\""},
    {"NoTaxId", "LicenseNo = '', Telephone = ''", "/taxId", nullptr},
    {"BankTransfer", "PayMthd = 'Bank Transfer'", "/paymentMethods", "[\"BANK_SLIP\"]"},
    {"CreditCard", "PayMthd = 'Credit Card'", "/paymentTerms/0/type", "\"CREDIT_CARD_POS\""},
    {"UnknownMethodIsCash", "PayMthd = 'Voucher'", "/paymentMethods", "[\"CASH\"]"},
    {"PriceCategoryWithoutCostPlus", "CostPlus = 0, PriceCat = ' P2 '", "/priceListId", "\"P2\""},
    {"ClosedIsBlocked", "Status = 'c'", "/status", "\"BLOCKED\""},
    {"HeldIsInactive", "Status = 'H'", "/status", "\"INACTIVE\""},
    {"UnmappedStatusAsItIs", "Status = 'Z'", "/status", "\"Z\""},
    {"UnmappedStatusHasItsReason", "Status = 'Z'", "/statusReason", "\"Overdue\""},
    {"ActiveHasNoReason", "Status = 'O'", "/statusReason", nullptr},
    {"NamesTrimmed", "TradeName = '', Name = ' Acme Bar '", "/displayName", "\"Acme Bar\""},
    {"NoNames", "TradeName = '', Name = ''", "/legalName", nullptr},
    {"OneWordContact", "Contact = 'Lee '", "/owner/lastName", "\"\""},
    {"ShippingAddress", "Route = ''", "/deliveryAddress",
     R"({"address":"Dock 4","city":"","latitude":"","longitude":"","state":"","zipcode":""})",
     "INSERT INTO DEBMstAddresses (CO, Branch, Account, ShippingAddr, Address1) VALUES ('A', '01', 'AC2', 'Y', "
     "'Dock 4')"},
    {"LocalMidnightIsTheDayBeforeInUtc", "CreateDate = '2026/01/10', CreateTime = '00:30:00'", "/createdAt",
     "\"2026-01-09T22:30:00Z\""},
};

// Pairs the cases with the engines, so a new entry in the table is run on both without further
// code. GoogleTest requires the generated names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Members, AccountMemberTest, OnBothEngines(kMembers), EngineCaseName());

// A debtor that cannot be built is left out with its reason; the others are
// sent and the row fails naming those left out.
TEST_P(AccountPublisherTest, ADebtorWhoseDateDoesNotReadIsLeftOut) {
  // The text has the right shape, but February has no 30th day, so the calendar is checked and not
  // just the pattern.
  Store("UPDATE DEBMaster SET CreateDate = '2025/02/30' WHERE Account = 'AC2'");
  StoredTrigger t = Run({.TxTp = "BEEACA"});
  EXPECT_EQ(t.Status, "2");
  const std::string left_out =
      "Failed to Create Accounts: 1 sent, 1 left out (\"AC2\"): \"AC2\" - account AC2: CreateDate and CreateTime "
      "'2025/02/30 08:00:00' is not a valid date - Trace #Id:accounts-post-v2-";
  // The message goes on with the rest of the trace id, which the test does not know, so just the
  // part before it is compared.
  EXPECT_EQ(t.ReturnMsg.substr(0, left_out.size()), left_out);
  bees::Json payload = SentOnce("POST").Payload();
  ASSERT_EQ(payload.size(), 1u);
  EXPECT_EQ(payload[0]["vendorAccountId"], "AC1");
  // The stored request is the reduced payload that was sent, without the debtor left out.
  EXPECT_EQ(t.APIRequest, bees::JsonText(payload));

  // The read gives no order: the accounts are named in the order the
  // engine gives them, either way round.
  Store(
      "UPDATE DEBMaster SET CreateDate = CASE Account WHEN 'AC1' THEN 'never' ELSE '2025/02/03' END, "
      "LicenseExpDate = CASE Account WHEN 'AC2' THEN 'soon' ELSE LicenseExpDate END WHERE Account IN ('AC1', 'AC2')");
  // Drops the first run's post, so that the empty journal checked at the end speaks for the second
  // run alone.
  server.ClearJournal();
  t = Run({.TxTp = "BEEACA"});
  const std::string ac1 = "\"AC1\" - account AC1: CreateDate and CreateTime 'never 23:30:00' is not a valid date";
  const std::string ac2 = "\"AC2\" - account AC2: LicenseExpDate 'soon' is not a valid date";
  const std::string both = "Failed to Create Accounts: 0 sent, 2 left out (\"AC1\", \"AC2\"): " + ac1 + "; " + ac2;
  const std::string turned = "Failed to Create Accounts: 0 sent, 2 left out (\"AC2\", \"AC1\"): " + ac2 + "; " + ac1;
  // Either full text is 209 characters long, so the row loses the last 9 of them, while the log is
  // expected to hold the text uncut.
  const bool first_ac1 = t.ReturnMsg == both.substr(0, 200);  // the column's width
  EXPECT_TRUE(first_ac1 || t.ReturnMsg == turned.substr(0, 200)) << t.ReturnMsg;
  EXPECT_TRUE(fe.Logged(first_ac1 ? both : turned));
  // With no debtor left to send, the request column keeps its earlier text instead of being
  // overwritten with an empty array.
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_TRUE(server.Journal().empty());
}

// Without the address table neither debtor can be built, not even AC2, which has no address rows:
// a failed read must not pass for an account without addresses.
TEST_P(AccountPublisherTest, AnUnreadableAddressFailsTheRowWithItsText) {
  Store("DROP TABLE DEBMstAddresses");
  StoredTrigger t = Run({.TxTp = "BEEACA"});
  EXPECT_EQ(t.Status, "2");
  const std::string start =
      MissingTableReasons(store_db,
                          "Failed to Create Accounts: 0 sent, 2 left out (\"AC1\", \"AC2\"): \"AC1\" - "
                          "[BillingAddressObj] - ERROR Building Billing Address JSON - no such table: DEBMstAddresses",
                          true);
  // The SQLite wording is about 160 characters and fits the column; the cut matters where an
  // engine words its reason at greater length. substr leaves a shorter text whole.
  EXPECT_TRUE(StartsWith(t.ReturnMsg, start.substr(0, 200))) << t.ReturnMsg;  // the column's width
  // The log carries the inner failure, the read of the table, while the row's message names the
  // outer step of building the billing address.
  EXPECT_TRUE(fe.Logged(MissingTableReasons(
      store_db, "[BillingAddressObj] - ERROR Reading DEBMstAddresses - no such table: DEBMstAddresses", true)))
      << testing::PrintToString(fe.lines);
  EXPECT_TRUE(server.Journal().empty());
}

// Turning AC1's billing row into a shipping row moves the failure to the delivery address, whose
// city lookup then meets the renamed table. AC2 has no address and so no city to look up, which is
// why it is still sent.
TEST_P(AccountPublisherTest, AShippingAddressWhoseCityCannotBeReadLeavesItsDebtorOut) {
  Store("UPDATE DEBMstAddresses SET BillingAddr = 'N', ShippingAddr = 'Y'; ALTER TABLE DEBCityMst RENAME TO Gone");
  StoredTrigger t = Run({.TxTp = "BEEACA"});
  EXPECT_EQ(t.Status, "2");
  const std::string start =
      "Failed to Create Accounts: 1 sent, 1 left out (\"AC1\"): \"AC1\" - [DeliveryAddressObj] - "
      "ERROR Reading Shipping Address JSON - ";
  EXPECT_EQ(t.ReturnMsg.substr(0, start.size()), start) << t.ReturnMsg;
  EXPECT_EQ(SentOnce("POST").Payload().at(0)["vendorAccountId"], "AC2");
}

// Parameterised tests run through an instantiation, so these bodies need this line as well as the
// separate one for the member cases.
INSTANTIATE_TEST_SUITE_P(Publishers, AccountPublisherTest, BothEngines(), EngineParamName);

}  // namespace
}  // namespace tarvo::test
