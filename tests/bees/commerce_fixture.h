// Shared fixture of the commerce publisher tests: the real store pass on the
// databases of DatabaseEngine (embedded unless a test says), the commerce publishers registered, the HTTPS test
// platform as SYS 199 with the test credentials, the login of company "A",
// branch "01" with debtor branch "D1", and the local time zone fixed at
// UTC+2 ("SAST-2", no daylight saving) for the length of the test.
//
// The site of a test (Site): the store's own branches, as above (its stock
// under 01), shared branches (CommerceTest::ShareBranches), or those shared
// branches drawn on by a second store too (CommerceTest::AddOtherStore). A
// fixture's tests run on every site and engine as TEST_P of a
// SiteTest<Fixture>, its case tables as a SiteCaseTest<Fixture, Case>:
//
//   INSTANTIATE_TEST_SUITE_P(Mine, MyTest, test::EverySite(), test::SiteParamName);
//   INSTANTIATE_TEST_SUITE_P(Mine, MyCases, test::OnEverySite(kCases), test::SiteCaseName());
//
// (EverySiteWithTwoStores(): the site of two stores too.)
//
// The fixture seeds the own site's rows; on the shared site they are moved
// where such a site keeps them after its SetUp.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bees/json_text.h"
#include "bees/register.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/triggers/passes.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

// Sets TZ until the end of the scope.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* old = getenv("TZ");
    if (old) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> saved_;
};

