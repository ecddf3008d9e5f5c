// The publisher frame and its send step, run through the real store pass
// against embedded databases and the test platform, with a small publisher of
// brand rows registered under the item publisher's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "bees/publisher.h"
#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/handlers.h"
#include "core/triggers/passes.h"
#include "core/triggers/trigger_record.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::bees {
namespace {

using test::PlatformReply;
using test::PlatformServer;

constexpr const char* kIngestion = PlatformServer::kIngestionPath;

// Kept outside the class because the registered factory creates the publisher, so a test holds no
// instance to ask. SetUp sets it back to zero.
int g_closed = 0;  // CloseQueries calls

// GetSourceData must run before BuildPayload, since rows_ is the only link between them: the first
// fills it and the second turns it into JSON.
class TTestBrands : public TBeesPublisher {
 protected:
  std::string Name() const override { return "TTestBrands"; }
  const std::vector<PublisherCode>& Codes() const override {
    // Each entry holds the transaction type, the operation name and two failure texts, the first
    // for the token step and the second for the upload. The list is static because Codes returns a
    // reference that must outlive the call.
    static const std::vector<PublisherCode> kCodes = {
        {"BEEITA", "CreateItems", {"Failed to Generate Access Token for Brands: ", "Brands Creation Failed: "}},
        {"BEEITD", "DeleteItems", {"Failed to Generate Access Token for Brands: ", "Brands Deletion Failed: "}},
    };
    return kCodes;
  }
  bool GetSourceData() override {
    std::string sql = "SELECT BrandID, BrandName FROM STKBrands" + StoreDB().dialect().NoLock() +
                      " WHERE CO = " + QuotedStr(LocalTrigger.CO) +
                      " AND BrandID = " + QuotedStr(LocalTrigger.StockCode);
    // The query text is already complete, so the callback ignores the dialect it is given. The two
    // texts tell a failed read from a read that finds no row, and the failure cases below check
    // both.
    return ReadSource([&sql](const db::Dialect&) { return sql; }, "ERROR Reading STKBrands - ",
                      "Brand not found: " + LocalTrigger.StockCode, rows_);
  }
  // The two codes send different shapes. For brand B1 a deletion gives {"brandIds":["B1"]}, while
  // a creation gives an array with one object for each row, holding brandId and brandName.
  bool BuildPayload(const PublisherCode& code, Json& payload) override {
    if (code.txtp == "BEEITD") {
      payload = Json::object();
      // Setting the array before the loop keeps brandIds present as an empty array even when there
      // are no rows.
      payload["brandIds"] = Json::array();
      for (size_t i = 0; i < rows_.RowCount(); ++i) payload["brandIds"].push_back(rows_.Get(i, "BrandID").AsString());
      return true;
    }
    payload = Json::array();
    for (size_t i = 0; i < rows_.RowCount(); ++i) {
      Json brand = Json::object();
      brand["brandId"] = rows_.Get(i, "BrandID").AsString();
      brand["brandName"] = rows_.Get(i, "BrandName").AsString();
      payload.push_back(brand);
    }
    return true;
  }
  void CloseQueries() override { ++g_closed; }

 private:
  db::ResultSet rows_;
};

class PublisherFrameTest : public test::TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it touches the store.
    if (IsSkipped()) return;
    // The factory builds a new TTestBrands on each call, so rows_ does not carry over from one
    // instance to another.
    RegisterPublisher("TBEESItem", [] { return std::make_unique<TTestBrands>(); });
    UseServer(server);
    ModuleParams.Set("SYS", 200, test::kClientId);
    ModuleParams.Set("SYS", 201, test::kClientSecret);
    ModuleParams.Set("SYS", 202, test::kCountry);
    StoreDB().ExecuteBatch("INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A', 'B1', 'Caf\xc3\xa9 \"Blue\"')");
    g_closed = 0;
  }

  void UseServer(const PlatformServer& s) { ModuleParams.Set("SYS", 199, s.BaseURL()); }

  // The three "earlier" texts let a test tell a field the pass has written from one it has left
  // alone.
  int64_t AddTrigger(const std::string& txtp, const std::string& brand = "B1") {
    test::TriggerRow row;
    row.TxTp = txtp;
    row.StockCode = brand;
    row.ReturnMsg = "earlier text";
    row.APIRequest = "earlier request";
    row.APIResponse = "earlier response";
    return test::InsertTrigger(StoreDB(), row);
  }

  // Inserts one row, runs the whole store pass and reads the same row back by its id, so the
  // checks see what was stored and not what was in memory.
  test::StoredTrigger RunOne(const std::string& txtp, const std::string& brand = "B1") {
    int64_t id = AddTrigger(txtp, brand);
    ProcessLocalTriggers();
    return test::ReadTrigger(StoreDB(), id);
  }

  test::PlatformEnv env;
  PlatformServer server;
};

