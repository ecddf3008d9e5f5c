// What every catalogue publisher does when something fails, as a table of
// publishers run through the real store pass: token and send failures, no
// source rows, unreadable source tables and codes in the wrong letter case;
// then the database and transport fault sweeps over each publisher's run.
#include <gtest/gtest.h>

#include <ostream>

#include "core/triggers/handlers.h"
#include "tests/bees/catalogue_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::test {
namespace {

// Drives each publisher with one trigger row against a store seeded so that its run succeeds, then
// breaks one thing at a time and checks the row's status, text and log line. A table entry carries
// the trigger and the expected texts; the fixture runs it through Case(), which the suites answer
// with their own parameter. Refusals and transport faults run on the embedded engine, tests that
// hinge on stored rows on both engines. In the rows, status 9 means sent, 2 failed and 0 still
// open.
struct PublisherCase {
  const char* name;
  CatalogueTrigger trigger;
  const char* method;  // of the send
  const char* publisher;
  const char* codes;  // as the wrong-case text lists them
  const char* token_failure;
  const char* send_failure;
  // Also decides membership: WithSource() takes a publisher into the source tests when this is not
  // blank, so dropped and the two texts must be filled in along with it.
  const char* emptied;     // statements that leave no source rows ("": reads nothing)
  const char* not_found;   // the text then
  const char* dropped;     // a source table made unreadable ("" : none)
  const char* read_error;  // the start of the text then
};

// GoogleTest finds this by argument type and prints the name instead of the bytes of the struct.
void PrintTo(const PublisherCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const PublisherCase kPublishers[] = {
    {"ItemsPut", {.TxTp = "BEEITA"}, "PUT", "TBEESItem", "BEEITD, BEEITA",
     "Failed to Generate Access Token for Items: ", "Items Creation Failed: ",
     "DELETE FROM STKMaster", "Failed to load BEES item information. SQL Query:\r\r",
     "STKUOMPackage", "Failed to load package: SQL Error - "},
    {"ItemsDelete", {.TxTp = "BEEITD"}, "DELETE", "TBEESItem", "BEEITD, BEEITA",
     "Failed to Generate Access Token for Items: ", "Items Deletion Failed: ",
     "UPDATE STKMaster SET Status = 'X'", "Failed to build vendor item Ids - Source Data not Found",
     "STKMaster", "Failed to build vendor item Ids - ERROR Reading STKMaster - "},
    {"AccountsPost", {.TxTp = "BEEACA"}, "POST", "TAccounts", "BEEACD, BEEACA",
     "Failed to Create Accounts: ", "Failed to Create Accounts: ",
     "UPDATE DEBMaster SET BEESInd = 'N'", "No Debtor Accounts Found to Create Accounts Payload.",
     "DEBMaster", "SQL Error Getting Accounts Data [DEBMaster]: "},
    {"AccountsDelete", {.TxTp = "BEEACD", .Account = "AC1"}, "DELETE", "TAccounts", "BEEACD, BEEACA",
     "Failed to Delete Accounts: ", "Failed to Delete Accounts: ",
     "DELETE FROM DEBMaster", "No Debtor Accounts Found to Create Accounts Payload.",
     "DEBMaster", "SQL Error Getting Accounts Data [DEBMaster]: "},
    {"InventoryPost", {.TxTp = "BEEINA"}, "POST", "TInventory", "BEEIND, BEEINA",
     "Failed to Generate Access Token for Inventory: ", "Inventory Create/Update Failed: ",
     "DELETE FROM STKMaster", "No Items Found to Create Inventory Payload.",
     "STKMaster", "SQL Error Getting Inventory Data [STKBalance]:"},
    {"InventoryDelete", {.TxTp = "BEEIND"}, "DELETE", "TInventory", "BEEIND, BEEINA",
     "Failed to Generate Access Token for Inventory: ", "Inventory Deletion Failed: ",
     "DELETE FROM STKMaster", "No Items Found to Create Inventory Payload.",
     "STKMaster", "SQL Error Getting Inventory Data [STKBalance]:"},
    {"PricesPut", {.TxTp = "BEEPRA"}, "PUT", "TPrices", "BEEPRD, BEEPRA",
     "Failed to Generate Access Token for Prices: ", "Price PUT Failed: ",
     "DELETE FROM STKPrice", "No Items Found to Create Price Payload.",
     "STKPrice", "SQL Error Getting Prices [STKPrice]:"},
    {"PricesDelete", {.TxTp = "BEEPRD"}, "DELETE", "TPrices", "BEEPRD, BEEPRA",
     "Failed to Generate Access Token for Prices: ", "Price Delete Failed: ",
     "DELETE FROM SysPrices", "No Price Codes Found to Create Price Payload.",
     "SysPrices", "SQL Error Getting Price Codes [SysPrices]:"},
    {"InclusionPost", {.TxTp = "BEEPIA"}, "POST", "TProductAssortIncl", "BEEPID, BEEPIA",
     "Failed to Generate Access Token for Product Assortment Inclusion: ", "Product Assortment Inclusion Creation Failed: ",
     "UPDATE STKMaster SET IsEnabled = 'N'", "No Items Linked Found for Product Assortment Inclusive.",
     "STKMaster", "SQL ERROR Getting Product Assortment Inclusive Data [STKMaster]:"},
    {"InclusionDelete", {.TxTp = "BEEPID"}, "DELETE", "TProductAssortIncl", "BEEPID, BEEPIA",
     "Failed to Generate Access Token for Product Assortment Inclusion: ", "Product Assortment Inclusion Deletion Failed: ",
     "DELETE FROM STKMaster", "No Items Linked Found for Product Assortment Inclusive.",
     "STKMaster", "SQL ERROR Getting Product Assortment Inclusive Data [STKMaster]:"},
    {"UnavailablePost", {.TxTp = "BEEPUA"}, "POST", "TProductAssortUnav", "BEEPUD, BEEPUA",
     "Failed to Generate Access Token for Product Assortment Unavailable: ", "Product Assortment Unavailable Creation Failed: ",
     "UPDATE STKMaster SET AlcoholVolume = 0", "GetSourceData - No alcoholic beverages found",
     "DEBMaster", "GetSourceData - SQL ERROR reading object \"DEBMaster\": "},
    {"UnavailableDelete", {.TxTp = "BEEPUD"}, "DELETE", "TProductAssortUnav", "BEEPUD, BEEPUA",
     "Failed to Generate Access Token for Product Assortment Unavailable: ", "Product Assortment Unavailable Deletion Failed: ",
     "UPDATE DEBMaster SET LicenseNo = 'L1'", "GetSourceData - No none liquor licenced accounts available.",
     "STKMaster", "GetSourceData - SQL ERROR Getting reading object \"STKMaster\":"},
    {"WindowsPost", {.TxTp = "BEEDWA", .Text1 = "YYYYYYY"}, "POST", "TDeliveryWindow", "BEEDWD, BEEDWA",
     "Failed to Create/Delete Delivery Windows: ", "Failed to Create Delivery Windows: ",
     "", "", "", ""},
    {"WindowsDelete", {.TxTp = "BEEDWD", .DocNo = "20260114"}, "DELETE", "TDeliveryWindow", "BEEDWD, BEEDWA",
     "Failed to Create/Delete Delivery Windows: ", "Failed to Delete Delivery Windows: ",
     "", "", "", ""},
};
// clang-format on

class CatalogueFailureFixture : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // A skip in the base SetUp() only returns from that function, so it is tested again before the
    // store is used.
    if (IsSkipped()) return;
    VatRateList = {{"S", "Standard", 15, "", ""}};
    // One set of rows has to satisfy every publisher: the item is an enabled beverage with
    // alcohol, its price code RET is in both STKPrice and SysPrices, and the debtor has BEESInd Y
    // and no licence number. Several of the emptied statements in the table work by undoing just
    // one of these values.
    Store(
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, BeverageItem, IsEnabled, "
        "AlcoholVolume, ContainerID, PackageID, FriendlyName, VATCode, LastCostExcl, CostDecimal, SellDecimal) "
        "VALUES ('A', '01', 'S1', '', 'N', 'A', 'Y', 'Y', 5, 'C1', 'P1', 'Lager', 'S', 1, 2, 2);"
        "INSERT INTO STKUOMContainer (CO, ContainerID, Name) VALUES ('A', 'C1', 'Bottle');"
        "INSERT INTO STKUOMPackage (CO, PackageID, Name) VALUES ('A', 'P1', 'Case');"
        "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl) VALUES ('A', '01', 'S1', '', "
        "'RET', 9);"
        "INSERT INTO SysPrices (CO, PriceCode) VALUES ('A', 'RET');"
        "INSERT INTO DEBMaster (CO, Branch, Account, BEESInd, CreateDate, CreateTime) VALUES "
        "('A', '01', 'AC1', 'Y', '2026/01/02', '10:00:00');");
  }