class CommerceTest : public TriggerPassTest {
 protected:
  static constexpr const char* kIngestion = PlatformServer::kIngestionPath;

  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    bees::RegisterCommercePublishers();
    UseServer(server);
    ModuleParams.Set("SYS", 200, kClientId);
    ModuleParams.Set("SYS", 201, kClientSecret);
    ModuleParams.Set("SYS", 202, kCountry);
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
    SessionContext.SHDEB = "D1";
    SessionContext.UserCode = "SYSTEM";
    SessionContext.ComputerName = "STORE-PC";
  }

  // The shared site: the store's stock in branch S2 and its debtors in D2,
  // shared with its own branch 01 through SysBRShare and read by the login's
  // own routine. The items seeded under 01 move to S2, the debtors (with
  // their addresses and contacts) and the orders of D1 to D2; the combos stay
  // under 01, the store's own. Branch 01 keeps a stale row of item S1
  // (another container, no enabled beverage item) and of each debtor
  // (closed, not on the platform, another payment method); S2 keeps a copy of
  // each combo that an older version wrote there (another title and price,
  // with one line of item S1): no publisher may read them.
  void ShareBranches() {
    Store(
        "UPDATE STKMaster SET Branch = 'S2' WHERE Branch = '01';"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, ContainerID, Variant, BeverageItem, IsEnabled) "
        "  SELECT CO, '01', StockCode, LinkCode, 'OLD', Variant, 'N', 'N' FROM STKMaster "
        "  WHERE CO = 'A' AND Branch = 'S2' AND StockCode = 'S1' AND LinkCode = '';"
        "INSERT INTO STKUOMContainer (CO, ContainerID, Returnable, UnitOfMeasurement) VALUES ('A', 'OLD', 0, 'old');"
        "INSERT INTO STKComboHdr (CO, Branch, ComboNo, Description, FromDate, ToDate, MaxCust, DefSellExcl, SellExcl) "
        "  SELECT CO, 'S2', ComboNo, 'Stale combo', FromDate, ToDate, 9, 1, 1 FROM STKComboHdr WHERE Branch = '01';"
        "INSERT INTO STKComboDet (CO, Branch, ComboNo, StockCode, LinkCode, Quantity, SellExcl) "
        "  SELECT CO, 'S2', ComboNo, 'S1', '', 9, 1 FROM STKComboHdr WHERE Branch = '01';"
        "UPDATE DEBMaster SET Branch = 'D2' WHERE Branch = 'D1';"
        "UPDATE DEBMstAddresses SET Branch = 'D2' WHERE Branch = 'D1';"
        "UPDATE DEBContacts SET Branch = 'D2' WHERE Branch = 'D1';"
        "UPDATE ORDHeader SET Branch = 'D2' WHERE Branch = 'D1';"
        "UPDATE ORDDetails SET Branch = 'D2' WHERE Branch = 'D1';"
        "INSERT INTO DEBMaster (CO, Branch, Account, Name, Status, BEESInd, PayMthd, CreditLimit) "
        "  SELECT CO, '01', Account, 'Not this one', 'C', 'N', 'Stale', 0 FROM DEBMaster D "
        "  WHERE Branch = 'D2' AND NOT EXISTS (SELECT 1 FROM DEBMaster O "
        "    WHERE O.CO = D.CO AND O.Branch = '01' AND O.Account = D.Account);"
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '01', 'S2', '01', 'D2', '01', '01', '01')");
    ASSERT_TRUE(sli_SharedBranches());
    ASSERT_EQ(SessionContext.SHDEB + SessionContext.SHSTK, "D2S2");
    debtor_branch = "D2";
    stock_branch = "S2";
  }

  // The site of two stores, after ShareBranches: store 03 draws on S2 and D2
  // too (its SysBRShare row). A fixture adds the other store's rows.
  virtual void AddOtherStore() {
    Store(
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '03', 'S2', '03', 'D2', '03', '03', '03')");
    ASSERT_TRUE(sli_SharedBranches());
    ASSERT_EQ(SessionContext.SHDEB + SessionContext.SHSTK, "D2S2");
  }

  void UseServer(const PlatformServer& s) { ModuleParams.Set("SYS", 199, s.BaseURL()); }
  void Store(const std::string& sql) const { Exec(store_db, sql); }

  // A trigger row that already carries texts of an earlier run.
  static TriggerRow Trigger(const std::string& txtp) {
    TriggerRow row;
    row.TxTp = txtp;
    row.StockCode = row.DocNo = row.Account = "";
    row.ReturnMsg = "earlier text";
    row.APIRequest = "earlier request";
    row.APIResponse = "earlier response";
    return row;
  }

  StoredTrigger Run(const TriggerRow& row, const std::string& text2 = "") {
    int64_t id = InsertTrigger(StoreDB(), row);
    if (!text2.empty()) Store("UPDATE SvrTrig SET Text2 = '" + text2 + "' WHERE RecID = " + std::to_string(id));
    ProcessLocalTriggers();
    return ReadTrigger(StoreDB(), id);
  }

  // The one ingestion request of the run, checked for its method, headers
  // and envelope; the payload text is the row's APIRequest.
  PlatformRequest Sent(const std::string& method, const std::string& entity, const std::string& version,
                       const std::string& trace_prefix) {
    std::vector<PlatformRequest> sent = server.Requests(method, kIngestion);
    EXPECT_EQ(sent.size(), 1u) << method;
    EXPECT_EQ(server.Journal().size(), 2u) << "token and upload";
    if (sent.empty()) return {};
    const PlatformRequest& r = sent.back();
    EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + PlatformServer::kToken);
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("Country"), kCountry);
    EXPECT_EQ(r.Header("RequestTraceId").substr(0, trace_prefix.size()), trace_prefix);
    EXPECT_EQ(r.Header("RequestTraceId").size(), trace_prefix.size() + 32);
    bees::Json envelope = r.Json();
    EXPECT_EQ(envelope.value("entity", ""), entity);
    EXPECT_EQ(envelope.value("version", ""), version);
    return r;
  }

  // A published row: "9", the trace of the request, the payload sent as
  // APIRequest and the platform's reply as APIResponse.
  static void ExpectPublished(const StoredTrigger& t, const PlatformRequest& r,
                              const std::string& reply = "{\"status\":\"ACCEPTED\"}") {
    EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
    EXPECT_EQ(t.ReturnMsg, "Processed Successfully. Trace #Id:" + r.Header("RequestTraceId"));
    EXPECT_EQ(t.APIRequest, r.Json().value("payload", ""));
    EXPECT_EQ(t.APIResponse, reply);
  }

  static bees::Json Parse(const std::string& text) { return bees::Json::parse(text); }

  ZoneScope zone{"SAST-2"};
  PlatformEnv env;
  PlatformServer server;
  // Where the site keeps the login company's debtor and stock rows.
  std::string debtor_branch = "D1", stock_branch = "01";
};

