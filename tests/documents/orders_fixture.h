// Shared fixture of the purchase-order, deal and voucher tests: common, store
// and head-office databases on SQLite, this family's handlers registered, the
// service row and login of company "A", branch "01".
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "documents/register.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

class OrdersTest : public TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    RegisterOrderDealVoucherHandlers();
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
  }

  static std::string Rows(db::Connection& c, const std::string& sql) { return QueryRows(c, sql); }
  static std::string Store(const std::string& sql) { return QueryRows(StoreDB(), sql); }
  static std::string HeadOffice(const std::string& sql) { return QueryRows(HeadOfficeDB(), sql); }

  // A fresh trigger record of company "A", branch "01".
  static void SetTrigger(TTriggerRecord& t, const std::string& txtp, const std::string& stock_code,
                         const std::string& account, const std::string& doc_no) {
    t = TTriggerRecord{};
    t.CO = "A";
    t.Branch = "01";
    t.TxTp = txtp;
    t.StockCode = stock_code;
    t.Account = account;
    t.DocNo = doc_no;
  }

  // Calls a registered handler.
  static bool Call(const std::string& handler) { return CallHandler(handler); }
};

}  // namespace tarvo::test
