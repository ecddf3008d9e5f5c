// Shared fixture of the master handler tests: store, head-office and common
// databases (on the engine of DatabaseEngine), with helpers to read the store and to set up the
// trigger row and the login.
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/rows.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

class MastersTest : public DatabaseTest {
 protected:
  // Rows of a store query as "a|b|c" lines, for whole-table comparisons.
  static std::string Dump(const std::string& sql) { return RowsText(StoreDB(), sql, "\n", true, ""); }

  // A fresh RemoteTrigger of type txtp for stock item "S1" "Widget" of
  // company "A", branch "01"; the login is at that branch too.
  static void StockTrigger(const std::string& txtp) {
    SetRemoteTrigger(txtp, "StockCode=S1;Description1=Widget");
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
  }

  // VAT codes "S" (15%) and "Z" (0%).
  static void StandardVatRates() { VatRateList = {{"S", "Standard", 15, "", ""}, {"Z", "Zero", 0, "", ""}}; }
};

}  // namespace tarvo::test
