// Shared fixture of the catalogue publisher tests: the trigger pass fixture
// (company "A", branch "01" on the databases of DatabaseEngine, embedded
// unless a test says; fake clock at 2026/01/13 14:05:09, a Tuesday) with
// the catalogue publishers registered, the test platform as
// SYS 199..202, the login's shared branches at "01", a fixed time zone two
// hours ahead of UTC, and helpers to run one trigger row through the real
// store pass and read what reached the platform.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "bees/json_text.h"
#include "bees/register.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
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
  }

  void Store(const std::string& sql) const { Exec(store_db, sql); }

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

}  // namespace tarvo::test