TEST_F(PublisherFrameTest, SuccessKeepsTraceRequestAndReply) {
  server.Set("PUT", kIngestion, {200, "{\"accepted\":1}"});
  test::StoredTrigger t = RunOne("BEEITA");
  EXPECT_EQ(t.Status, "9");
  auto puts = server.Requests("PUT", kIngestion);
  // This has to be an ASSERT, because the lines below index puts[0].
  ASSERT_EQ(puts.size(), 1u);
  std::string trace = puts[0].Header("RequestTraceId");
  // The first 13 characters are the fixed part of the trace id. The rest is taken from the request
  // itself, so the row must carry the very id that the platform received.
  EXPECT_EQ(trace.substr(0, 13), "items-put-v2-");
  EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + trace);
  EXPECT_EQ(t.APIRequest, R"([{"brandId":"B1","brandName":"Caf\u00e9 \"Blue\""}])");
  EXPECT_EQ(t.APIResponse, "{\"accepted\":1}");
  EXPECT_EQ(g_closed, 1);
  // The settings of SYS 199..202 reached the platform.
  auto tokens = server.Requests("POST", PlatformServer::kTokenPath);
  ASSERT_EQ(tokens.size(), 1u);
  // The form body is percent-encoded. Left raw, the & and = inside the client secret would split
  // it into further fields.
  EXPECT_EQ(tokens[0].body, "client_id=client%207&client_secret=s3cr%26t%3DZq9%22x");
  EXPECT_EQ(puts[0].Header("Country"), "ZA");
  EXPECT_EQ(puts[0].Header("Authorization"), std::string("Bearer ") + PlatformServer::kToken);
  EXPECT_TRUE(fe.Logged("Processing BEES Product Changes : [BEEITA]"));
}

TEST_F(PublisherFrameTest, SettingsAreReadAtEverySend) {
  PlatformServer other;
  // This first run gives any cached address or country the chance to stick. The settings then
  // change, and the second run must use the new ones.
  RunOne("BEEITD");
  UseServer(other);
  ModuleParams.Set("SYS", 202, "BR");
  test::StoredTrigger t = RunOne("BEEITD");
  EXPECT_EQ(t.Status, "9");
  // Still one request: the second deletion went to the other server and not to this one.
  EXPECT_EQ(server.Requests("DELETE", kIngestion).size(), 1u);
  auto deletes = other.Requests("DELETE", kIngestion);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].Header("Country"), "BR");
  EXPECT_EQ(deletes[0].Payload(), Json::parse(R"({"brandIds":["B1"]})"));
  EXPECT_EQ(t.APIRequest, R"({"brandIds":["B1"]})");
}

struct FailureCase {
  const char* name;
  const char* txtp;
  const char* brand;
  // A plain function pointer, so the lambdas in the table cannot capture. They work on the server
  // passed in or on globals such as ModuleParams and StoreDB(). Null means nothing to arrange.
  void (*arrange)(PlatformServer&);
  const char* text;  // ReturnMsg, or its start when prefix
  bool prefix;
  size_t requests;  // what reached the platform
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes in through WithParamInterface because the fixture is already a test class.
// TestWithParam would bring in a second Test base.
class PublisherFailureTest : public PublisherFrameTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PublisherFailureTest, FailsWithItsTextAndKeepsTheApiFields) {
  const FailureCase& c = GetParam();
  // Runs after SetUp, so a case can override a setting or drop the table that SetUp has just
  // prepared.
  if (c.arrange) c.arrange(server);
  test::StoredTrigger t = RunOne(c.txtp, c.brand);
  EXPECT_EQ(t.Status, "2");
  if (c.prefix)
    EXPECT_EQ(t.ReturnMsg.substr(0, std::string(c.text).size()), c.text) << t.ReturnMsg;
  else
    EXPECT_EQ(t.ReturnMsg, c.text);
  // Holds even when the upload was sent and refused: the request and reply fields are replaced
  // only on success.
  EXPECT_EQ(t.APIRequest, "earlier request");
  EXPECT_EQ(t.APIResponse, "earlier response");
  // The count shows how far the row got: 0 means it stopped before the token request, 1 at the
  // token, and 2 means the upload was sent as well.
  EXPECT_EQ(server.Journal().size(), c.requests);
  EXPECT_TRUE(fe.Logged(t.ReturnMsg)) << t.ReturnMsg;
}