enum class Site { kOwnBranches, kSharedBranches, kTwoStores };

inline void PrintTo(Site site, std::ostream* os) {
  *os << (site == Site::kTwoStores        ? "two stores on shared branches"
          : site == Site::kSharedBranches ? "shared branches"
                                          : "own branches");
}

// Sets up Fixture, then shares the branches on the shared sites and adds the
// other store on the site of two stores.
template <typename Fixture, typename Param>
class OnSite : public Fixture, public ::testing::WithParamInterface<Param> {
 protected:
  using Params = ::testing::WithParamInterface<Param>;
  static constexpr size_t kSite = std::tuple_size_v<Param> - 2;

  void SetUp() override {
    Fixture::SetUp();
    if (this->IsSkipped() || !Shared()) return;
    this->ShareBranches();
    if (::testing::Test::HasFatalFailure() || !TwoStores()) return;
    this->AddOtherStore();
  }
  Engine DatabaseEngine() const override { return std::get<kSite + 1>(Params::GetParam()); }
  bool OnServer() const { return DatabaseEngine() == Engine::kOdbc; }
  bool Shared() const { return std::get<kSite>(Params::GetParam()) != Site::kOwnBranches; }
  bool TwoStores() const { return std::get<kSite>(Params::GetParam()) == Site::kTwoStores; }
};

template <typename Fixture>
class SiteTest : public OnSite<Fixture, std::tuple<Site, Engine>> {};

template <typename Fixture, typename Case>
class SiteCaseTest : public OnSite<Fixture, std::tuple<Case, Site, Engine>> {
 public:
  using Cases = ::testing::WithParamInterface<std::tuple<Case, Site, Engine>>;
  static const Case& GetParam() { return std::get<0>(Cases::GetParam()); }
};

inline auto EverySite() {
  return ::testing::Combine(::testing::Values(Site::kOwnBranches, Site::kSharedBranches),
                            ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

inline auto EverySiteWithTwoStores() {
  return ::testing::Combine(::testing::Values(Site::kOwnBranches, Site::kSharedBranches, Site::kTwoStores),
                            ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

// The own site keeps the engine's name ("Sqlite", "Odbc"); the shared one
// adds "_SharedBranches", the site of two stores "_TwoStores".
inline std::string SiteParamName(const ::testing::TestParamInfo<std::tuple<Site, Engine>>& info) {
  const Site site = std::get<0>(info.param);
  return EngineName(std::get<1>(info.param)) + (site == Site::kTwoStores        ? "_TwoStores"
                                                : site == Site::kSharedBranches ? "_SharedBranches"
                                                                                : "");
}

// Each of cases on both sites on the embedded engine, those of server_cases
// on both sites on the server.
template <typename Case>
auto CasesOnSites(const std::vector<Case>& cases, const std::vector<Case>& server_cases) {
  std::vector<std::tuple<Case, Site, Engine>> all;
  for (Site site : {Site::kOwnBranches, Site::kSharedBranches}) {
    for (const Case& c : cases) all.emplace_back(c, site, Engine::kSqlite);
    for (const Case& c : server_cases) all.emplace_back(c, site, Engine::kOdbc);
  }
  return ::testing::ValuesIn(all);
}

template <typename Case, size_t N>
auto OnEverySite(const Case (&cases)[N]) {
  const std::vector<Case> all(cases, cases + N);
  return CasesOnSites(all, all);
}

// A case's name on its engine (EngineCaseName), with "_SharedBranches" on
// the shared site.
struct SiteCaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<Case, Site, Engine>>& info) const {
    const bool shared = std::get<1>(info.param) == Site::kSharedBranches;
    return EngineCaseName::Named(std::string(std::get<0>(info.param).name) + (shared ? "_SharedBranches" : ""),
                                 std::get<2>(info.param));
  }
};

}  // namespace tarvo::test
