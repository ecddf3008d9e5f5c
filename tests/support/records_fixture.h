// Shared fixture of the record tests: common, store and head-office databases
// on SQLite and a fake clock (2026/01/13 14:05:09).
#pragma once

#include "core/clock.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

class RecordTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped()) return;
    SetClock(&clock);
  }

  FakeClock clock;
};

}  // namespace tarvo::test