  // Left to the suites because GetParam() comes from a different base class in each of them.
  virtual const PublisherCase& Case() const = 0;
  StoredTrigger RunCase() { return Run(Case().trigger); }

  // A failed row: its text, the API fields as they were, the log line.
  void ExpectFailed(const StoredTrigger& t, const std::string& text, bool prefix = false) {
    EXPECT_EQ(t.Status, "2");
    // A prefix is enough where the text ends in a SQL statement or an engine's own error, which
    // the table cannot spell out.
    if (prefix)
      EXPECT_TRUE(StartsWith(t.ReturnMsg, text)) << t.ReturnMsg;
    else
      EXPECT_EQ(t.ReturnMsg, text);
    // AddTrigger() put this text there, so finding it again shows that a failure leaves the field
    // alone, even after the platform has answered with an error.
    EXPECT_EQ(t.APIResponse, "earlier response");
    bool logged = false;  // as an error, by the publisher
    // Row text and log line may part after a common start, hence the cut at 36 characters. For
    // ItemsPut without rows that start is "Failed to load BEES item information", exactly 36 long;
    // the row goes on with the query, the log with "Source Data not Found".
    for (const std::string& line : fe.lines)
      logged = logged || (StartsWith(line, "! <- ") && line.find(t.ReturnMsg.substr(0, 36)) != std::string::npos);
    EXPECT_TRUE(logged) << t.ReturnMsg;
  }
};

