// Shared fixture of the catalogue publisher tests: the trigger pass fixture
// (company "A", branch "01" on the databases of DatabaseEngine, embedded
// unless a test says; fake clock at 2026/01/13 14:05:09, a Tuesday) with
// the catalogue publishers registered, the test platform as
// SYS 199..202, the login's shared branches at "01", a fixed time zone two
// hours ahead of UTC, and helpers to run one trigger row through the real
// store pass and read what reached the platform.
//
// A test of CatalogueSiteTest<Fixture> also runs on a site whose stock lives in
// branch S2 and debtors in D2, shared with 01 through SysBRShare: there
// every Store() puts the stock, debtor and order rows it gave branch 01
// where that site keeps them, and branch 01 keeps only an item and a debtor
// "OLD", which no publisher may send.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bees/json_text.h"
#include "bees/register.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

// TZ for a scope (POSIX form, no zone files needed).
class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* tz) {
    const char* old = getenv("TZ");
    if (old) saved_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~FixedTimeZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

struct CatalogueTrigger {
  std::string TxTp;
  std::string StockCode = "";
  std::string LinkCode = "";
  std::string Account = "";
  std::string PriceCode = "";
  std::string DocNo = "";
  std::string Text1 = "", Text2 = "", Text3 = "";
  std::string Branch = "01";
};

class CatalogueTest : public TriggerPassTest {
 protected:
  static constexpr const char* kIngestion = PlatformServer::kIngestionPath;

  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    bees::RegisterCataloguePublishers();
    ModuleParams.Set("SYS", 199, server.BaseURL());
    ModuleParams.Set("SYS", 200, kClientId);
    ModuleParams.Set("SYS", 201, kClientSecret);
    ModuleParams.Set("SYS", 202, kCountry);
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
    SessionContext.SHSTK = SessionContext.SHDEB = SessionContext.SHCRD = "01";
    if (SharedSite()) ShareBranches();
  }

  // The site shares its stock (S2) and debtors (D2); CatalogueSiteTest's parameter.
  virtual bool SharedSite() const { return false; }

  void Store(const std::string& sql) const {
    Exec(store_db, sql);
    if (SharedSite()) MoveToSharedBranches();
  }

  // Takes table away (on a sharing site too, without moving rows).
  void DropTable(const std::string& table) {
    Exec(store_db, "DROP TABLE " + table);
    dropped_.push_back(table);
  }

  // What every read of a sharing site takes: the branches of SysBRShare,
  // read by the login's own routine.
  void ShareBranches() {
    Exec(store_db,
         "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
         "  VALUES ('A', '01', 'S2', '01', 'D2', '01', '01', '01');"
         "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, BeverageItem, IsEnabled, "
         "  AlcoholVolume, ContainerID, PackageID) VALUES ('A', '01', 'OLD', '', 'N', 'A', 'Y', 'Y', 5, 'C1', 'P1');"
         "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl, Incl) "
         "  VALUES ('A', '01', 'OLD', '', 'RET', 100, 115);"
         "INSERT INTO DEBMaster (CO, Branch, Account, BEESInd, LicenseNo) VALUES ('A', '01', 'OLD', 'Y', '')");
    ASSERT_TRUE(sli_SharedBranches());
    ASSERT_EQ(SessionContext.SHSTK + SessionContext.SHDEB, "S2D2");
  }

  // Branch 01's rows where the sharing site keeps them, but for the old ones.
  void MoveToSharedBranches() const {
    std::string sql;
    auto move = [&](const std::string& table, const char* branch, const char* kept) {
      if (std::find(dropped_.begin(), dropped_.end(), table) != dropped_.end()) return;
      sql += "UPDATE " + table + " SET Branch = '" + branch + "' WHERE Branch = '01'" + kept + ";";
    };
    for (const char* table : {"STKMaster", "STKBalance", "STKKitMaster", "STKPrice"})
      move(table, "S2", " AND StockCode <> 'OLD'");
    move("DEBMaster", "D2", " AND Account <> 'OLD'");
    for (const char* table : {"ORDHeader", "ORDDetails"}) move(table, "D2", "");
    Exec(store_db, sql);
  }

