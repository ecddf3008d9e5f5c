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
#include "tests/support/rows.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

class CopyTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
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
    DatabaseTest::TearDown();
  }

  // "a|b;c|d": the rows of a store query, NULL as "NULL".
  static std::string Rows(db::Connection& c, const std::string& sql) { return QueryRows(c, sql); }
  std::string StoreRows(const std::string& sql) { return Rows(StoreDB(), sql); }

  // Fills RemoteTrigger from "Field=value;..." (CO "A", Branch "01" unless given).
  static void SetTrigger(const std::string& txtp, const std::string& keys) { SetRemoteTrigger(txtp, keys); }

  // Calls a registered handler for RemoteTrigger.
  static bool Call(const std::string& handler) { return CallHandler(handler); }

  void SetBranchParam134(const std::string& value) {
    ParameterList.push_back(TParameter{"BRANCH", 134, "Offline tills", value});
  }
};

}  // namespace tarvo::test
