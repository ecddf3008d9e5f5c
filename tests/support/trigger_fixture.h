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

// Calls the handler registered under name; fails the test when there is none.
inline bool CallRegistered(const std::string& name) {
  HandlerFn fn = FindHandler(name);
  if (!fn) {
    ADD_FAILURE() << name << " is not registered";
    return false;
  }
  return fn();
}

class TriggerPassTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ClearHandlerRegistry();
    ConnectAll();
    SetClock(&clock);
    ServiceContext = {"hqhost", "HQDB", "storehost", "STOREDB", "A", "01"};
    SessionContext.ProgramVersion = "1.2.3";
  }
  void TearDown() override {
    ClearHandlerRegistry();
    CoreTest::TearDown();
  }

  FakeClock clock;
};

}  // namespace tarvo::test