// What reads no database: on the embedded engine.
class CatalogueFailureTest : public CatalogueFailureFixture, public ::testing::WithParamInterface<PublisherCase> {
 protected:
  const PublisherCase& Case() const override { return GetParam(); }
};

// What depends on the store's rows: on both engines.
class CatalogueDatabaseTest : public EngineCaseTest<CatalogueFailureFixture, PublisherCase> {
 protected:
  const PublisherCase& Case() const override { return GetParam(); }
};

// The control for the other tests: were the seeded rows incomplete, the failures elsewhere could
// come from the seed and not from the fault.
TEST_P(CatalogueDatabaseTest, SucceedsWithTheData) {
  StoredTrigger t = RunCase();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Sent(GetParam().method).size(), 1u);
}

TEST_P(CatalogueFailureTest, TokenRefused) {
  server.Set("POST", PlatformServer::kTokenPath, {401, "{}"});
  ExpectFailed(RunCase(), std::string(GetParam().token_failure) +
                              "HTTP Error generating bearer token: 401 - HTTP/1.1 401 Unauthorized");
  // The token request alone: no second try, and no send without a token.
  EXPECT_EQ(server.Journal().size(), 1u);
}

TEST_P(CatalogueFailureTest, SendRefused) {
  const PublisherCase& c = GetParam();
  server.Set(c.method, kIngestion, {500, "{}"});
  // The delete texts carry an extra word: ItemsDelete gives "Items Deletion Failed: Error:
  // HTTP/1.1 500 Internal Server Error", ItemsPut "Items Creation Failed: HTTP/1.1 500 Internal
  // Server Error".
  const bool is_delete = std::string(c.method) == "DELETE";
  ExpectFailed(RunCase(),
               std::string(c.send_failure) + (is_delete ? "Error: " : "") + "HTTP/1.1 500 Internal Server Error");
  // A refused send is not repeated within the pass.
  EXPECT_EQ(Sent(c.method).size(), 1u);
}

// The publishers that read the store database.
class CatalogueSourceTest : public CatalogueDatabaseTest {};

TEST_P(CatalogueSourceTest, NoSourceRows) {
  const PublisherCase& c = GetParam();
  Store(c.emptied);
  ExpectFailed(RunCase(), c.not_found, true);
  // Source rows are read before the token is fetched, so a run with nothing to send makes no
  // request at all.
  EXPECT_TRUE(server.Journal().empty());
}

TEST_P(CatalogueSourceTest, SourceUnreadable) {
  const PublisherCase& c = GetParam();
  Store(std::string("DROP TABLE ") + c.dropped);
  ExpectFailed(RunCase(), c.read_error, true);
  EXPECT_TRUE(server.Journal().empty());
}

TEST_P(CatalogueFailureTest, CodeInTheWrongCase) {
  const PublisherCase& c = GetParam();
  CatalogueTrigger trigger = c.trigger;
  trigger.TxTp = LowerCase(trigger.TxTp);
  StoredTrigger t = Run(trigger);
  // For ItemsPut this is "[beeita] - Transaction Type not served by TBEESItem (BEEITD, BEEITA)":
  // the row does reach the publisher, which compares the code exactly and lists the two it serves.
  ExpectFailed(t, "[" + trigger.TxTp + "] - Transaction Type not served by " + c.publisher + " (" + c.codes + ")");
  // The row is refused before a payload is stored, so the request text from AddTrigger() stands.
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_TRUE(server.Journal().empty());
}

