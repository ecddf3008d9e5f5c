// Shared fixture of the trigger pass tests: common, store and head-office
// databases on SQLite, an empty handler registry, a fake clock and the service
// row of company "A", branch "01" (head office "hqhost" HQDB, store
// "storehost" STOREDB).
#pragma once

#include "core/clock.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

class TriggerPassTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    ClearHandlerRegistry();
    SetClock(&clock);
    ServiceContext = {"hqhost", "HQDB", "storehost", "STOREDB", "A", "01"};
    SessionContext.ProgramVersion = "1.2.3";
  }
  void TearDown() override {
    ClearHandlerRegistry();
    DatabaseTest::TearDown();
  }

  FakeClock clock;
};

}  // namespace tarvo::test
