// Shared fixture of the global stock tests: the copy fixture of the master
// downloads (store, head-office and common databases on SQLite, company "A",
// branch "01") with the global stock handlers registered as well and company
// parameter CO 65 "G".
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "globalstock/register.h"
#include "tests/masters/copy_fixture.h"
#include "tests/support/anomaly.h"

namespace tarvo::test {

class GlobalStockTest : public CopyTest {
 protected:
  void SetUp() override {
    CopyTest::SetUp();
    if (IsSkipped()) return;
    RegisterGlobalStockHandlers();
    SetGlobal(true);
    SessionContext.UserCode = "SYSTEM";
  }

  static void SetGlobal(bool global) { ModuleParams.Set("CO", 65, global ? "G" : "N"); }

  // SetTrigger with a PriceCode among the keys ("PriceCode=P1;StockCode=S1").
  static void SetGlobalTrigger(const std::string& txtp, const std::string& keys) {
    std::string rest, price;
    size_t i = 0;
    while (i < keys.size()) {
      size_t end = keys.find(';', i);
      std::string kv = keys.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? keys.size() : end + 1;
      if (kv.rfind("PriceCode=", 0) == 0)
        price = kv.substr(10);
      else
        rest += (rest.empty() ? "" : ";") + kv;
    }
    SetTrigger(txtp, rest);
    RemoteTrigger.PriceCode = price;
  }

  // A head-office SvrTrig row for RemoteTrigger's type and keys.
  static int64_t InsertGlobalTrigger() {
    const TTriggerRecord& t = RemoteTrigger;
    const int64_t id = InsertTrigger(HeadOfficeDB(), TriggerRowOf(t.TxTp, t));
    HeadOfficeDB().ExecuteBatch("UPDATE SvrTrig SET PriceCode = " + QuotedStr(t.PriceCode) +
                                " WHERE RecID = " + QuotedStr(IntToStr(id)));
    return id;
  }
};

}  // namespace tarvo::test