// A database fault anywhere in the row's work: a statement error fails the
// row with a reason, an outage leaves it open; no row reads "9" unsent, and a
// clean pass afterwards finishes it. On the server the representative kinds.
TEST_P(CatalogueDatabaseTest, DatabaseFaultsNeverClaimAnUnsentRow) {
  for (const NamedFault& fault : FaultKinds()) {
    SCOPED_TRACE(fault.name);
    int64_t id = 0;
    SweepDatabaseFaults(
        [&] {
          // The run before may have ended in an outage, and the setup needs an open connection to
          // write its row.
          ReconnectClosed();
          // Without this, a row left open by the run before would be processed too and its send
          // counted here.
          Store("DELETE FROM SvrTrig");
          server.ClearJournal();
          // The id is shared by reference with the check, which reads back the row of this run.
          id = AddTrigger(GetParam().trigger);
        },
        [] { ProcessLocalTriggers(); },
        [&](int64_t n) {
          SCOPED_TRACE("call " + std::to_string(n));
          ReconnectClosed();
          StoredTrigger t = ReadTrigger(StoreDB(), id);
          // Status 9 must be backed by exactly one send in this run's journal: none would be a
          // false claim, two a duplicate.
          if (t.Status == "9") {
            EXPECT_EQ(Sent(GetParam().method).size(), 1u);
          }
          if (t.Status == "2") {
            // An outage says nothing about the row itself, so it must leave the row open for a
            // later pass and not mark it failed.
            EXPECT_FALSE(IsOutagePlan(fault.plan)) << t.ReturnMsg;
            EXPECT_FALSE(Trim(t.ReturnMsg).empty());
          }
          // The fault is over by now, so a second pass has to finish the row. Sends are not
          // counted here, because the interrupted pass may have sent before it broke off.
          if (t.Status == "0") {
            ProcessLocalTriggers();
            EXPECT_EQ(ReadTrigger(StoreDB(), id).Status, "9");
          }
        },
        200, fault.plan);
  }
}

// Whichever request fails, the row says which and claims nothing unanswered.
TEST_P(CatalogueFailureTest, TransportFaultsFailTheRow) {
  const PublisherCase& c = GetParam();
  int64_t id = 0;
  const int64_t runs = SweepTransportFaults(
      bees::TransportError::kReset,
      [&] {
        Store("DELETE FROM SvrTrig");
        server.ClearJournal();
        id = AddTrigger(c.trigger);
      },
      [] { ProcessLocalTriggers(); },
      [&](int64_t n) {
        StoredTrigger t = ReadTrigger(StoreDB(), id);
        SCOPED_TRACE("request " + std::to_string(n) + ": " + t.ReturnMsg);
        // Request 1 fetches the token and request 2 sends the payload. With n at 3 there is no
        // third request to break, so the run succeeds and the sweep ends.
        if (n <= 2) {
          EXPECT_EQ(t.Status, "2");
          EXPECT_TRUE(StartsWith(t.ReturnMsg, n == 1 ? c.token_failure : c.send_failure));
        } else {
          EXPECT_EQ(t.Status, "9");
        }
      });
  // Two faulted runs and the undisturbed one; a publisher that made a further request would raise
  // the count.
  EXPECT_EQ(runs, 3);
}

// GoogleTest wants these names unique and free of spaces and punctuation, which the name column of
// the table must respect.
std::string CaseName(const ::testing::TestParamInfo<PublisherCase>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Publishers, CatalogueFailureTest, ::testing::ValuesIn(kPublishers), CaseName);
INSTANTIATE_TEST_SUITE_P(Publishers, CatalogueDatabaseTest, OnBothEngines(kPublishers), EngineCaseName());

// Leaves out the two delivery window entries, which read no source table, so twelve of the
// fourteen publishers remain.
std::vector<PublisherCase> WithSource() {
  std::vector<PublisherCase> cases;
  for (const PublisherCase& c : kPublishers)
    if (*c.emptied) cases.push_back(c);
  return cases;
}

// The suite inherits Case() from CatalogueDatabaseTest, but the parent's TEST_P tests are not
// repeated under it.
INSTANTIATE_TEST_SUITE_P(Publishers, CatalogueSourceTest, CasesOnBothEngines(::testing::ValuesIn(WithSource())),
                         EngineCaseName());

}  // namespace
}  // namespace tarvo::test