  std::vector<std::string> dropped_;  // tables DropTable took away

  int64_t AddTrigger(const CatalogueTrigger& t) {
    TriggerRow row;
    row.TxTp = t.TxTp;
    row.StockCode = t.StockCode;
    row.LinkCode = t.LinkCode;
    row.Account = t.Account;
    row.DocNo = t.DocNo;
    row.Text1 = t.Text1;
    row.Branch = t.Branch;
    row.ReturnMsg = "earlier text";
    row.APIRequest = "earlier request";
    row.APIResponse = "earlier response";
    const int64_t id = InsertTrigger(StoreDB(), row);
    Store("UPDATE SvrTrig SET PriceCode = " + QuotedStr(t.PriceCode) + ", Text2 = " + QuotedStr(t.Text2) +
          ", Text3 = " + QuotedStr(t.Text3) + " WHERE RecID = " + IntToStr(id));
    return id;
  }

  StoredTrigger Run(const CatalogueTrigger& t) {
    const int64_t id = AddTrigger(t);
    ProcessLocalTriggers();
    return ReadTrigger(StoreDB(), id);
  }

  // The ingestion requests of method.
  std::vector<PlatformRequest> Sent(const std::string& method) const { return server.Requests(method, kIngestion); }
  // The one ingestion request of method (a test failure when there are more or fewer).
  PlatformRequest SentOnce(const std::string& method) const {
    std::vector<PlatformRequest> sent = Sent(method);
    EXPECT_EQ(sent.size(), 1u) << method;
    return sent.empty() ? PlatformRequest{} : sent[0];
  }

  // Checks the send: envelope, headers, trace in the row, the payload in
  // APIRequest and the reply in APIResponse; returns the payload.
  static bees::Json CheckPublished(const PlatformRequest& r, const StoredTrigger& t, const std::string& entity,
                                   const std::string& version, const std::string& trace_prefix) {
    EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
    const bees::Json envelope = r.Json();
    EXPECT_EQ(envelope.value("entity", ""), entity);
    EXPECT_EQ(envelope.value("version", ""), version);
    EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + PlatformServer::kToken);
    EXPECT_EQ(r.Header("Country"), kCountry);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    const std::string trace = r.Header("RequestTraceId");
    EXPECT_EQ(trace.substr(0, trace_prefix.size()), trace_prefix);
    EXPECT_EQ(trace.size(), trace_prefix.size() + 32);
    EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + trace);
    EXPECT_EQ(t.APIRequest, envelope.value("payload", ""));
    EXPECT_EQ(t.APIResponse, "{\"status\":\"ACCEPTED\"}");
    return r.Payload();
  }

  FixedTimeZone tz{"SAST-2"};
  PlatformEnv env;
  PlatformServer server;
};

// Where a test of CatalogueSiteTest runs: the store's own branch, or shared.
struct CatalogueSite {
  const char* name;
  bool shared;
};

inline void PrintTo(const CatalogueSite& site, std::ostream* os) { *os << site.name; }

// Each test on both engines on the store's own branch ("OwnBranch") and on
// the embedded engine shared ("SharedBranches"):
//   class MyTest : public CatalogueSiteTest<MyFixture> {};
//   INSTANTIATE_TEST_SUITE_P(Publishers, MyTest, OnBothSites(), EngineCaseName());
template <typename Fixture>
class CatalogueSiteTest : public EngineCaseTest<Fixture, CatalogueSite> {
 protected:
  bool SharedSite() const override { return EngineCaseTest<Fixture, CatalogueSite>::GetParam().shared; }
};

inline auto OnBothSites() {
  const CatalogueSite own{"OwnBranch", false}, shared{"SharedBranches", true};
  return CasesOnEngines(std::vector<CatalogueSite>{own, shared}, std::vector<CatalogueSite>{own});
}

}  // namespace tarvo::test
