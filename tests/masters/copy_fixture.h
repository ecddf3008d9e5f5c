// Shared fixture of the copy-engine tests: store, head-office and common
// databases on SQLite, the master handlers registered, the service row and
// login set to company "A", branch "01".
#pragma once

#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "core/triggers/trigger_record.h"
#include "masters/register.h"
#include "tests/support/trigger_fixture.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

class CopyTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ConnectAll();
    ClearHandlerRegistry();
    RegisterMasterHandlers();
    ServiceContext.ServiceCO = SessionContext.CO = "A";
    ServiceContext.ServiceBranch = SessionContext.Branch = "01";
    SessionContext.SHSTK = "01";
    ServiceContext.HQHost = "hq";
    ServiceContext.HQDatabase = "hq.db";
  }
  void TearDown() override {
    ClearHandlerRegistry();
    CoreTest::TearDown();
  }

  // "a|b;c|d": the rows of a store query, NULL as "NULL".
  static std::string Rows(db::Connection& c, const std::string& sql) { return QueryRows(c, sql); }
  std::string StoreRows(const std::string& sql) { return Rows(StoreDB(), sql); }

  // Fills RemoteTrigger from "Field=value;..." (CO "A", Branch "01" unless given).
  static void SetTrigger(const std::string& txtp, const std::string& keys) {
    RemoteTrigger = TTriggerRecord{};
    RemoteTrigger.CO = "A";
    RemoteTrigger.Branch = "01";
    RemoteTrigger.TxTp = txtp;
    size_t i = 0;
    while (i < keys.size()) {
      size_t end = keys.find(';', i);
      std::string kv = keys.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? keys.size() : end + 1;
      size_t eq = kv.find('=');
      std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
      TTriggerRecord& t = RemoteTrigger;
      if (k == "CO") t.CO = v;
      else if (k == "Branch") t.Branch = v;
      else if (k == "StockCode") t.StockCode = v;
      else if (k == "LinkCode") t.LinkCode = v;
      else if (k == "Description1") t.Description1 = v;
      else if (k == "Account") t.Account = v;
      else if (k == "DocNo") t.DocNo = v;
      else if (k == "Text1") t.Text1 = v;
      else ADD_FAILURE() << "unknown trigger key " << k;
    }
  }

  // Calls a registered handler for RemoteTrigger.
  static bool Call(const std::string& handler) { return CallHandler(handler); }

  void SetBranchParam134(const std::string& value) {
    ParameterList.push_back(TParameter{"BRANCH", 134, "Offline tills", value});
  }
};

}  // namespace tarvo::test
