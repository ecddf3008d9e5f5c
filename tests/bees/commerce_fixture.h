// Shared fixture of the commerce publisher tests: the real store pass on the
// databases of DatabaseEngine (embedded unless a test says), the commerce publishers registered, the HTTPS test
// platform as SYS 199 with the test credentials, the login of company "A",
// branch "01" with debtor branch "D1", and the local time zone fixed at
// UTC+2 ("SAST-2", no daylight saving) for the length of the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "bees/json_text.h"
#include "bees/register.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/passes.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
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
};

}  // namespace tarvo::test