// Cases marked as prefix end in text that the table does not fix, such as the database's own
// message after "ERROR Reading STKBrands - ". The others must match in full.
const FailureCase kFailureCases[] = {
    {"TokenRefused", "BEEITA", "B1",
     [](PlatformServer& s) {
       s.Set("POST", PlatformServer::kTokenPath, {401, "{}"});
     },
     "Failed to Generate Access Token for Brands: HTTP Error generating bearer token: 401 - HTTP/1.1 401 Unauthorized",
     false, 1},
    {"NoRootAddress", "BEEITA", "B1", [](PlatformServer&) { ModuleParams.Set("SYS", 199, ""); },
     "Failed to Generate Access Token for Brands: HTTP Error generating bearer token: -1 - ", true, 0},
    {"CreateRefused", "BEEITA", "B1",
     [](PlatformServer& s) {
       s.Set("PUT", kIngestion, {500, ""});
     },
     "Brands Creation Failed: HTTP/1.1 500 Internal Server Error", false, 2},
    {"DeleteOutsideItsSet", "BEEITD", "B1",
     [](PlatformServer& s) {
       // A 201 is a 2xx status, yet a deletion does not accept it, so success is judged by the
       // operation's own set of codes.
       s.Set("DELETE", kIngestion, {201, "{}"});
     },
     "Brands Deletion Failed: HTTP Error: 201 - HTTP/1.1 201 Created", false, 2},
    {"SourceMissing", "BEEITA", "B9", nullptr, "Brand not found: B9", false, 0},
    {"SourceUnreadable", "BEEITA", "B1", [](PlatformServer&) { StoreDB().ExecuteBatch("DROP TABLE STKBrands"); },
     "ERROR Reading STKBrands - ", true, 0},
    {"CodeInWrongCase", "beeita", "B1", nullptr,
     "[beeita] - Transaction Type not served by TTestBrands (BEEITA, BEEITD)", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Failures, PublisherFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

// Every text the run leaves behind: trigger rows, log, messages, files.
std::string EverythingWritten(db::Connection& store, const test::RecordingFrontEnd& fe, const std::string& folder) {
  std::string all;
  db::ResultSet rows = store.Query("SELECT * FROM SvrTrig");
  // The line break after each value keeps two neighbouring values from joining into a match that
  // neither holds.
  for (size_t r = 0; r < rows.RowCount(); ++r)
    for (size_t c = 0; c < rows.ColumnCount(); ++c) all += rows.Get(r, c).AsString() + "\n";
  for (const auto& l : fe.lines) all += l + "\n";
  for (const auto& m : fe.messages) all += m + "\n";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Database files are left out here; the trigger rows have already been read through the query
    // above.
    if (!entry.is_regular_file() || entry.path().extension() == ".db") continue;
    std::stringstream text;
    // An empty file sets the fail bit on the stream. That does no harm, as each entry gets a new
    // stream and str() then gives an empty text.
    text << std::ifstream(entry.path()).rdbuf();
    all += text.str();
  }
  return all;
}

TEST_F(PublisherFrameTest, SecretsNeverReachRowsLogOrFiles) {
  // The platform echoes the secret in raw and form-encoded shape, together with the token, so the
  // reply itself tries to carry them into the stored response and the error text.
  std::string echo = std::string("{\"secret\":\"") + test::kClientSecret + "\",\"form\":\"s3cr%26t%3DZq9%22x\"," +
                     "\"token\":\"" + PlatformServer::kToken + "\"}";
  server.Set("PUT", kIngestion, {200, echo});
  server.Once("DELETE", kIngestion, {403, echo});
  AddTrigger("BEEITA");
  AddTrigger("BEEITD");
  ProcessLocalTriggers();
  // One row must succeed and one must fail. Without these two checks the search below could pass
  // with one of the paths never taken.
  ASSERT_EQ(test::TriggersWithStatus(StoreDB(), "9").size(), 1u);
  ASSERT_EQ(test::TriggersWithStatus(StoreDB(), "2").size(), 1u);
  std::string all = EverythingWritten(StoreDB(), fe, dir.path());
  // Both shapes of the secret begin with these four characters, so one search covers the raw and
  // the encoded text.
  EXPECT_EQ(all.find("s3cr"), std::string::npos) << all;
  EXPECT_EQ(all.find(PlatformServer::kToken), std::string::npos) << all;
}

struct SweepCase {
  const char* name;
  TransportError kind;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class PublisherTransportSweepTest : public PublisherFrameTest, public ::testing::WithParamInterface<SweepCase> {};

// Whichever request fails, the row says so and claims nothing that was not
// answered.
TEST_P(PublisherTransportSweepTest, EveryFailedRequestFailsTheRow) {
  // Shared by the lambdas below: the first stores the id of the new row and the last reads that
  // row back.
  int64_t id = 0;
  int64_t runs = test::SweepTransportFaults(
      GetParam().kind,
      [&] {
        // Each run starts with an empty trigger table and journal, so the row and the request
        // counts belong to that run alone.
        StoreDB().ExecuteBatch("DELETE FROM SvrTrig");
        server.ClearJournal();
        id = AddTrigger("BEEITA");
      },
      [&] { ProcessLocalTriggers(); },
      [&](int64_t n) {
        test::StoredTrigger t = test::ReadTrigger(StoreDB(), id);
        SCOPED_TRACE("request " + std::to_string(n) + ": " + t.ReturnMsg);
        // A row makes two requests, the token and then the upload. With n at 1 or 2 that request
        // fails; at 3 there is none left to fail, so the row succeeds.
        std::string expected = n == 1   ? "Failed to Generate Access Token for Brands: "
                               : n == 2 ? "Brands Creation Failed: "
                                        : "Processed Successfully. Trace #Id:items-put-v2-";
        EXPECT_EQ(t.ReturnMsg.substr(0, expected.size()), expected);
        if (n <= 2) {
          EXPECT_EQ(t.Status, "2");
          EXPECT_EQ(t.APIRequest, "earlier request");
        } else {
          EXPECT_EQ(t.Status, "9");
          EXPECT_EQ(server.Requests("PUT", kIngestion).size(), 1u);
        }
      });
  // Two runs with a fault and one without. A publisher that made one more request per row would
  // change this number.
  EXPECT_EQ(runs, 3);
}

const SweepCase kSweepCases[] = {
    {"TimeOut", TransportError::kTimeout},
    {"Refused", TransportError::kRefused},
    {"Reset", TransportError::kReset},
    {"Tls", TransportError::kTls},
};

INSTANTIATE_TEST_SUITE_P(Faults, PublisherTransportSweepTest, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& i) { return std::string(i.param.name); });

// A database fault anywhere in the row's work: a statement error may fail the
// row with its reason, a lost link leaves it open; no row reads "9" without
// its upload.
TEST_F(PublisherFrameTest, DatabaseFaultsNeverClaimAnUnsentRow) {
  for (bool lost : {false, true}) {
    // Moves the fault one database call further each time, until the pass finishes before reaching
    // it.
    for (int64_t n = 1;; ++n) {
      SCOPED_TRACE(std::string(lost ? "lost link" : "statement error") + " at call " + std::to_string(n));
      // Disarmed first, so that the clean-up and the insert below cannot hit a fault. Arming comes
      // after them, which makes the pass's own first call number 1.
      db::FaultInjector::Disarm();
      StoreDB().ExecuteBatch("DELETE FROM SvrTrig");
      server.ClearJournal();
      int64_t id = AddTrigger("BEEITA");
      if (lost)
        db::FaultInjector::ArmLostConnection(n);
      else
        db::FaultInjector::Arm(n);
      ProcessLocalTriggers();
      // Read straight after the pass, before ReadTrigger makes a database call of its own. False
      // means the pass needed fewer than n calls and ran without a fault.
      bool fired = db::FaultInjector::Calls() >= n;
      db::FaultInjector::Disarm();
      test::StoredTrigger t = test::ReadTrigger(StoreDB(), id);
      bool sent = server.Requests("PUT", kIngestion).size() == 1;
      // Checked in one direction only: a fault after the upload can leave a row that was sent but
      // does not read "9".
      if (t.Status == "9") {
        EXPECT_TRUE(sent);
      }
      if (t.Status == "2") {
        // A lost link must not mark the row as failed; only a statement error may, and then with a
        // reason that is not blank.
        EXPECT_FALSE(lost) << t.ReturnMsg;
        EXPECT_FALSE(Trim(t.ReturnMsg).empty());
        EXPECT_EQ(t.APIRequest, "earlier request");
      }
      // The run without a fault must succeed, which shows that the earlier results came from the
      // faults and not from the setup. It also ends the sweep.
      if (!fired) {
        EXPECT_EQ(t.Status, "9");
        break;
      }
      // Stops the otherwise endless loop if the pass keeps making more calls than n.
      ASSERT_LT(n, 100);
    }
  }
}

}  // namespace
}  // namespace tarvo::bees
